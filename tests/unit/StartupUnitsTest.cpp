#include <gtest/gtest.h>

#include "runtime/EdgeInstallerForm.h"
#include "shared/Win11Forms.h"

namespace {
using namespace Tarnwick::Runtime;
using namespace Tarnwick::Shared;

TEST(ColorNumber, GivesRgbOrASystemColour)
{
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
    for (const auto& c : cases)
        EXPECT_EQ(ColorNumberToRgb(static_cast<std::int32_t>(static_cast<std::uint32_t>(c.Number))), c.Rgb) << c.Number;
}

TEST(RoundedCorners, OwnChoiceOrTheProcessDefault)
{
    const TRoundedCornerType saved = DefaultRoundedCorners;
    EXPECT_EQ(DefaultRoundedCorners, TRoundedCornerType::rcOn);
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
