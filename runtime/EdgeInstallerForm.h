// The installer splash: colour numbers, indicator frames and layout
// (portable); the widgets are in platform/gtk and platform/win32.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Tarnwick::Runtime {

struct TRgb {
    std::uint8_t R, G, B;
    bool operator==(const TRgb&) const = default;
};

// A colour number: 0x00BBGGRR is that RGB colour, 0xFF000000 + n is system
// colour n (Windows' indexes; 26 is the hot-light colour).
TRgb ColorNumberToRgb(std::int32_t color);

enum class TActivityIndicatorType { aitMomentumDots = 0, aitRotatingSector = 1, aitSectorRing = 2 };
enum class TActivityIndicatorColor { aicBlack = 0, aicWhite = 1 };

// The app's indicator settings: 0 is black, anything else white; 0 to 2 are
// the indicator types, anything else the momentum dots.
TActivityIndicatorColor IndicatorColorFromNumber(std::int32_t value);
TActivityIndicatorType IndicatorTypeFromNumber(std::int32_t value);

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

// The 80 x 80 busy splash shown while the web engine installer runs. The
// user cannot close it.
class TEdgeInstallerForm {
public:
    TEdgeInstallerForm();
    ~TEdgeInstallerForm();

    void SetColor(std::int32_t color);
    void SetIndicatorColor(std::int32_t value);
    void SetIndicatorType(std::int32_t value);
    void Show();
    void Hide();
    // The native window, as owner for what the flow starts.
    void* Handle() const;

private:
    struct TWidgets;
    std::unique_ptr<TWidgets> FWidgets;
};

} // namespace Tarnwick::Runtime
