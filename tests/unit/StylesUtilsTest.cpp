/*
 * Tests the style registry: TrySetStyle matches a theme name in any letter case, makes its stored
 * spelling the active theme and hands that style's palette to the platform, or null for "Windows".
 * An unknown name leaves the active theme unchanged and is reported only when the second argument
 * is true, through ShowStyleError or to standard error when no platform is set. The fixture swaps
 * a recording fake platform in and out around each test. The palette tests check that every
 * registered colour is "#rrggbb", that text has enough contrast on its background, and that dark
 * and light styles are as dark as their names say.
 */
#include "shared/system/StylesUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Tarnwick::Shared::FindThemePalette;
using Tarnwick::Shared::GetStyleResources;
using Tarnwick::Shared::SetStylePlatform;
using Tarnwick::Shared::TStylePlatform;
using Tarnwick::Shared::TStyleResource;
using Tarnwick::Shared::TStylesUtils;
using Tarnwick::Shared::TThemePalette;

// The registered style with the given theme name.
const TStyleResource& StyleNamed(std::string_view ThemeName)
{
    const auto Styles = GetStyleResources();
    const auto Found = std::find_if(Styles.begin(), Styles.end(),
                                    [&](const TStyleResource& Style) { return Style.ThemeName == ThemeName; });
    // Throwing instead of returning a fallback makes a misspelt name fail the test with the name
    // in the message.
    if (Found == Styles.end()) {
        throw std::invalid_argument("no style " + std::string(ThemeName));
    }
    return *Found;
}

// Only ASCII A–Z is lowered; every other byte, including UTF-8 sequences, passes through
// unchanged.
std::string Lower(std::string_view Text)
{
    std::string Result(Text);
    std::transform(Result.begin(), Result.end(), Result.begin(),
                   [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; });
    return Result;
}

std::vector<std::string> Availables(bool Sorted)
{
    // Seeded with a stale entry, so the exact-list and size checks show that GetAvailables
    // replaces the vector's contents rather than appending to them.
    std::vector<std::string> Themes = {"left over"};
    TStylesUtils::GetAvailables(Themes, Sorted);
    return Themes;
}

// Records what the registry asks of the platform.
class TFakeStylePlatform : public TStylePlatform {
public:
    // Null stands for the desktop's own look, which "Windows" applies.
    void ApplyPalette(const TThemePalette* Palette) override { Applied.push_back(Palette); }
    void ShowStyleError(const std::string& Text) override { Errors.push_back(Text); }

    std::vector<const TThemePalette*> Applied;
    std::vector<std::string> Errors;
};

// Every test starts and ends with the desktop's own look and the fake platform.
class TStylesUtilsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The platform is cleared first so that resetting to "Windows" is not recorded and every
        // test starts with empty Applied and Errors.
        SetStylePlatform(nullptr);
        TStylesUtils::TrySetStyle("Windows", false);
        SetStylePlatform(&FPlatform);
    }
    void TearDown() override
    {
        // Cleared before FPlatform is destroyed with the fixture, so the registry keeps no pointer
        // to it for later tests.
        SetStylePlatform(nullptr);
        TStylesUtils::TrySetStyle("Windows", false);
    }

    // Activates ThemeName and forgets what the platform saw so far.
    void StartWith(std::string_view ThemeName)
    {
        // Errors are reported here, so a bad name shows up in Errors; the ASSERT below ends only
        // this helper, not the calling test.
        TStylesUtils::TrySetStyle(ThemeName, true);
        ASSERT_EQ(TStylesUtils::GetActiveTheme(), ThemeName);
        FPlatform.Applied.clear();
        FPlatform.Errors.clear();
    }

    TFakeStylePlatform FPlatform;
};

// Every name the list offers can be set, in any letter case, and activates
// itself with a palette of its own (the desktop's look for "Windows").
TEST_F(TStylesUtilsTest, EveryListedNameCanBeSetAndActivatesItself)
{
    const std::vector<std::string> Themes = Availables(false);
    // "Windows" followed by every registered style, as the unsorted-order test shows.
    ASSERT_EQ(Themes.size(), 40u);
    std::vector<const TThemePalette*> Palettes;
    for (const std::string& Name : Themes) {
        FPlatform.Applied.clear();
        TStylesUtils::TrySetStyle(Lower(Name), true);
        EXPECT_EQ(TStylesUtils::GetActiveTheme(), Name);
        ASSERT_EQ(FPlatform.Applied.size(), 1u) << Name;
        // Exactly one name, "Windows", applies a null palette; every other name must apply a real
        // one.
        EXPECT_EQ(FPlatform.Applied.front() == nullptr, Name == "Windows") << Name;
        Palettes.push_back(FPlatform.Applied.front());
        EXPECT_TRUE(FPlatform.Errors.empty()) << Name;
    }
    // Once sorted, equal pointers sit next to each other, so adjacent_find finds any palette
    // shared by two names; the single null counts only once.
    std::sort(Palettes.begin(), Palettes.end());
    EXPECT_EQ(std::adjacent_find(Palettes.begin(), Palettes.end()), Palettes.end()) << "two names share a palette";
}

TEST_F(TStylesUtilsTest, UnsortedListIsWindowsThenTheRegistryOrder)
{
    std::vector<std::string> Expected = {"Windows"};
    for (const TStyleResource& Style : GetStyleResources()) {
        Expected.emplace_back(Style.ThemeName);
    }
    EXPECT_EQ(Availables(false), Expected);
}

TEST_F(TStylesUtilsTest, SortedListHoldsTheSameNamesInAlphabeticalOrder)
{
    const std::vector<std::string> Sorted = Availables(true);
    std::vector<std::string> Unsorted = Availables(false);
    EXPECT_TRUE(std::is_sorted(Sorted.begin(), Sorted.end(),
                               [](const std::string& A, const std::string& B) { return Lower(A) < Lower(B); }));
    EXPECT_TRUE(std::is_permutation(Sorted.begin(), Sorted.end(), Unsorted.begin(), Unsorted.end()));
}

TEST_F(TStylesUtilsTest, SettingAThemeInAnyLetterCaseActivatesTheStoredName)
{
    // Only letter case may differ; spaces and word order must match exactly, as the unknown-name
    // cases "Windows 10" and "Carbon " show.
    const std::vector<std::pair<std::string, std::string>> Cases = {
        {"windows10 dark", "Windows10 Dark"}, {"RUBY GRAPHITE", "Ruby Graphite"},   {"windows10", "Windows10"},
        {"Cobalt XEMedia", "Cobalt XEMedia"}, {"cobalt xemedia", "Cobalt XEMedia"}, {"WINDOWS", "Windows"},
        {"metropolis ui black", "Metropolis UI Black"}, {"WINDOWS10 SLATEGRAY", "Windows10 SlateGray"},
        {"Amakrits", "Amakrits"}, {"smokey quartz kamri", "Smokey Quartz Kamri"}, {"Sky", "Sky"},
    };
    for (const auto& [Requested, Stored] : Cases) {
        FPlatform.Applied.clear();
        TStylesUtils::TrySetStyle(Requested, true);
        EXPECT_EQ(TStylesUtils::GetActiveTheme(), Stored) << Requested;
        ASSERT_EQ(FPlatform.Applied.size(), 1u) << Requested;
        // For "Windows" FindThemePalette gives null, which matches the null palette that was
        // applied.
        EXPECT_EQ(FPlatform.Applied.front(), FindThemePalette(Stored)) << Requested;
        EXPECT_TRUE(FPlatform.Errors.empty()) << Requested;
    }
}

TEST_F(TStylesUtilsTest, AppliesTheChosenStylesPalette)
{
    // With reporting off a known name is still applied; the flag affects only error reports.
    TStylesUtils::TrySetStyle("windows10 dark", false);
    ASSERT_EQ(FPlatform.Applied.size(), 1u);
    ASSERT_NE(FPlatform.Applied.front(), nullptr);
    EXPECT_EQ(FPlatform.Applied.front(), &StyleNamed("Windows10 Dark").Palette);
}

TEST_F(TStylesUtilsTest, WindowsReturnsToTheDesktopLook)
{
    StartWith("Carbon");
    TStylesUtils::TrySetStyle("Windows", false);
    EXPECT_EQ(TStylesUtils::GetActiveTheme(), "Windows");
    // Exactly one apply, and it is the null palette, not Carbon's.
    EXPECT_EQ(FPlatform.Applied, std::vector<const TThemePalette*>{nullptr});
}

TEST_F(TStylesUtilsTest, UnknownNameKeepsTheActiveThemeAndReportsOnlyWhenAsked)
{
    // The cut counts characters, not bytes: 99 x followed by two é is 101 characters (103 bytes),
    // so it keeps the first é and appends an ellipsis, while 99 x followed by € is exactly 100
    // characters (102 bytes) and is shown whole.
    const std::vector<std::pair<std::string, std::string>> Cases = {
        {"Nope", "Style 'Nope' not found"},
        {"", "Style '' not found"},
        {"Windows 10", "Style 'Windows 10' not found"},
        {"Carbon ", "Style 'Carbon ' not found"},
        {"Windows10 Darker", "Style 'Windows10 Darker' not found"},
        // A long name is shown by its first 100 characters, never cut inside
        // one, so the box comes up at once for a name of any length.
        {std::string(100, 'x'), "Style '" + std::string(100, 'x') + "' not found"},
        {std::string(101, 'x'), "Style '" + std::string(100, 'x') + "\u2026' not found"},
        {std::string(20000, 'x'), "Style '" + std::string(100, 'x') + "\u2026' not found"},
        {std::string(99, 'x') + "\u00e9\u00e9", "Style '" + std::string(99, 'x') + "\u00e9\u2026' not found"},
        {std::string(99, 'x') + "\u20ac", "Style '" + std::string(99, 'x') + "\u20ac' not found"},
    };
    for (const auto& [Name, ErrorText] : Cases) {
        StartWith("Carbon");
        // A silent attempt first, then a reporting one with the same name, so the fake sees
        // exactly one error message per case.
        TStylesUtils::TrySetStyle(Name, false);
        EXPECT_EQ(TStylesUtils::GetActiveTheme(), "Carbon") << Name;
        EXPECT_TRUE(FPlatform.Applied.empty()) << Name;
        EXPECT_TRUE(FPlatform.Errors.empty()) << Name;

        TStylesUtils::TrySetStyle(Name, true);
        EXPECT_EQ(TStylesUtils::GetActiveTheme(), "Carbon") << Name;
        EXPECT_TRUE(FPlatform.Applied.empty()) << Name;
        EXPECT_EQ(FPlatform.Errors, std::vector<std::string>{ErrorText}) << Name;
    }
}

TEST_F(TStylesUtilsTest, WithoutAPlatformThemesStillChangeAndErrorsGoToStandardError)
{
    // TearDown resets the theme without a platform, so leaving it unset here does no harm.
    SetStylePlatform(nullptr);
    TStylesUtils::TrySetStyle("sky", false);
    EXPECT_EQ(TStylesUtils::GetActiveTheme(), "Sky");

    testing::internal::CaptureStderr();
    TStylesUtils::TrySetStyle("Nope", true);
    // The message text is the same as the one ShowStyleError receives, followed by a newline.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Style 'Nope' not found\n");
    EXPECT_EQ(TStylesUtils::GetActiveTheme(), "Sky");
}

TEST_F(TStylesUtilsTest, FindsPalettesOfStylesOnly)
{
    EXPECT_EQ(FindThemePalette("sky"), &StyleNamed("Sky").Palette);
    EXPECT_EQ(FindThemePalette("WINDOWS10"), &StyleNamed("Windows10").Palette);
    // "Windows" is not a registered style, so it has no palette even though it can be set.
    EXPECT_EQ(FindThemePalette("Windows"), nullptr);
    EXPECT_EQ(FindThemePalette("Nope"), nullptr);
}

// ---------------------------------------------------------------------------
// Palettes

constexpr std::array<std::string_view TThemePalette::*, 9> PaletteColours = {
    &TThemePalette::WindowBackground, &TThemePalette::WindowText,       &TThemePalette::Base,
    &TThemePalette::BaseText,         &TThemePalette::ButtonBackground, &TThemePalette::ButtonText,
    &TThemePalette::Border,           &TThemePalette::Accent,           &TThemePalette::AccentText,
};

bool IsHexDigit(char C)
{
    return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
}

bool IsColour(std::string_view Text)
{
    // Exactly seven characters: "#" and six hex digits in either letter case; "#fff" and "fffffff"
    // fail.
    return Text.size() == 7 && Text[0] == '#' && std::all_of(Text.begin() + 1, Text.end(), IsHexDigit);
}

// Relative luminance of a "#rrggbb" colour, 0 (black) to 1 (white).
double Luminance(std::string_view Colour)
{
    // Reads the two hex digits at Offset, scales them to 0–1 and linearises them; for example "80"
    // is 128/255 ≈ 0.502, which gives ((0.502+0.055)/1.055)^2.4 ≈ 0.216.
    const auto Channel = [&](std::size_t Offset) {
        const double Value = std::stoi(std::string(Colour.substr(Offset, 2)), nullptr, 16) / 255.0;
        return Value <= 0.03928 ? Value / 12.92 : std::pow((Value + 0.055) / 1.055, 2.4);
    };
    // Offsets 1, 3 and 5 are red, green and blue, weighted by how bright each channel looks; green
    // counts most.
    return 0.2126 * Channel(1) + 0.7152 * Channel(3) + 0.0722 * Channel(5);
}

double ContrastRatio(std::string_view Foreground, std::string_view Background)
{
    // Adding 0.05 keeps pure black from giving a zero divisor: white on black gives 1.05/0.05 =
    // 21.
    const double A = Luminance(Foreground) + 0.05;
    const double B = Luminance(Background) + 0.05;
    // Dividing the larger value by the smaller makes the ratio at least 1 whichever colour is
    // passed first.
    return std::max(A, B) / std::min(A, B);
}

TEST(ThemePalettes, EveryColourIsHexadecimalRgb)
{
    for (const TStyleResource& Style : GetStyleResources()) {
        // Colour points to a palette member, so Style.Palette.*Colour reads that one field of each
        // style in turn.
        for (const auto Colour : PaletteColours) {
            EXPECT_TRUE(IsColour(Style.Palette.*Colour)) << Style.ThemeName << ": " << Style.Palette.*Colour;
        }
    }
}

TEST(ThemePalettes, TextStaysReadableOnItsBackground)
{
    // Text and background must differ in luminance by a ratio of at least 4.5 to 1.
    constexpr double MinimumContrast = 4.5;
    for (const TStyleResource& Style : GetStyleResources()) {
        const TThemePalette& P = Style.Palette;
        EXPECT_GE(ContrastRatio(P.WindowText, P.WindowBackground), MinimumContrast) << Style.ThemeName;
        EXPECT_GE(ContrastRatio(P.BaseText, P.Base), MinimumContrast) << Style.ThemeName;
        EXPECT_GE(ContrastRatio(P.ButtonText, P.ButtonBackground), MinimumContrast) << Style.ThemeName;
        EXPECT_GE(ContrastRatio(P.AccentText, P.Accent), MinimumContrast) << Style.ThemeName;
    }
}

TEST(ThemePalettes, DarkAndLightStylesLookTheirName)
{
    const std::vector<std::pair<std::string, bool>> Cases = {
        {"Carbon", true},
        {"Obsidian", true},
        {"Onyx Blue", true},
        {"Windows10 Dark", true},
        {"Metropolis UI Black", true},
        {"Tablet Dark", true},
        {"Light", false},
        {"Windows10", false},
        {"Sky", false},
        {"Tablet Light", false},
        {"Silver", false},
    };
    for (const auto& [Name, Dark] : Cases) {
        const TThemePalette* Palette = FindThemePalette(Name);
        ASSERT_NE(Palette, nullptr) << Name;
        // "Dark" means the window background's luminance is below 0.2; for example #404040 has
        // 64/255 ≈ 0.251 per channel, which linearises to about 0.051, so it counts as dark.
        EXPECT_EQ(Luminance(Palette->WindowBackground) < 0.2, Dark) << Name;
    }
}

} // namespace
