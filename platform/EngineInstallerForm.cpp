// The installer splash's indicator frames, the same on every toolkit.
#include "platform/EngineInstallerForm.h"

#include <cmath>

namespace Tarnwick::Platform {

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

} // namespace Tarnwick::Platform
