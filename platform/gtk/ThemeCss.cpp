// Theme palettes on GTK 3: the CSS that draws our windows in a palette.
#include "platform/gtk/ThemeCss.h"

#include "platform/Dialogs.h"

#include "platform/gtk/Form.h"

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace Tarnwick::Platform {


namespace {

// Each rule names our windows by the style class; "@Name@" stands for the
// palette colour Name. Colours of states are mixed from the palette.
constexpr std::string_view ThemeCssTemplate = R"css(
window.twk-native,
dialog.twk-native,
messagedialog.twk-native {
    background-color: @WindowBackground@;
    color: @WindowText@;
}

.twk-native headerbar,
.twk-native .titlebar {
    background-image: none;
    background-color: @WindowBackground@;
    color: @WindowText@;
    border-color: @Border@;
    box-shadow: none;
    text-shadow: none;
}

.twk-native .dialog-action-area,
.twk-native .dialog-action-box {
    background-color: @WindowBackground@;
    border-color: @Border@;
}

.twk-native label {
    color: @WindowText@;
    text-shadow: none;
}

.twk-native label:disabled {
    color: alpha(@WindowText@, 0.5);
}

.twk-native image {
    color: @WindowText@;
    -gtk-icon-shadow: none;
}

.twk-native label selection,
.twk-native entry selection {
    background-color: @Accent@;
    color: @AccentText@;
}

.twk-native entry {
    background-image: none;
    background-color: @Base@;
    color: @BaseText@;
    caret-color: @BaseText@;
    border-color: @Border@;
    box-shadow: none;
}

.twk-native entry image {
    color: @BaseText@;
}

.twk-native entry:focus {
    border-color: @Accent@;
    box-shadow: inset 0 0 0 1px @Accent@;
}

.twk-native entry:disabled {
    background-color: @WindowBackground@;
    color: alpha(@BaseText@, 0.5);
}

.twk-native button {
    background-image: none;
    background-color: @ButtonBackground@;
    color: @ButtonText@;
    border-color: @Border@;
    box-shadow: none;
    text-shadow: none;
    -gtk-icon-shadow: none;
}

.twk-native button label,
.twk-native button image {
    color: @ButtonText@;
}

.twk-native button:hover {
    background-color: mix(@ButtonBackground@, @Accent@, 0.15);
}

.twk-native button:active,
.twk-native button:checked {
    background-color: mix(@ButtonBackground@, @Accent@, 0.3);
}

.twk-native button:focus {
    border-color: @Accent@;
    outline-color: alpha(@Accent@, 0.7);
}

.twk-native button:disabled {
    background-color: @WindowBackground@;
}

.twk-native button:disabled label,
.twk-native button:disabled image {
    color: alpha(@ButtonText@, 0.5);
}

.twk-native spinner {
    color: @Accent@;
}
)css";

// Each placeholder name in ThemeCssTemplate maps to the TThemePalette member that holds its
// colour. All nine names are used by the template. A new colour needs an entry here, a larger
// array size and a member of TThemePalette.
constexpr std::array<std::pair<std::string_view, std::string_view TThemePalette::*>, 9> PaletteColours = {{
    {"WindowBackground", &TThemePalette::WindowBackground},
    {"WindowText", &TThemePalette::WindowText},
    {"Base", &TThemePalette::Base},
    {"BaseText", &TThemePalette::BaseText},
    {"ButtonBackground", &TThemePalette::ButtonBackground},
    {"ButtonText", &TThemePalette::ButtonText},
    {"Border", &TThemePalette::Border},
    {"Accent", &TThemePalette::Accent},
    {"AccentText", &TThemePalette::AccentText},
}};

// The same mark opens and closes a placeholder. Any '@' in the template therefore pairs with the
// next one, and the text between them is taken as a colour name.
constexpr char PlaceholderMark = '@';

// A linear search of PaletteColours. A name the table lacks throws invalid_argument, so a misspelt
// placeholder makes BuildThemeCss fail instead of emitting CSS with a stray "@Name@". The view
// returned points into Palette.
std::string_view PaletteColour(const TThemePalette& Palette, std::string_view Name)
{
    for (const auto& [ColourName, Member] : PaletteColours) {
        if (ColourName == Name) {
            return Palette.*Member;
        }
    }
    throw std::invalid_argument("unknown palette colour " + std::string(Name));
}

// Template with every "@Name@" replaced by the palette colour Name.
std::string ExpandPalette(std::string_view Template, const TThemePalette& Palette)
{
    std::string Css;
    // Only a first guess: colour values may be longer or shorter than their placeholders.
    Css.reserve(Template.size());
    std::size_t Pos = 0;
    // Example: in "a @X@ b", Open is 2 and Close is 4. The loop appends "a " and the colour X, and
    // sets Pos to 5. The next find fails, and the line after the loop appends " b".
    while (Pos < Template.size()) {
        const std::size_t Open = Template.find(PlaceholderMark, Pos);
        if (Open == std::string_view::npos) {
            break;
        }
        const std::size_t Close = Template.find(PlaceholderMark, Open + 1);
        if (Close == std::string_view::npos) {
            // A lone '@' with no partner after it is an error, not literal text.
            throw std::invalid_argument("unterminated palette colour in theme CSS");
        }
        Css.append(Template.substr(Pos, Open - Pos));
        Css.append(PaletteColour(Palette, Template.substr(Open + 1, Close - Open - 1)));
        Pos = Close + 1;
    }
    Css.append(Template.substr(Pos));
    return Css;
}

} // namespace

// Throws invalid_argument from ExpandPalette when the template and PaletteColours disagree.
std::string BuildThemeCss(const TThemePalette& Palette)
{
    return ExpandPalette(ThemeCssTemplate, Palette);
}

TGtkStylePlatform::~TGtkStylePlatform()
{
    // RemoveProvider needs FProvider, so it runs before the provider's reference is dropped.
    RemoveProvider();
    g_clear_object(&FProvider);
}

void TGtkStylePlatform::ApplyPalette(const TThemePalette* Palette)
{
    // A null palette takes the CSS off the screen but keeps FProvider for a later palette.
    if (Palette == nullptr) {
        RemoveProvider();
        return;
    }
    if (FProvider == nullptr) {
        // Created once and reused. Each load replaces the provider's previous CSS.
        FProvider = gtk_css_provider_new();
    }
    const std::string Css = BuildThemeCss(*Palette);
    GError* Error = nullptr;
    if (!gtk_css_provider_load_from_data(FProvider, Css.data(), static_cast<gssize>(Css.size()), &Error)) {
        std::fprintf(stderr, "theme CSS rejected: %s\n", Error != nullptr ? Error->message : "unknown error");
        g_clear_error(&Error);
        // Rejected CSS leaves our windows in the desktop's look instead of half-styled.
        RemoveProvider();
        return;
    }
    // An installed provider restyles every window when its content changes.
    InstallProvider();
}

void TGtkStylePlatform::ShowStyleError(const std::string& Text)
{
    // With no default screen the dialog cannot be shown, so the text goes to stderr only.
    if (gdk_screen_get_default() == nullptr) {
        std::fprintf(stderr, "%s\n", Text.c_str());
        return;
    }
    // The message box every report uses: it fits the screen whatever the text.
    ShowMessageDialog(Text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, {}, "");
}

void TGtkStylePlatform::InstallProvider()
{
    // FScreen doubles as the installed flag. A provider already on the screen picks up reloaded
    // CSS without being added again.
    if (FScreen != nullptr) {
        return;
    }
    FScreen = gdk_screen_get_default();
    // With no default screen FScreen stays null, and the next ApplyPalette tries again.
    if (FScreen != nullptr) {
        gtk_style_context_add_provider_for_screen(FScreen, GTK_STYLE_PROVIDER(FProvider),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
}

void TGtkStylePlatform::RemoveProvider()
{
    // A no-op while nothing is installed. Clearing FScreen lets InstallProvider add the provider
    // again.
    if (FScreen != nullptr) {
        gtk_style_context_remove_provider_for_screen(FScreen, GTK_STYLE_PROVIDER(FProvider));
        FScreen = nullptr;
    }
}

} // namespace Tarnwick::Platform

namespace Tarnwick::Platform {

TStylePlatform& ToolkitStylePlatform()
{
    // One instance, built on the first call and destroyed at process exit.
    static TGtkStylePlatform styles;
    return styles;
}

} // namespace Tarnwick::Platform
