/*
 * Table-driven tests of startup conversions: colour numbers to RGB, activity-indicator setting
 * numbers and frame geometry, window sizes fitted to a work area, page bounds, and rounded-corner
 * preference values. Each case streams its number or name, so a failed check shows which row
 * failed. The last test changes the process-wide DefaultRoundedCorners and sets it back
 * afterwards.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <array>

#include "platform/EngineInstallerForm.h"
#include "platform/WindowCorners.h"
#include "runtime/EngineInstallerForm.h"
#include "runtime/WindowSizes.h"

namespace {
using namespace Tarnwick::Runtime;
using namespace Tarnwick::Platform;

TEST(ColorNumber, GivesRgbOrASystemColour)
{
    // Non-negative numbers are read as 0x00BBGGRR. For example, 0x00FF8000 has 0x00 for red, 0x80
    // (128) for green and 0xFF (255) for blue. Numbers with 0xFF in the top byte select a system
    // colour by their low byte.
    struct TCase {
        std::int64_t Number;
        TRgb Rgb;
    };
    const TCase cases[] = {
        {255, {255, 0, 0}}, // 0x00BBGGRR: red
        {0x00FF8000, {0, 128, 255}},
        {0, {0, 0, 0}},
        {-16777190, {0, 102, 204}},    // system colour 26, the hot-light colour
        {0xFF00001A, {0, 102, 204}},   // the same number written in hexadecimal
        {0xFF00000F, {240, 240, 240}}, // system colour 15, button face
        {0xFF0000FF, {0, 0, 0}},       // no such system colour
    };
    // The cast through uint32 lets the hexadecimal cases above INT32_MAX become the same negative
    // int32. For example, 0xFF00001A becomes -16777190.
    for (const auto& c : cases)
        EXPECT_EQ(ColorNumberToRgb(static_cast<std::int32_t>(static_cast<std::uint32_t>(c.Number))), c.Rgb) << c.Number;
}

TEST(ActivityIndicator, SettingNumbersGiveTypeAndColourWithDefaultsOutsideTheRange)
{
    using enum TActivityIndicatorType;
    using enum TActivityIndicatorColor;
    struct TCase {
        std::int32_t Number;
        TActivityIndicatorType Type;
        TActivityIndicatorColor Color;
    };
    // Type 1 and type 2 pick the two sector kinds, and any other number gives the dots. Colour 0
    // gives black, and any other number gives white.
    const TCase cases[] = {
        {0, aitMomentumDots, aicBlack},  {1, aitRotatingSector, aicWhite}, {2, aitSectorRing, aicWhite},
        {3, aitMomentumDots, aicWhite},  {-1, aitMomentumDots, aicWhite},  {255, aitMomentumDots, aicWhite},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IndicatorTypeFromNumber(c.Number), c.Type) << c.Number;
        EXPECT_EQ(IndicatorColorFromNumber(c.Number), c.Color) << c.Number;
    }
}

// The indicator's frames, as both platform layers draw them: where the
// shapes lie in the 64-pixel square and which one is the bright head.
TEST(EngineInstallerForm, IndicatorFramesPlaceTheirShapesInTheSquare)
{
    using enum TActivityIndicatorType;
    struct TCase {
        TActivityIndicatorType Type;
        std::size_t Count;
        bool Dots;
        // Sector rings have a hole of 0.30 times the size, so 19.2 pixels at 64; rotating sectors
        // have none.
        double Inner; // segments only
    };
    const TCase cases[] = {{aitMomentumDots, 5, true, 0}, {aitRotatingSector, 12, false, 0},
                           {aitSectorRing, 12, false, 64 * 0.30}};
    for (const auto& c : cases) {
        // The value 1.3 lies past one full turn, so frames are checked outside the first cycle as
        // well.
        for (double t : {0.0, 0.25, 1.3}) {
            const auto frame = IndicatorFrame(c.Type, t, 64);
            ASSERT_EQ(frame.size(), c.Count) << static_cast<int>(c.Type);
            for (const TIndicatorShape& shape : frame) {
                EXPECT_EQ(shape.Dot, c.Dots);
                if (shape.Dot) {
                    // On the circle of radius 0.38 size round the centre.
                    EXPECT_NEAR(std::hypot(shape.CenterX - 32, shape.CenterY - 32), 64 * 0.38, 1e-9);
                    EXPECT_DOUBLE_EQ(shape.Alpha, 1.0);
                } else {
                    EXPECT_DOUBLE_EQ(shape.Inner, c.Inner);
                    // Segments reach out to 64 * 0.46 = 29.44 pixels.
                    EXPECT_DOUBLE_EQ(shape.Outer, 64 * 0.46);
                    EXPECT_LT(shape.Start, shape.End);
                    EXPECT_GT(shape.Alpha, 0.15 - 1e-9);
                    EXPECT_LE(shape.Alpha, 1.0);
                }
            }
        }
    }
    // At the start the segment at the top is the head, the brightest.
    const auto ring = IndicatorFrame(aitSectorRing, 0, 64);
    EXPECT_DOUBLE_EQ(ring[0].Alpha, 1.0);
    // The head's start angle is -π/2 plus a 0.04 gap.
    EXPECT_NEAR(ring[0].Start, -3.14159265358979323846 / 2 + 0.04, 1e-12);
    EXPECT_LT(ring[1].Alpha, ring[0].Alpha);
    // A dot at t = 0 starts at the top of its circle.
    EXPECT_NEAR(IndicatorFrame(aitMomentumDots, 0, 64)[0].CenterY, 32 - 64 * 0.38, 1e-9);
}

TEST(WindowSizes, FitTheWorkAreaAndFallBackToTheDefaults)
{
    constexpr int Big = 2147483647;
    struct TCase {
        const char* Name;
        TWindowSizes Read; // Width, Height, MinWidth, MinHeight, MaxWidth, MaxHeight
        TWindowSizes Fit;
    };
    // For "largest below smallest", the largest size of 300 x 200 is raised to the smallest size
    // of 700 x 500, and the size of 800 x 600 is then cut to 700 x 500. Smallest sizes beyond the
    // 1280 x 768 area are cut to the area, and the size is raised to match.
    const TCase cases[] = {
        {"defaults", {}, {800, 600, 0, 0, 0, 0}},
        {"as read", {640, 480, 200, 100, 1000, 700}, {640, 480, 200, 100, 1000, 700}},
        {"zero sizes", {0, 0, 0, 0, 0, 0}, {800, 600, 0, 0, 0, 0}},
        {"negative sizes and limits", {-5, -1, -9, -9, -9, -9}, {800, 600, 0, 0, 0, 0}},
        {"huge smallest sizes", {800, 600, Big, Big, 0, 0}, {1280, 768, 1280, 768, 0, 0}},
        {"huge sizes", {Big, Big, 0, 0, Big, Big}, {1280, 768, 0, 0, 1280, 768}},
        {"largest below smallest", {800, 600, 700, 500, 300, 200}, {700, 500, 700, 500, 700, 500}},
        {"size below the smallest", {100, 100, 300, 200, 0, 0}, {300, 200, 300, 200, 0, 0}},
        {"size above the largest", {900, 700, 0, 0, 500, 400}, {500, 400, 0, 0, 500, 400}},
    };
    for (const auto& c : cases) {
        const TWindowSizes fit = FitWindowSizes(c.Read, 1280, 768);
        EXPECT_EQ((std::array{fit.Width, fit.Height, fit.MinWidth, fit.MinHeight, fit.MaxWidth, fit.MaxHeight}),
                  (std::array{c.Fit.Width, c.Fit.Height, c.Fit.MinWidth, c.Fit.MinHeight, c.Fit.MaxWidth,
                              c.Fit.MaxHeight}))
            << c.Name;
    }
}

// What a page asks at run time: the window stays whole inside the work area
// (here 1280 x 768 below a 32-pixel panel), moved no more than needed.
TEST(WindowSizes, PageBoundsFitInsideTheWorkArea)
{
    constexpr int Big = 2147483647;
    // The area's right edge is at 1280 and its bottom edge at 32 + 768 = 800.
    const Tarnwick::Platform::TRect area{0, 32, 1280, 768};
    struct TCase {
        const char* Name;
        Tarnwick::Platform::TRect Asked; // Left, Top, Width, Height
        Tarnwick::Platform::TRect Fit;
    };
    // For "past the right and bottom", 1000 + 400 passes 1280, so Left becomes 1280 - 400 = 880;
    // 700 + 300 passes 800, so Top becomes 800 - 300 = 500. Sizes below 1 become 1.
    const TCase cases[] = {
        {"inside", {110, 90, 700, 500}, {110, 90, 700, 500}},
        {"whole area", {0, 32, 1280, 768}, {0, 32, 1280, 768}},
        {"huge sizes", {0, 32, 100000, 100000}, {0, 32, 1280, 768}},
        {"largest numbers", {Big, Big, Big, Big}, {0, 32, 1280, 768}},
        {"smallest numbers", {-Big - 1, -Big - 1, -Big - 1, -Big - 1}, {0, 32, 1, 1}},
        {"zero sizes", {10, 40, 0, 0}, {10, 40, 1, 1}},
        {"past the right and bottom", {1000, 700, 400, 300}, {880, 500, 400, 300}},
        {"above and left of the area", {-50, 0, 400, 300}, {0, 32, 400, 300}},
        {"far away", {100000, -100000, 640, 480}, {640, 32, 640, 480}},
    };
    for (const auto& c : cases) {
        const Tarnwick::Platform::TRect fit = FitWindowBounds(c.Asked, area);
        EXPECT_EQ((std::array{fit.Left, fit.Top, fit.Width, fit.Height}),
                  (std::array{c.Fit.Left, c.Fit.Top, c.Fit.Width, c.Fit.Height}))
            << c.Name;
    }
}

TEST(RoundedCorners, OwnChoiceOrTheProcessDefault)
{
    // DefaultRoundedCorners is shared by the whole process. EXPECT does not stop the test, so the
    // reset at the end always runs.
    const TRoundedCornerType saved = DefaultRoundedCorners;
    EXPECT_EQ(DefaultRoundedCorners, TRoundedCornerType::rcOn);
    // rcDefault takes the value of the process default, which starts as rcOn (2). With the default
    // set to rcDefault it gives 0, and with rcSmall it gives 3.
    EXPECT_EQ(CornerPreferenceValue(TRoundedCornerType::rcDefault), 2u);
    EXPECT_EQ(CornerPreferenceValue(TRoundedCornerType::rcOff), 1u);
    EXPECT_EQ(CornerPreferenceValue(TRoundedCornerType::rcOn), 2u);
    EXPECT_EQ(CornerPreferenceValue(TRoundedCornerType::rcSmall), 3u);
    DefaultRoundedCorners = TRoundedCornerType::rcDefault;
    EXPECT_EQ(CornerPreferenceValue(TRoundedCornerType::rcDefault), 0u);
    DefaultRoundedCorners = TRoundedCornerType::rcSmall;
    EXPECT_EQ(CornerPreferenceValue(TRoundedCornerType::rcDefault), 3u);
    DefaultRoundedCorners = saved;
}

} // namespace
