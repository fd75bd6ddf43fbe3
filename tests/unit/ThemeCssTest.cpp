/*
 * Checks the CSS that BuildThemeCss makes from a palette against GTK and against simple text
 * rules. The first test loads each shipped palette's CSS into a GTK CSS provider and expects no
 * parse errors. The other two build from DistinctPalette, where each colour is unique, so a text
 * search shows where each colour lands. WithoutComments and Trimmed feed Selectors, which splits
 * each rule's prelude into its selectors. CssErrors gathers GTK's reports through its
 * parsing-error signal.
 */
#include "platform/gtk/ThemeCss.h"

#include "platform/gtk/Form.h"

#include "shared/system/StylesUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Tarnwick::Platform::BuildThemeCss;
using Tarnwick::Platform::NativeStyleClass;
using Tarnwick::Shared::GetStyleResources;
using Tarnwick::Shared::TStyleResource;
using Tarnwick::Shared::TThemePalette;

// A palette whose colours all differ, to see where each one lands.
constexpr TThemePalette DistinctPalette = {"#010101", "#020202", "#030303", "#040404", "#050505",
                                           "#060606", "#070707", "#080808", "#090909"};

std::string WithoutComments(std::string_view Css)
{
    std::string Text;
    std::size_t Pos = 0;
    while (Pos < Css.size()) {
        const std::size_t Open = Css.find("/*", Pos);
        Text.append(Css.substr(Pos, Open - Pos));
        if (Open == std::string_view::npos) {
            break;
        }
        const std::size_t Close = Css.find("*/", Open + 2);
        Pos = Close == std::string_view::npos ? Css.size() : Close + 2;
    }
    return Text;
}

std::string Trimmed(std::string_view Text)
{
    // Text that is all whitespace gives an empty string.
    const std::size_t First = Text.find_first_not_of(" \t\r\n");
    if (First == std::string_view::npos) {
        return {};
    }
    const std::size_t Last = Text.find_last_not_of(" \t\r\n");
    return std::string(Text.substr(First, Last - First + 1));
}

// Every selector of every rule in Css (the CSS we build has no nested blocks).
std::vector<std::string> Selectors(std::string_view Css)
{
    const std::string Text = WithoutComments(Css);
    std::vector<std::string> Result;
    std::size_t Pos = 0;
    while (true) {
        const std::size_t Open = Text.find('{', Pos);
        if (Open == std::string::npos) {
            break;
        }
        const std::string_view Prelude = std::string_view(Text).substr(Pos, Open - Pos);
        std::size_t Start = 0;
        // The <= keeps the piece after the last comma, so ".a, .b" gives ".a" and ".b", and a
        // trailing comma gives an empty selector, which the scoping test then rejects.
        while (Start <= Prelude.size()) {
            const std::size_t Comma = std::min(Prelude.find(',', Start), Prelude.size());
            Result.push_back(Trimmed(Prelude.substr(Start, Comma - Start)));
            Start = Comma + 1;
        }
        // Skipping to the closing brace keeps declarations from being read as selectors; with no
        // closing brace the scan stops.
        const std::size_t Close = Text.find('}', Open);
        if (Close == std::string::npos) {
            break;
        }
        Pos = Close + 1;
    }
    return Result;
}

// The parse errors GTK reports for Css; empty when it loads cleanly.
std::vector<std::string> CssErrors(const std::string& Css)
{
    std::vector<std::string> Errors;
    GtkCssProvider* Provider = gtk_css_provider_new();
    // The unary plus turns the capture-free lambda into a plain function pointer for G_CALLBACK;
    // the vector comes back as the user data.
    const auto OnError = +[](GtkCssProvider*, GtkCssSection* Section, GError* Error, gpointer Data) {
        // GTK counts lines from zero, so one is added to match an editor's numbering.
        static_cast<std::vector<std::string>*>(Data)->push_back(
            "line " + std::to_string(gtk_css_section_get_start_line(Section) + 1) + ": " + Error->message);
    };
    g_signal_connect(Provider, "parsing-error", G_CALLBACK(OnError), &Errors);
    GError* Error = nullptr;
    // When the load fails without raising the signal, the GError message or a fixed text is kept,
    // so a failure never yields an empty list.
    if (!gtk_css_provider_load_from_data(Provider, Css.data(), static_cast<gssize>(Css.size()), &Error) &&
        Errors.empty()) {
        Errors.emplace_back(Error != nullptr ? Error->message : "load failed");
    }
    g_clear_error(&Error);
    g_object_unref(Provider);
    return Errors;
}

TEST(BuildThemeCss, EveryPaletteLoadsWithoutErrors)
{
    for (const TStyleResource& Style : GetStyleResources()) {
        EXPECT_EQ(CssErrors(BuildThemeCss(Style.Palette)), std::vector<std::string>{}) << Style.ThemeName;
    }
}

TEST(BuildThemeCss, EverySelectorIsScopedToOurWindows)
{
    const std::vector<std::string> All = Selectors(BuildThemeCss(DistinctPalette));
    ASSERT_FALSE(All.empty());
    for (const std::string& Selector : All) {
        EXPECT_NE(Selector.find(std::string(".") + NativeStyleClass), std::string::npos) << Selector;
    }
}

TEST(BuildThemeCss, UsesEveryPaletteColourAndLeavesNoPlaceholder)
{
    const std::string Css = BuildThemeCss(DistinctPalette);
    for (const std::string_view Colour :
         {DistinctPalette.WindowBackground, DistinctPalette.WindowText, DistinctPalette.Base, DistinctPalette.BaseText,
          DistinctPalette.ButtonBackground, DistinctPalette.ButtonText, DistinctPalette.Border, DistinctPalette.Accent,
          DistinctPalette.AccentText}) {
        EXPECT_NE(Css.find(Colour), std::string::npos) << Colour;
    }
    // Any '@' left in the output counts as a placeholder that was not filled.
    EXPECT_EQ(Css.find('@'), std::string::npos);
}

} // namespace
