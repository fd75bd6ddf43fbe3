// The theme registry: the 40 theme names and their palettes.
#include "shared/system/StylesUtils.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/Utf8.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace Tarnwick::Shared {

namespace {

// Palette columns: window background, window text, base, base text, button
// background, button text, border, accent, accent text.
constexpr std::array<TStyleResource, 39> StyleResources = {{
    // clang-format off
    {"AMAKRITS", "Amakrits",
     {"#2d2d30", "#e0e0e0", "#1e1e1e", "#f0f0f0", "#3f3f46", "#f0f0f0", "#555555", "#e8891d", "#1e1e1e"}},
    {"AMETHYSTKAMRI", "Amethyst Kamri",
     {"#e9e4f0", "#2b2236", "#ffffff", "#2b2236", "#d6cce4", "#2b2236", "#a596b8", "#7b4fa6", "#ffffff"}},
    {"AQUAGRAPHITE", "Aqua Graphite",
     {"#333538", "#e6e6e6", "#25272a", "#f0f0f0", "#45484c", "#f0f0f0", "#5c6066", "#2fb5c9", "#102024"}},
    {"AQUALIGHTSLATE", "Aqua Light Slate",
     {"#dde3e8", "#1f2a33", "#ffffff", "#1f2a33", "#c9d3db", "#1f2a33", "#98a6b3", "#167b8c", "#ffffff"}},
    {"AURIC", "Auric",
     {"#2a2a2a", "#e8e2d0", "#1f1f1f", "#f2ecd9", "#3a3833", "#f2ecd9", "#5a5344", "#d4a12a", "#1f1a0e"}},
    {"CARBON", "Carbon",
     {"#1f1f1f", "#d8d8d8", "#141414", "#e6e6e6", "#2e2e2e", "#e6e6e6", "#444444", "#2b6cb0", "#ffffff"}},
    {"CHARCOALDARKSLATE", "Charcoal Dark Slate",
     {"#2f3437", "#d9dee2", "#23272a", "#e4e8eb", "#3d4347", "#e4e8eb", "#545b60", "#4a7590", "#ffffff"}},
    {"COBALTXEMEDIA", "Cobalt XEMedia",
     {"#1b2a44", "#dce6f5", "#13203a", "#e8eefa", "#24385c", "#e8eefa", "#3a5482", "#2a6bc4", "#ffffff"}},
    {"CYANDUSK", "Cyan Dusk",
     {"#2b3340", "#d8e4ec", "#1f2630", "#e6eef4", "#384354", "#e6eef4", "#4d5b70", "#2bb3d6", "#0d1f26"}},
    {"CYANNIGHT", "Cyan Night",
     {"#161c24", "#cfe3ec", "#0e1319", "#ddeef5", "#222b36", "#ddeef5", "#33414f", "#19c3e6", "#06161b"}},
    {"EMERALDLIGHTSLATE", "Emerald Light Slate",
     {"#dfe5e8", "#1f2b2a", "#ffffff", "#1f2b2a", "#cad5d8", "#1f2b2a", "#98a8ad", "#187a52", "#ffffff"}},
    {"GLOSSY", "Glossy",
     {"#262626", "#f0f0f0", "#1a1a1a", "#f5f5f5", "#3b3b3b", "#f5f5f5", "#505050", "#2470c0", "#ffffff"}},
    {"GLOW", "Glow",
     {"#1c1f26", "#e2e8f0", "#14161b", "#eef2f7", "#2a2f3a", "#eef2f7", "#3b4250", "#4aa3ff", "#0c1420"}},
    {"GOLDENGRAPHITE", "Golden Graphite",
     {"#363636", "#e4e4e4", "#2a2a2a", "#eeeeee", "#474747", "#eeeeee", "#5e5e5e", "#e0b03c", "#1f1a0c"}},
    {"ICEBERGCLASSICO", "Iceberg Classico",
     {"#e4edf3", "#1c2a36", "#ffffff", "#1c2a36", "#cfdde8", "#1c2a36", "#9db3c4", "#33709f", "#ffffff"}},
    {"LAVENDERCLASSICO", "Lavender Classico",
     {"#ebe7f3", "#2a2538", "#ffffff", "#2a2538", "#d9d2e8", "#2a2538", "#aaa0c2", "#7462a8", "#ffffff"}},
    {"LIGHT", "Light",
     {"#f3f3f3", "#1e1e1e", "#ffffff", "#1e1e1e", "#e5e5e5", "#1e1e1e", "#c4c4c4", "#0a64c8", "#ffffff"}},
    {"LUNA", "Luna",
     {"#ece9d8", "#000000", "#ffffff", "#000000", "#f4f3ee", "#000000", "#7f9db9", "#316ac5", "#ffffff"}},
    {"METROPOLISUIBLACK", "Metropolis UI Black",
     {"#1a1a1a", "#ffffff", "#000000", "#ffffff", "#333333", "#ffffff", "#4d4d4d", "#1ba1e2", "#000000"}},
    {"METROPOLISUIBLUE", "Metropolis UI Blue",
     {"#1e4e8c", "#ffffff", "#163c6c", "#ffffff", "#2a5fa3", "#ffffff", "#4a7bbd", "#5cb8ff", "#0b2540"}},
    {"METROPOLISUIDARK", "Metropolis UI Dark",
     {"#2d2d2d", "#f0f0f0", "#1f1f1f", "#f0f0f0", "#404040", "#f0f0f0", "#595959", "#1ba1e2", "#000000"}},
    {"METROPOLISUIGREEN", "Metropolis UI Green",
     {"#1d5e3a", "#ffffff", "#16482c", "#ffffff", "#277347", "#ffffff", "#3f8c5f", "#8cd94f", "#102a14"}},
    {"OBSIDIAN", "Obsidian",
     {"#1e2124", "#d6d9dc", "#15171a", "#e2e5e8", "#2c3034", "#e2e5e8", "#41464c", "#4d6985", "#ffffff"}},
    {"ONYXBLUE", "Onyx Blue",
     {"#1b1f2a", "#d4dcec", "#121620", "#e0e7f5", "#272d3c", "#e0e7f5", "#3a4257", "#3b6fd9", "#ffffff"}},
    {"RUBYGRAPHITE", "Ruby Graphite",
     {"#333333", "#e6e6e6", "#262626", "#f0f0f0", "#444444", "#f0f0f0", "#5c5c5c", "#c8283c", "#ffffff"}},
    {"SAPPHIREKAMRI", "Sapphire Kamri",
     {"#e3e9f2", "#1b2538", "#ffffff", "#1b2538", "#ccd8ea", "#1b2538", "#98abc9", "#1f4fa8", "#ffffff"}},
    {"SILVER", "Silver",
     {"#e6e7e9", "#202124", "#ffffff", "#202124", "#d4d6d9", "#202124", "#a9adb2", "#4a6d94", "#ffffff"}},
    {"SKY", "Sky",
     {"#e8f3fc", "#10293f", "#ffffff", "#10293f", "#cfe6f8", "#10293f", "#9cc4e4", "#1a6dba", "#ffffff"}},
    {"SLATECLASSICO", "Slate Classico",
     {"#d8dde2", "#1d2329", "#f7f9fa", "#1d2329", "#c3cad1", "#1d2329", "#939ca6", "#4a6a8a", "#ffffff"}},
    {"SMOKEYQUARTZKAMRI", "Smokey Quartz Kamri",
     {"#4a4541", "#ece6df", "#3a3632", "#f3eee8", "#5c5651", "#f3eee8", "#6f6863", "#b08d6a", "#1e1712"}},
    {"TABLETDARK", "Tablet Dark",
     {"#252526", "#f1f1f1", "#1b1b1c", "#f1f1f1", "#3a3a3c", "#f1f1f1", "#4f4f52", "#0b6bbb", "#ffffff"}},
    {"TABLETLIGHT", "Tablet Light",
     {"#f7f7f7", "#1b1b1b", "#ffffff", "#1b1b1b", "#e8e8e8", "#1b1b1b", "#cccccc", "#0b6bbb", "#ffffff"}},
    {"TURQUOISEGRAY", "Turquoise Gray",
     {"#d7dcdc", "#1f2626", "#f5f7f7", "#1f2626", "#c2caca", "#1f2626", "#929d9d", "#107770", "#ffffff"}},
    {"WINDOWS", "Windows10",
     {"#f0f0f0", "#000000", "#ffffff", "#000000", "#e1e1e1", "#000000", "#adadad", "#0067c0", "#ffffff"}},
    {"WINDOWSBLUE", "Windows10 Blue",
     {"#dbe8f6", "#0b1e33", "#ffffff", "#0b1e33", "#c4d9f0", "#0b1e33", "#8fb0d6", "#0063b1", "#ffffff"}},
    {"WINDOWSDARK", "Windows10 Dark",
     {"#2b2b2b", "#ffffff", "#1f1f1f", "#ffffff", "#3c3c3c", "#ffffff", "#555555", "#0067c0", "#ffffff"}},
    {"WINDOWSGREEN", "Windows10 Green",
     {"#e1f0e4", "#0e2614", "#ffffff", "#0e2614", "#c9e4cf", "#0e2614", "#94c29f", "#107c10", "#ffffff"}},
    {"WINDOWSPURPLE", "Windows10 Purple",
     {"#ebe3f2", "#22132e", "#ffffff", "#22132e", "#d8c8e6", "#22132e", "#ac94c4", "#744da9", "#ffffff"}},
    {"WINDOWSSLATEGRAY", "Windows10 SlateGray",
     {"#dde2e6", "#1b2228", "#ffffff", "#1b2228", "#c8d0d6", "#1b2228", "#98a4ad", "#515c6b", "#ffffff"}},
    // clang-format on
}};

// The style in use; nullptr while the desktop's own look is active.
const TStyleResource* ActiveStyle = nullptr;
// The platform that shows styles; while it is nullptr, palettes are applied nowhere and style
// errors go to standard error instead.
TStylePlatform* StylePlatform = nullptr;

using Text::LessTextAscii;
using Text::SameTextAscii;

// A linear search of the table, comparing names without regard to ASCII case, so "luna" finds the
// "LUNA" entry. The pointer it returns points into the static table and stays valid for the life
// of the program; a name that is not in the table gives nullptr.
const TStyleResource* FindStyle(std::string_view ThemeName)
{
    const auto Found = std::find_if(StyleResources.begin(), StyleResources.end(), [&](const TStyleResource& Style) {
        return SameTextAscii(Style.ThemeName, ThemeName);
    });
    return Found != StyleResources.end() ? &*Found : nullptr;
}

// A nullptr palette asks the platform to return to the desktop's own look. With no platform set,
// nothing happens, but the caller's record of the active style still changes.
void ApplyPalette(const TThemePalette* Palette)
{
    if (StylePlatform != nullptr) {
        StylePlatform->ApplyPalette(Palette);
    }
}

// The platform decides how to show the error; without a platform, the text goes to standard error
// as one line.
void ShowStyleError(const std::string& Text)
{
    if (StylePlatform != nullptr) {
        StylePlatform->ShowStyleError(Text);
    } else {
        std::fprintf(stderr, "%s\n", Text.c_str());
    }
}

// The longest name the message shows whole, in characters: the box must
// come up at once whatever twk.ini holds, and a name this long is already
// recognisable.
constexpr std::size_t ShownNameChars = 100;

// The name's first ShownNameChars characters (never a part of one), then an
// ellipsis when it is longer.
std::string ShownName(std::string_view ThemeName)
{
    // End counts bytes and Chars counts decoded characters, so the cut always falls between whole
    // UTF-8 sequences. For example, a 250-character ASCII name stops at End == 100. A name of
    // exactly 100 characters ends with End equal to its size and is shown whole.
    std::size_t End = 0;
    for (std::size_t Chars = 0; End < ThemeName.size() && Chars < ShownNameChars; ++Chars) {
        End += Utf8::DecodeAt(ThemeName, End).Length;
    }
    // The ellipsis is added only when bytes remain after the cut, so a short name is returned
    // unchanged.
    return End < ThemeName.size() ? std::string(ThemeName.substr(0, End)) + "\u2026" : std::string(ThemeName);
}

std::string StyleNotFoundText(std::string_view ThemeName)
{
    return "Style '" + ShownName(ThemeName) + "' not found";
}

// The style is recorded before the palette is applied. A nullptr style means the desktop's own
// look, and GetActiveTheme then reports WindowsThemeName.
void MakeActive(const TStyleResource* Style)
{
    ActiveStyle = Style;
    ApplyPalette(Style != nullptr ? &Style->Palette : nullptr);
}

} // namespace

// A view over the static table, valid for the whole run. It holds only the table's entries; the
// WindowsThemeName entry that GetAvailables adds is not part of it.
std::span<const TStyleResource> GetStyleResources()
{
    return StyleResources;
}

// Gives nullptr for any name the table lacks. The palette it returns lives as long as the table.
const TThemePalette* FindThemePalette(std::string_view ThemeName)
{
    const TStyleResource* Style = FindStyle(ThemeName);
    return Style != nullptr ? &Style->Palette : nullptr;
}

// The pointer is stored as given and not owned. Setting it does not reapply the palette of a style
// that is already active; the platform first receives a palette at the next MakeActive.
void SetStylePlatform(TStylePlatform* Platform)
{
    StylePlatform = Platform;
}

// When no style is active, the desktop's own look is reported by the name WindowsThemeName.
std::string TStylesUtils::GetActiveTheme()
{
    return std::string(ActiveStyle != nullptr ? ActiveStyle->ThemeName : WindowsThemeName);
}

// The list is cleared first, then filled with WindowsThemeName followed by the table's names in
// table order, which makes 40 names in all.
void TStylesUtils::GetAvailables(std::vector<std::string>& ThemesList, bool Sorted)
{
    ThemesList.clear();
    ThemesList.emplace_back(WindowsThemeName);
    for (const TStyleResource& Style : StyleResources) {
        ThemesList.emplace_back(Style.ThemeName);
    }
    if (Sorted) {
        // A stable sort keeps names that compare equal without regard to ASCII case in their
        // original order. Only WindowsThemeName can move relative to the table's order.
        std::stable_sort(ThemesList.begin(), ThemesList.end(), LessTextAscii);
    }
}

// WindowsThemeName is checked before the table, so that name always selects the desktop's own
// look. Any other name is looked up without regard to ASCII case.
void TStylesUtils::TrySetStyle(std::string_view ThemeName, bool ShowError)
{
    if (SameTextAscii(ThemeName, WindowsThemeName)) {
        MakeActive(nullptr);
        return;
    }
    if (const TStyleResource* Style = FindStyle(ThemeName)) {
        MakeActive(Style);
        return;
    }
    // An unknown name leaves the current style as it was, whether or not the error is shown. The
    // message shows the name cut to its first 100 characters.
    if (ShowError) {
        ShowStyleError(StyleNotFoundText(ThemeName));
    }
}

} // namespace Tarnwick::Shared
