// The main window's sizes fitted to the work area (portable).
#include "runtime/WindowSizes.h"

#include <algorithm>

namespace Tarnwick::Runtime {
namespace {

struct TAxis {
    int& Size;
    int& Min;
    int& Max;
    int Default;
    int Area;
};

// The most a window may take of an axis of the work area.
int Largest(int area)
{
    return std::max(area, 1);
}

void FitAxis(const TAxis& axis)
{
    const int area = Largest(axis.Area);
    axis.Size = std::min(axis.Size > 0 ? axis.Size : axis.Default, area);
    axis.Min = std::clamp(axis.Min, 0, area);
    axis.Max = axis.Max > 0 ? std::clamp(axis.Max, axis.Min, area) : 0;
    axis.Size = std::max(axis.Size, axis.Min);
    if (axis.Max > 0)
        axis.Size = std::min(axis.Size, axis.Max);
}

// A run-time place and size along one axis of the work area.
void FitSpan(int& start, int& size, int areaStart, int areaSize)
{
    size = std::clamp(size, 1, Largest(areaSize));
    start = std::clamp(start, areaStart, areaStart + Largest(areaSize) - size);
}

} // namespace

TWindowSizes FitWindowSizes(TWindowSizes sizes, int areaWidth, int areaHeight)
{
    const TWindowSizes defaults;
    FitAxis({sizes.Width, sizes.MinWidth, sizes.MaxWidth, defaults.Width, areaWidth});
    FitAxis({sizes.Height, sizes.MinHeight, sizes.MaxHeight, defaults.Height, areaHeight});
    return sizes;
}

Platform::TRect FitWindowBounds(Platform::TRect bounds, const Platform::TRect& area)
{
    FitSpan(bounds.Left, bounds.Width, area.Left, area.Width);
    FitSpan(bounds.Top, bounds.Height, area.Top, area.Height);
    return bounds;
}

} // namespace Tarnwick::Runtime
