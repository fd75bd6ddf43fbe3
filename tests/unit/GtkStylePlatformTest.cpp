// A theme palette applied to real widgets; needs a display (the test runs on
// a virtual one, see tests/CMakeLists.txt).
#include "platform/gtk/ThemeCss.h"

#include "platform/gtk/Form.h"

#include "shared/system/StylesUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using Tarnwick::Platform::NativeStyleClass;
using Tarnwick::Platform::TGtkStylePlatform;
using Tarnwick::Shared::TThemePalette;

// Formats the colour as lowercase "#rrggbb" and drops alpha, so it can be compared as text with
// the palette entries; equality holds only when those entries are written in the same form.
std::string ToHex(const GdkRGBA& Colour)
{
    // The cast truncates, so adding 0.5 first rounds to the nearest byte. For example, 0.2 gives
    // 51.5, which becomes 51 (0x33), and 0.5 gives 128 (0x80).
    const auto Byte = [](double Value) { return static_cast<unsigned>(Value * 255.0 + 0.5); };
    // Eight characters hold "#", six hex digits and the terminating null.
    char Text[8];
    std::snprintf(Text, sizeof Text, "#%02x%02x%02x", Byte(Colour.red), Byte(Colour.green), Byte(Colour.blue));
    return Text;
}

// Reads the colour that the style context resolves for the widget's current state, so the result
// follows whichever CSS is in force at the moment of the call.
std::string ForegroundOf(GtkWidget* Widget)
{
    GdkRGBA Colour;
    GtkStyleContext* Context = gtk_widget_get_style_context(Widget);
    gtk_style_context_get_color(Context, gtk_style_context_get_state(Context), &Colour);
    return ToHex(Colour);
}

// gtk_style_context_get hands back a newly allocated GdkRGBA, which must be freed with
// gdk_rgba_free. The text is taken from it before that.
std::string BackgroundOf(GtkWidget* Widget)
{
    GdkRGBA* Colour = nullptr;
    GtkStyleContext* Context = gtk_widget_get_style_context(Widget);
    gtk_style_context_get(Context, gtk_style_context_get_state(Context), "background-color", &Colour, nullptr);
    const std::string Text = ToHex(*Colour);
    gdk_rgba_free(Colour);
    return Text;
}

// Unlike a suite-wide setup, gtk_init_check runs before every test of this fixture.
class TGtkStylePlatformTest : public testing::Test {
protected:
    // Fails rather than skips without a display: the test is meant to run.
    void SetUp() override { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
};

// Only the window marked with NativeStyleClass, and the widgets inside it, are expected to take
// palette colours. The menu lives outside that window and must keep its theme colour.
TEST_F(TGtkStylePlatformTest, ColoursOurWindowsButNotMenus)
{
    const TThemePalette& Palette = *Tarnwick::Shared::FindThemePalette("Ruby Graphite");
    GtkWidget* Window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_style_context_add_class(gtk_widget_get_style_context(Window), NativeStyleClass);
    GtkWidget* Box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* Label = gtk_label_new("text");
    GtkWidget* Entry = gtk_entry_new();
    GtkWidget* Button = gtk_button_new_with_label("OK");
    gtk_container_add(GTK_CONTAINER(Box), Label);
    gtk_container_add(GTK_CONTAINER(Box), Entry);
    gtk_container_add(GTK_CONTAINER(Box), Button);
    gtk_container_add(GTK_CONTAINER(Window), Box);
    GtkWidget* Menu = gtk_menu_new();
    GtkWidget* MenuItem = gtk_menu_item_new_with_label("item");
    gtk_menu_shell_append(GTK_MENU_SHELL(Menu), MenuItem);
    GtkWidget* MenuLabel = gtk_bin_get_child(GTK_BIN(MenuItem));
    // The menu label's colour is captured before any platform exists, so the later check shows
    // that applying a palette left it alone.
    const std::string MenuLabelBefore = ForegroundOf(MenuLabel);

    {
        // The platform lives only in this block, so it is destroyed before the widgets are.
        TGtkStylePlatform Platform;
        Platform.ApplyPalette(&Palette);
        EXPECT_EQ(BackgroundOf(Window), Palette.WindowBackground);
        EXPECT_EQ(ForegroundOf(Label), Palette.WindowText);
        EXPECT_EQ(BackgroundOf(Entry), Palette.Base);
        EXPECT_EQ(ForegroundOf(Entry), Palette.BaseText);
        EXPECT_EQ(BackgroundOf(Button), Palette.ButtonBackground);
        EXPECT_EQ(ForegroundOf(gtk_bin_get_child(GTK_BIN(Button))), Palette.ButtonText);
        EXPECT_EQ(ForegroundOf(MenuLabel), MenuLabelBefore);

        // A null palette is expected to withdraw the colours. The checks only show that the values
        // differ from the palette, not what they return to.
        Platform.ApplyPalette(nullptr);
        EXPECT_NE(BackgroundOf(Window), Palette.WindowBackground);
        EXPECT_NE(ForegroundOf(Label), Palette.WindowText);
    }

    // Both are top-level widgets, so they are destroyed explicitly. Destroying the window also
    // takes its box and the children inside it.
    gtk_widget_destroy(Menu);
    gtk_widget_destroy(Window);
}

// Switching themes while a window is open restyles it at once, without
// showing it again.
TEST_F(TGtkStylePlatformTest, ASecondThemeRestylesAnOpenWindowAtOnce)
{
    GtkWidget* Window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_style_context_add_class(gtk_widget_get_style_context(Window), NativeStyleClass);
    GtkWidget* Label = gtk_label_new("text");
    gtk_container_add(GTK_CONTAINER(Window), Label);
    // The window is shown before any palette is applied, so every ApplyPalette must restyle
    // widgets that are already on screen. Each is read back immediately, with no further show.
    gtk_widget_show_all(Window);
    {
        TGtkStylePlatform Platform;
        // Three palettes are applied in a row, each checked right after, so a later palette must
        // replace the earlier one rather than leave the first in force.
        for (const char* Name : {"Carbon", "Windows10 Blue", "Tablet Dark"}) {
            const TThemePalette& Palette = *Tarnwick::Shared::FindThemePalette(Name);
            Platform.ApplyPalette(&Palette);
            EXPECT_EQ(BackgroundOf(Window), Palette.WindowBackground) << Name;
            EXPECT_EQ(ForegroundOf(Label), Palette.WindowText) << Name;
        }
    }
    gtk_widget_destroy(Window);
}

} // namespace
