// The installer splash: colour numbers and indicator frames (portable); the widgets are in the platform layers.
#include "runtime/EdgeInstallerForm.h"

#include <cmath>

#include <array>

namespace Tarnwick::Runtime {
namespace {

// The system colours of a default desktop, by index.
constexpr std::array<TRgb, 31> SystemColors{{
    {200, 200, 200}, // 0 scroll bar
    {0, 0, 0},       // 1 desktop
    {153, 180, 209}, // 2 active caption
    {191, 205, 219}, // 3 inactive caption
    {240, 240, 240}, // 4 menu
    {255, 255, 255}, // 5 window
    {100, 100, 100}, // 6 window frame
    {0, 0, 0},       // 7 menu text
    {0, 0, 0},       // 8 window text
    {0, 0, 0},       // 9 caption text
    {180, 180, 180}, // 10 active border
    {244, 247, 252}, // 11 inactive border
    {171, 171, 171}, // 12 application workspace
    {0, 120, 215},   // 13 highlight
    {255, 255, 255}, // 14 highlight text
    {240, 240, 240}, // 15 button face
    {160, 160, 160}, // 16 button shadow
    {109, 109, 109}, // 17 grey text
    {0, 0, 0},       // 18 button text
    {0, 0, 0},       // 19 inactive caption text
    {255, 255, 255}, // 20 button highlight
    {105, 105, 105}, // 21 3D dark shadow
    {227, 227, 227}, // 22 3D light
    {0, 0, 0},       // 23 tooltip text
    {255, 255, 225}, // 24 tooltip background
    {0, 0, 0},       // 25 (unused)
    {0, 102, 204},   // 26 hot light
    {185, 209, 234}, // 27 active caption gradient
    {215, 228, 242}, // 28 inactive caption gradient
    {0, 120, 215},   // 29 menu highlight
    {240, 240, 240}, // 30 menu bar
}};

} // namespace

TRgb ColorNumberToRgb(std::int32_t color)
{
    const auto value = static_cast<std::uint32_t>(color);
    if ((value & 0xFF000000u) == 0xFF000000u) {
        const std::uint32_t index = value & 0x00FFFFFFu;
        return index < SystemColors.size() ? SystemColors[index] : TRgb{0, 0, 0};
    }
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16)};
}

TActivityIndicatorColor IndicatorColorFromNumber(std::int32_t value)
{
    return value == 0 ? TActivityIndicatorColor::aicBlack : TActivityIndicatorColor::aicWhite;
}

TActivityIndicatorType IndicatorTypeFromNumber(std::int32_t value)
{
    return value >= 0 && value <= 2 ? static_cast<TActivityIndicatorType>(value)
                                    : TActivityIndicatorType::aitMomentumDots;
}

std::vector<TIndicatorShape> IndicatorFrame(TActivityIndicatorType type, double t, double size)
{
    constexpr double Pi = 3.14159265358979323846;
    const double c = size / 2;
    std::vector<TIndicatorShape> shapes;
    if (type == TActivityIndicatorType::aitMomentumDots) {
        // Five dots chasing each other round a circle, fast at the bottom and
        // slow at the top.
        const double radius = size * 0.38;
        for (int i = 0; i < 5; ++i) {
            double phase = std::fmod(t / 1.6 - i * 0.07, 1.0);
            if (phase < 0)
                phase += 1.0;
            const double eased = phase - std::sin(2 * Pi * phase) / (2 * Pi) * 0.8;
            const double angle = -Pi / 2 + 2 * Pi * eased;
            shapes.push_back({true, c + radius * std::cos(angle), c + radius * std::sin(angle), size * 0.05, 0, 0, 0, 0, 1.0});
        }
        return shapes;
    }
    // Segments whose opacity trails a rotating head; the ring leaves the
    // centre open.
    const int segments = 12;
    const double head = std::fmod(t * segments, segments);
    const double inner = type == TActivityIndicatorType::aitSectorRing ? size * 0.30 : 0.0;
    const double outer = size * 0.46;
    for (int i = 0; i < segments; ++i) {
        const double distance = std::fmod(head - i + segments, segments);
        const double start = -Pi / 2 + 2 * Pi * i / segments + 0.04;
        shapes.push_back({false, c, c, 0, start, start + 2 * Pi / segments - 0.08, inner, outer,
                          0.15 + 0.85 * (1.0 - distance / segments)});
    }
    return shapes;
}

} // namespace Tarnwick::Runtime
