// A hidden top-level window that holds our child windows while they have no
// parent yet (a child window needs one from its creation on).
#pragma once

#include <windows.h>

namespace Tarnwick::Platform {

// Made on first use, on the calling (user-interface) thread.
HWND ParkingWindow();

} // namespace Tarnwick::Platform
