// The rounded-corner preference of our top-level windows, which the platform
// layer asks of the window system where it has such a request. The choice is
// kept in platform/WindowCorners.cpp; each toolkit's form base asks for it
// (platform/gtk/Form.cpp, platform/win32/Form_win32.cpp).
#pragma once

#include <cstdint>

namespace Tarnwick::Platform {

// How the corners of a top-level window are drawn where the window system
// lets an application ask for it.
enum class TRoundedCornerType : std::uint8_t { rcDefault = 0, rcOff = 1, rcOn = 2, rcSmall = 3 };

// The choice of every form whose own choice is rcDefault; rcOn from start-up on.
extern TRoundedCornerType DefaultRoundedCorners;

// The corner-preference value asked of the window system for a form's own
// choice: 1 do not round, 2 round, 3 round small, 0 let the system decide.
std::uint32_t CornerPreferenceValue(TRoundedCornerType choice);

} // namespace Tarnwick::Platform
