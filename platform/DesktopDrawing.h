// What the system utilities need of the toolkit: icons drawn into bitmaps,
// synthetic key strokes and text measured on the screen. Implemented by the
// toolkit layer (platform/gtk, platform/win32); called on the
// user-interface thread, with the toolkit's display open where one is needed
// (the desktop's icons, key strokes; without a display text is measured at
// 96 pixels per inch).
// Files: platform/gtk/DesktopDrawing_gtk.cpp, platform/win32/DesktopDrawing_win32.cpp.
#pragma once

#include "shared/system/Drawing.h"

#include <cstdint>
#include <string>

namespace Tarnwick::Platform {

// Draws the first icon of the file into Bitmap, which takes the icon's size.
// False (Bitmap unchanged) when the file has no icon.
bool DrawFileIcon(const std::string& FilePath, Shared::TBitmap& Bitmap);

// Presses and releases the key of a Windows virtual-key code on the
// keyboard of the display, marked as an extended key where the system has
// such a mark. False, and nothing sent, when the code names no key here or
// the system refused the input.
bool SendKeyStroke(std::uint16_t VirtualKey);

// The width in pixels of Text (UTF-8) drawn in Font at the screen's
// resolution: the advance of the whole line, 0 for an empty text.
int MeasureTextWidth(const Shared::TFont& Font, const std::string& Text);

} // namespace Tarnwick::Platform
