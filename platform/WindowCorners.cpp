// The rounded-corner preference of our top-level windows (portable part).
#include "platform/WindowCorners.h"

namespace Tarnwick::Platform {

TRoundedCornerType DefaultRoundedCorners = TRoundedCornerType::rcOn;

std::uint32_t CornerPreferenceValue(TRoundedCornerType choice)
{
    if (choice == TRoundedCornerType::rcDefault)
        choice = DefaultRoundedCorners;
    return static_cast<std::uint32_t>(choice);
}

} // namespace Tarnwick::Platform
