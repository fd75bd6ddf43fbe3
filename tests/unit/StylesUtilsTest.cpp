#include "shared/StylesUtils.h"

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

// Resource name and theme name of every style, in registration order.
const std::vector<std::pair<std::string, std::string>> ExpectedStyles = {
    {"AMAKRITS", "Amakrits"},
    {"AMETHYSTKAMRI", "Amethyst Kamri"},
    {"AQUAGRAPHITE", "Aqua Graphite"},
    {"AQUALIGHTSLATE", "Aqua Light Slate"},
    {"AURIC", "Auric"},
    {"CARBON", "Carbon"},
    {"CHARCOALDARKSLATE", "Charcoal Dark Slate"},
    {"COBALTXEMEDIA", "Cobalt XEMedia"},
    {"CYANDUSK", "Cyan Dusk"},
    {"CYANNIGHT", "Cyan Night"},
    {"EMERALDLIGHTSLATE", "Emerald Light Slate"},
    {"GLOSSY", "Glossy"},
    {"GLOW", "Glow"},
    {"GOLDENGRAPHITE", "Golden Graphite"},
    {"ICEBERGCLASSICO", "Iceberg Classico"},
    {"LAVENDERCLASSICO", "Lavender Classico"},
    {"LIGHT", "Light"},
    {"LUNA", "Luna"},
    {"METROPOLISUIBLACK", "Metropolis UI Black"},
    {"METROPOLISUIBLUE", "Metropolis UI Blue"},
    {"METROPOLISUIDARK", "Metropolis UI Dark"},
    {"METROPOLISUIGREEN", "Metropolis UI Green"},
    {"OBSIDIAN", "Obsidian"},
    {"ONYXBLUE", "Onyx Blue"},
    {"RUBYGRAPHITE", "Ruby Graphite"},
    {"SAPPHIREKAMRI", "Sapphire Kamri"},
    {"SILVER", "Silver"},
    {"SKY", "Sky"},
    {"SLATECLASSICO", "Slate Classico"},
    {"SMOKEYQUARTZKAMRI", "Smokey Quartz Kamri"},
    {"TABLETDARK", "Tablet Dark"},
    {"TABLETLIGHT", "Tablet Light"},
    {"TURQUOISEGRAY", "Turquoise Gray"},
    {"WINDOWS", "Windows10"},
    {"WINDOWSBLUE", "Windows10 Blue"},
    {"WINDOWSDARK", "Windows10 Dark"},
    {"WINDOWSGREEN", "Windows10 Green"},
    {"WINDOWSPURPLE", "Windows10 Purple"},
    {"WINDOWSSLATEGRAY", "Windows10 SlateGray"},
};

// The registered style with the given resource name.
const TStyleResource& StyleOfResource(std::string_view ResourceName)
{
    const auto Styles = GetStyleResources();
    const auto Found = std::find_if(Styles.begin(), Styles.end(),
                                    [&](const TStyleResource& Style) { return Style.ResourceName == ResourceName; });
    if (Found == Styles.end()) {
        throw std::invalid_argument("no style resource " + std::string(ResourceName));
    }
    return *Found;
}

std::vector<std::string> ExpectedThemeNames()
{
    std::vector<std::string> Names;
    for (const auto& Style : ExpectedStyles) {
        Names.push_back(Style.second);
    }
    return Names;
}

// Records what the registry asks of the platform.
class TFakeStylePlatform : public TStylePlatform {
public:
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
        SetStylePlatform(nullptr);
        TStylesUtils::TrySetStyle("Windows", false);
        SetStylePlatform(&FPlatform);
    }
    void TearDown() override
    {
        SetStylePlatform(nullptr);
        TStylesUtils::TrySetStyle("Windows", false);
    }

    // Activates ThemeName and forgets what the platform saw so far.
    void StartWith(std::string_view ThemeName)
    {
        TStylesUtils::TrySetStyle(ThemeName, true);
        ASSERT_EQ(TStylesUtils::GetActiveTheme(), ThemeName);
        FPlatform.Applied.clear();
        FPlatform.Errors.clear();
    }

    TFakeStylePlatform FPlatform;
};

TEST_F(TStylesUtilsTest, RegistersTheStylesInResourceOrder)
{
    std::vector<std::pair<std::string, std::string>> Registered;
    for (const TStyleResource& Style : GetStyleResources()) {
        Registered.emplace_back(Style.ResourceName, Style.ThemeName);
    }
    EXPECT_EQ(Registered, ExpectedStyles);
}

TEST_F(TStylesUtilsTest, UnsortedListIsWindowsThenTheRegistryOrder)
{
    std::vector<std::string> Expected = ExpectedThemeNames();
    Expected.insert(Expected.begin(), "Windows");

    std::vector<std::string> Themes = {"left over"};
    TStylesUtils::GetAvailables(Themes, false);
    EXPECT_EQ(Themes, Expected);
}

TEST_F(TStylesUtilsTest, SortedListHoldsAllFortyNamesInAlphabeticalOrder)
{
    std::vector<std::string> Expected = ExpectedThemeNames();
    Expected.insert(std::find(Expected.begin(), Expected.end(), "Windows10"), "Windows");

    std::vector<std::string> Themes = {"left over"};
    TStylesUtils::GetAvailables(Themes, true);
    EXPECT_EQ(Themes, Expected);
    EXPECT_EQ(Themes.size(), 40u);
}

TEST_F(TStylesUtilsTest, SettingAThemeInAnyLetterCaseActivatesTheStoredName)
{
    const std::vector<std::pair<std::string, std::string>> Cases = {
        {"windows10 dark", "Windows10 Dark"}, {"RUBY GRAPHITE", "Ruby Graphite"},   {"windows10", "Windows10"},
        {"Cobalt XEMedia", "Cobalt XEMedia"}, {"cobalt xemedia", "Cobalt XEMedia"}, {"WINDOWS", "Windows"},
    };
    for (const auto& [Requested, Stored] : Cases) {
        FPlatform.Applied.clear();
        TStylesUtils::TrySetStyle(Requested, true);
        EXPECT_EQ(TStylesUtils::GetActiveTheme(), Stored) << Requested;
        ASSERT_EQ(FPlatform.Applied.size(), 1u) << Requested;
        EXPECT_EQ(FPlatform.Applied.front(), FindThemePalette(Stored)) << Requested;
        EXPECT_TRUE(FPlatform.Errors.empty()) << Requested;
    }
}

TEST_F(TStylesUtilsTest, AppliesTheChosenStylesPalette)
{
    TStylesUtils::TrySetStyle("windows10 dark", false);
    ASSERT_EQ(FPlatform.Applied.size(), 1u);
    ASSERT_NE(FPlatform.Applied.front(), nullptr);
    EXPECT_EQ(FPlatform.Applied.front(), &StyleOfResource("WINDOWSDARK").Palette);
    EXPECT_EQ(FPlatform.Applied.front()->WindowBackground, "#2b2b2b");
}

TEST_F(TStylesUtilsTest, WindowsReturnsToTheDesktopLook)
{
    StartWith("Carbon");
    TStylesUtils::TrySetStyle("Windows", false);
    EXPECT_EQ(TStylesUtils::GetActiveTheme(), "Windows");
    EXPECT_EQ(FPlatform.Applied, std::vector<const TThemePalette*>{nullptr});
}

TEST_F(TStylesUtilsTest, UnknownNameKeepsTheActiveThemeAndReportsOnlyWhenAsked)
{
    const std::vector<std::pair<std::string, std::string>> Cases = {
        {"Nope", "Style 'Nope' not found"},
        {"", "Style '' not found"},
        {"Windows 10", "Style 'Windows 10' not found"},
        {"Carbon ", "Style 'Carbon ' not found"},
        {"Windows10 Darker", "Style 'Windows10 Darker' not found"},
    };
    for (const auto& [Name, ErrorText] : Cases) {
        StartWith("Carbon");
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
    SetStylePlatform(nullptr);
    TStylesUtils::TrySetStyle("sky", false);
    EXPECT_EQ(TStylesUtils::GetActiveTheme(), "Sky");

    testing::internal::CaptureStderr();
    TStylesUtils::TrySetStyle("Nope", true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Style 'Nope' not found\n");
    EXPECT_EQ(TStylesUtils::GetActiveTheme(), "Sky");
}

TEST_F(TStylesUtilsTest, FindsPalettesOfStylesOnly)
{
    EXPECT_EQ(FindThemePalette("sky"), &StyleOfResource("SKY").Palette);
    EXPECT_EQ(FindThemePalette("WINDOWS10"), &StyleOfResource("WINDOWS").Palette);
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
    return Text.size() == 7 && Text[0] == '#' && std::all_of(Text.begin() + 1, Text.end(), IsHexDigit);
}

// Relative luminance of a "#rrggbb" colour, 0 (black) to 1 (white).
double Luminance(std::string_view Colour)
{
    const auto Channel = [&](std::size_t Offset) {
        const double Value = std::stoi(std::string(Colour.substr(Offset, 2)), nullptr, 16) / 255.0;
        return Value <= 0.03928 ? Value / 12.92 : std::pow((Value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * Channel(1) + 0.7152 * Channel(3) + 0.0722 * Channel(5);
}

double ContrastRatio(std::string_view Foreground, std::string_view Background)
{
    const double A = Luminance(Foreground) + 0.05;
    const double B = Luminance(Background) + 0.05;
    return std::max(A, B) / std::min(A, B);
}

TEST(ThemePalettes, EveryColourIsHexadecimalRgb)
{
    for (const TStyleResource& Style : GetStyleResources()) {
        for (const auto Colour : PaletteColours) {
            EXPECT_TRUE(IsColour(Style.Palette.*Colour)) << Style.ThemeName << ": " << Style.Palette.*Colour;
        }
    }
}

TEST(ThemePalettes, TextStaysReadableOnItsBackground)
{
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
        EXPECT_EQ(Luminance(Palette->WindowBackground) < 0.2, Dark) << Name;
    }
}

} // namespace
