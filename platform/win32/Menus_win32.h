// Native menus of the Windows runtime: the main window's menu bar and the
// tray icon with its pop-up menu, both HMENU trees built from TMenuItem.
#pragma once

#include "platform/Menus.h"

#include <functional>
#include <memory>
#include <string>

#include <windows.h>

namespace Tarnwick::Platform {

// The menu bar of the window MainWindow gives when the menu is attached
// (the window may be created after the menu). A click on an item reaches the
// handler through the window's WM_COMMAND, which the menu watches itself.
std::unique_ptr<IMainMenu> CreateWin32MainMenu(std::function<HWND()> MainWindow);

// The notification-area icon with Tooltip as its tooltip and the program's
// first icon resource (else the system's application icon) as its image.
std::unique_ptr<ITrayIcon> CreateWin32TrayIcon(const std::string& Tooltip);

// The native menu behind a menu of this layer (its bar or pop-up menu).
HMENU NativeMenuOf(const IMenu& Menu);

// Runs the click of the item with the given native command, as a choice from
// the menu does; false when the menu has no such item.
bool ClickNativeCommand(IMenu& Menu, UINT Command);

} // namespace Tarnwick::Platform
