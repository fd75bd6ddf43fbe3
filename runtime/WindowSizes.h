// The main window's sizes fitted to the work area (portable).
#pragma once

#include "platform/Window.h"

namespace Tarnwick::Runtime {

// The main window's size and limits as twk.ini gives them (outer sizes).
// A limit of 0 means none.
struct TWindowSizes {
    int Width = 800;
    int Height = 600;
    int MinWidth = 0;
    int MinHeight = 0;
    int MaxWidth = 0;
    int MaxHeight = 0;
};

// The sizes made fit for a work area of `areaWidth` × `areaHeight` pixels:
// a size of zero or less takes the default, a limit of zero or less means
// none, nothing exceeds the work area, and a largest size is never below
// the smallest. The size then lies within the limits.
TWindowSizes FitWindowSizes(TWindowSizes sizes, int areaWidth, int areaHeight);

// The bounds asked for at run time (by the page) made fit for the work area
// `area` by the same rule: each size at least 1 pixel and at most the area's,
// and the window moved as little as needed to lie inside the area.
Platform::TRect FitWindowBounds(Platform::TRect bounds, const Platform::TRect& area);

} // namespace Tarnwick::Runtime
