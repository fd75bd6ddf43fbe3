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

void FitAxis(const TAxis& axis)
{
    const int area = std::max(axis.Area, 1);
    axis.Size = std::min(axis.Size > 0 ? axis.Size : axis.Default, area);
    axis.Min = std::clamp(axis.Min, 0, area);
    axis.Max = axis.Max > 0 ? std::clamp(axis.Max, axis.Min, area) : 0;
    axis.Size = std::max(axis.Size, axis.Min);
    if (axis.Max > 0)
        axis.Size = std::min(axis.Size, axis.Max);
}

} // namespace

TWindowSizes FitWindowSizes(TWindowSizes sizes, int areaWidth, int areaHeight)
{
    const TWindowSizes defaults;
    FitAxis({sizes.Width, sizes.MinWidth, sizes.MaxWidth, defaults.Width, areaWidth});
    FitAxis({sizes.Height, sizes.MinHeight, sizes.MaxHeight, defaults.Height, areaHeight});
    return sizes;
}

} // namespace Tarnwick::Runtime
