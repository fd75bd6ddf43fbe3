// The installer splash's settings: the app's colour and indicator numbers as
// the splash (platform/EngineInstallerForm.h) takes them.
#pragma once

#include <cstdint>

#include "platform/EngineInstallerForm.h"

namespace Tarnwick::Runtime {

// A colour number: 0x00BBGGRR is that RGB colour, 0xFF000000 + n is system
// colour n (Windows' indexes; 26 is the hot-light colour).
Platform::TRgb ColorNumberToRgb(std::int32_t color);

// The app's indicator settings: 0 is black, anything else white; 0 to 2 are
// the indicator types, anything else the momentum dots.
Platform::TActivityIndicatorColor IndicatorColorFromNumber(std::int32_t value);
Platform::TActivityIndicatorType IndicatorTypeFromNumber(std::int32_t value);

} // namespace Tarnwick::Runtime
