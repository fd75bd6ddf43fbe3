// TSysUtils' key strokes and desktop icons on a real X server (the test runs
// on a virtual display, see tests/CMakeLists.txt) with real GTK widgets.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/gtk/DesktopDrawing_gtk.h"
#include "shared/system/SysUtils.h"
#include "unit/TestSupport.h"

using namespace Tarnwick::Shared;
using namespace Tarnwick::Test;
namespace fs = std::filesystem;

namespace {

// Runs the main loop until Condition holds or a generous time has passed.
bool WaitFor(const std::function<bool()>& Condition)
{
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Condition()) {
        if (std::chrono::steady_clock::now() > Deadline)
            return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(10000);
    }
    return true;
}

class SysUtilsDisplayTest : public testing::Test {
protected:
    // Fails rather than skips without a display: the test is meant to run.
    void SetUp() override { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
};

std::string EntryText(GtkWidget* Entry)
{
    return gtk_entry_get_text(GTK_ENTRY(Entry));
}

// The key events a widget received, "+a" for a press of "a", "-a" for its release.
gboolean RecordKey(GtkWidget*, GdkEventKey* Event, gpointer Data)
{
    const char* Name = gdk_keyval_name(Event->keyval);
    static_cast<std::vector<std::string>*>(Data)->push_back((Event->type == GDK_KEY_PRESS ? "+" : "-") +
                                                            std::string(Name ? Name : "?"));
    return FALSE;
}

TEST_F(SysUtilsDisplayTest, KeyStrokesReachTheFocusedEntry)
{
    GtkWidget* Window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* Entry = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(Window), Entry);
    std::vector<std::string> Keys;
    g_signal_connect(Entry, "key-press-event", G_CALLBACK(RecordKey), &Keys);
    g_signal_connect(Entry, "key-release-event", G_CALLBACK(RecordKey), &Keys);
    gtk_widget_show_all(Window);
    gtk_widget_grab_focus(Entry);
    ASSERT_TRUE(WaitFor([&] { return gtk_widget_get_mapped(Window); }));
    // No window manager here: the window asks for the input focus itself.
    gdk_window_focus(gtk_widget_get_window(Window), GDK_CURRENT_TIME);
    ASSERT_TRUE(WaitFor([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(Window)); })) << "window focused";

    const auto KeysAre = [&](const std::vector<std::string>& Expected) {
        return WaitFor([&] { return Keys.size() >= Expected.size(); }) && Keys == Expected;
    };
    ASSERT_TRUE(TSysUtils::PressKey(0x41));
    ASSERT_TRUE(KeysAre({"+a", "-a"})) << testing::PrintToString(Keys);
    EXPECT_EQ(EntryText(Entry), "a");
    ASSERT_TRUE(TSysUtils::PressKey(0x08));
    ASSERT_TRUE(KeysAre({"+a", "-a", "+BackSpace", "-BackSpace"})) << testing::PrintToString(Keys);
    EXPECT_EQ(EntryText(Entry), "");

    // Codes without a key send nothing: the next key stroke is all there is.
    for (const std::uint16_t Unmapped : std::initializer_list<std::uint16_t>{0x00, 0x07, 0x5E, 0xFF, 0x1234})
        EXPECT_FALSE(TSysUtils::PressKey(Unmapped)) << Unmapped;
    ASSERT_TRUE(TSysUtils::PressKey(0x5A));
    ASSERT_TRUE(KeysAre({"+a", "-a", "+BackSpace", "-BackSpace", "+z", "-z"})) << testing::PrintToString(Keys);
    EXPECT_EQ(EntryText(Entry), "z");
    gtk_widget_destroy(Window);
}

TEST(VirtualKeyTable, RunsMapTheirEndsAndNothingBesideThem)
{
    struct TCase {
        std::uint16_t Code;
        unsigned long Keysym;
    };
    const TCase Cases[] = {
        {0x08, XK_BackSpace}, {0x09, XK_Tab},      {0x0A, 0},         {0x2F, XK_Help},   {0x30, XK_0},
        {0x39, XK_9},         {0x3A, 0},           {0x40, 0},         {0x41, XK_a},      {0x5A, XK_z},
        {0x5B, XK_Super_L},   {0x60, XK_KP_0},     {0x69, XK_KP_9},   {0x70, XK_F1},     {0x87, XK_F24},
        {0x88, 0},            {0xAD, XF86XK_AudioMute}, {0xDE, XK_apostrophe}, {0xFF, 0},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(Tarnwick::Platform::KeysymOfVirtualKey(Case.Code), Case.Keysym) << std::hex << Case.Code;
}

// Files that are no icons show the icon the desktop shows for their type.
TEST_F(SysUtilsDisplayTest, OtherFilesGiveTheirTypesThemeIcon)
{
    TTempDir Dir;
    WriteFileBytes(Dir / "notes.txt", ToBytes("plain text\n"));
    fs::create_directory(Dir / "folder");
    TBitmap Text, Folder;
    ASSERT_TRUE(TSysUtils::ExtractExeIcon((Dir / "notes.txt").string(), Text));
    ASSERT_TRUE(TSysUtils::ExtractExeIcon((Dir / "folder").string(), Folder));
    for (const TBitmap* Icon : {&Text, &Folder}) {
        EXPECT_EQ(Icon->Width, 32);
        EXPECT_EQ(Icon->Height, 32);
        int Opaque = 0;
        for (std::size_t At = 3; At < Icon->Pixels.size(); At += 4)
            Opaque += Icon->Pixels[At] == 255;
        EXPECT_GT(Opaque, 100) << "something is drawn";
    }
    EXPECT_NE(Text.Pixels, Folder.Pixels) << "each type its own icon";
    EXPECT_FALSE(TSysUtils::ExtractExeIcon((Dir / "missing.txt").string(), Text));
}

// On the screen the resolution is the display's: 96 pixels per inch here.
TEST_F(SysUtilsDisplayTest, TextIsMeasuredAtTheScreensResolution)
{
    const double Expected = 10 * 0.602 * 36 * 96 / 72;
    EXPECT_NEAR(TSysUtils::TrueFontWidth({"DejaVu Sans Mono", 36}, "MMMMMMMMMM"), Expected, 0.02 * Expected);
}

} // namespace
