// The GTK side of the main window's menu bar, for code of the toolkit layer
// (and its tests) that works on the widgets themselves.
#pragma once

#include "platform/Menus.h"

#include <gtk/gtk.h>

namespace Tarnwick::Platform {

// The GtkMenuBar of a menu made by CreateMainMenu.
GtkWidget* NativeMenuBarOf(const IMainMenu& Menu);

} // namespace Tarnwick::Platform
