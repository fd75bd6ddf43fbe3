// The busy splash shown while the web engine installer runs: an 80 x 80
// borderless window with an animated activity indicator, which the user
// cannot close. The indicator's frames are the same on every toolkit
// (platform/EngineInstallerForm.cpp); the window is drawn by
// platform/gtk/EngineInstallerForm_linux.cpp and
// platform/win32/EngineInstallerForm_win32.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Tarnwick::Platform {

struct TRgb {
    std::uint8_t R, G, B;
    bool operator==(const TRgb&) const = default;
};

enum class TActivityIndicatorType { aitMomentumDots = 0, aitRotatingSector = 1, aitSectorRing = 2 };
enum class TActivityIndicatorColor { aicBlack = 0, aicWhite = 1 };

// One shape of an indicator frame, in a square of the indicator's size: a
// dot (a disc round the centre point), or a ring segment between two angles
// (radians, clockwise from the x axis) and two radii (Inner 0: a sector).
struct TIndicatorShape {
    bool Dot;
    double CenterX, CenterY, Radius; // the dot
    double Start, End, Inner, Outer; // the segment, round the square's centre
    double Alpha;                    // opacity, 0 to 1
};

// The frame of the activity indicator `type` at time `t` (seconds) in a
// square of `size` pixels.
std::vector<TIndicatorShape> IndicatorFrame(TActivityIndicatorType type, double t, double size);

// The splash's layout: its client area and where its extra-large indicator
// sits in it.
inline constexpr int SplashFormSize = 80;
inline constexpr int SplashIndicatorLeft = 9;
inline constexpr int SplashIndicatorTop = 8;
inline constexpr int SplashIndicatorSize = 64;

// The colour the splash has until SetColor: the system's hot-light colour.
inline constexpr TRgb SplashDefaultColor{0, 102, 204};

// The splash's window. It starts hidden, white momentum dots on the default
// colour.
class IEngineInstallerForm {
public:
    virtual ~IEngineInstallerForm() = default;
    virtual void SetColor(TRgb color) = 0;
    virtual void SetIndicatorColor(TActivityIndicatorColor color) = 0;
    virtual void SetIndicatorType(TActivityIndicatorType type) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // The native window, as owner for what the installer flow starts.
    virtual void* Handle() const = 0;
};

// The toolkit's splash window.
std::unique_ptr<IEngineInstallerForm> CreateEngineInstallerForm();

} // namespace Tarnwick::Platform
