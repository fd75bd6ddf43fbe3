// The app.*, window.* and themes.* calls through the real dispatcher. The
// main window is a recording stand-in here (the toolkit's window needs a
// display); the end-to-end tests check the real window through X.
#include "shared/bridge/BridgeHandlers.h"
#include "shared/bridge/BrowserExternalModule.h"
#include "shared/payload/ZipReader.h"
#include "shared/settings/AppSettings.h"
#include "shared/system/StylesUtils.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>
#include "unit/BridgeTestSupport.h"
#ifdef _WIN32
#include "unit/Win32TestSupport.h"
#endif

namespace {

using Tarnwick::Shared::IBridgeWindow;
using Tarnwick::Shared::TAppSettings;
using Tarnwick::Shared::TBridgeApp;
using Tarnwick::Shared::TBridgeWindowBorder;
using Tarnwick::Shared::TBridgeWindowRect;
using Tarnwick::Shared::TBridgeWindowState;
using Tarnwick::Shared::TBrowserExternalModule;
using Tarnwick::Shared::TStylesUtils;
using Tarnwick::Shared::TZipReader;
using Tarnwick::Shared::Bridge::BridgeBorderOf;
using Tarnwick::Shared::Bridge::ZoomText;

using TLog = std::vector<std::string>;

// A window that keeps what it is told and logs every change.
class TRecordingWindow : public IBridgeWindow {
public:
    // Models fullscreen as a borderless maximized window, so later border and state reads through
    // the dispatcher see those values; the log line is what the tests compare.
    void EnterFullscreen() override
    {
        Log.push_back("enter fullscreen");
        FBorder = TBridgeWindowBorder::None;
        FState = TBridgeWindowState::Maximized;
    }
    // Takes the border the dispatcher chooses and returns to the normal state; the logged number
    // is the border's enum value, which the tests match against the configured setting.
    void ExitFullscreen(TBridgeWindowBorder Border) override
    {
        Log.push_back("exit fullscreen to border " + std::to_string(static_cast<int>(Border)));
        FBorder = Border;
        FState = TBridgeWindowState::Normal;
    }
    // Fixed arguments that hold a slash, a quote, a blank and a backslash, so the getArgs reply
    // shows how each one is escaped: "/" as "\/", the quote as "\"", the backslash doubled.
    std::vector<std::string> Args() const override { return {"/apps/my \"app\"", "a b", "\\"}; }
    void Navigate(const std::string& Url) override { Log.push_back("navigate " + Url); }
    bool StaysOnTop() const override { return FOnTop; }
    // Logs "ontop" or "ordinary", which are the words the style test expects for each setStyle
    // call, including calls that leave the value unchanged.
    void SetStaysOnTop(bool Value) override
    {
        Log.push_back(Value ? "ontop" : "ordinary");
        FOnTop = Value;
    }
    TBridgeWindowState State() const override { return FState; }
    // Logs the enum number: the state tests expect normal as 0, minimized as 1 and maximized as 2.
    void SetState(TBridgeWindowState Value) override
    {
        Log.push_back("state " + std::to_string(static_cast<int>(Value)));
        FState = Value;
    }
    // Show, Hide and BringToFront change nothing and only log, so the tray test can check which of
    // them setState called and in what order.
    void Show() override { Log.push_back("show"); }
    void Hide() override { Log.push_back("hide"); }
    void BringToFront() override { Log.push_back("front"); }
    std::string Title() const override { return FTitle; }
    void SetTitle(const std::string& Value) override
    {
        Log.push_back("title " + Value);
        FTitle = Value;
    }
    double Zoom() const override { return FZoom; }
    // Always formats with "." so the log does not depend on the user's locale, which the Windows
    // zoom test changes.
    void SetZoom(double Factor) override
    {
        Log.push_back("zoom " + ZoomText(Factor, "."));
        FZoom = Factor;
    }
    TBridgeWindowRect Bounds() const override { return FBounds; }
    // Logs in top, left, width, height order, the same order the setSize cases are written in.
    void SetBounds(const TBridgeWindowRect& Value) override
    {
        Log.push_back("bounds " + std::to_string(Value.Top) + " " + std::to_string(Value.Left) + " " +
                      std::to_string(Value.Width) + " " + std::to_string(Value.Height));
        FBounds = Value;
    }
    TBridgeWindowBorder Border() const override { return FBorder; }
    // Logs the enum number, so "dialog" shows as "border 3" and the names list in the border test
    // follows enum order.
    void SetBorder(TBridgeWindowBorder Value) override
    {
        Log.push_back("border " + std::to_string(static_cast<int>(Value)));
        FBorder = Value;
    }

    // Members are public so tests can set starting values such as FZoom and FBounds directly and
    // read the log.
    TLog Log;
    bool FOnTop = false;
    TBridgeWindowState FState = TBridgeWindowState::Normal;
    TBridgeWindowBorder FBorder = TBridgeWindowBorder::Sizeable;
    std::string FTitle = "App";
    double FZoom = 1.0;
    // Top 50, left 60, width 800, height 600; the setSize cases assume this starting rectangle and
    // reset to it before each call.
    TBridgeWindowRect FBounds{50, 60, 800, 600};
};

class BridgeWindowTest : public testing::Test {
protected:
    // Every service is attached before any call: the recorder collects replies, an attached
    // archive lets runtime-only calls run (see the test that passes nullptr), and the recording
    // window receives every window call.
    BridgeWindowTest()
    {
        Module.Attach(Host);
        Module.SetAppFiles(&Archive);
        Module.SetSettings(&Settings);
        Module.Services().Set<IBridgeWindow>(&Window);
        // The active theme is process-wide, so it is reset both here and in the destructor to keep
        // setTheme in one test from changing what another test reads.
        TStylesUtils::TrySetStyle("Windows", false);
    }
    ~BridgeWindowTest() override { TStylesUtils::TrySetStyle("Windows", false); }

    // Sends one call and gives its reply's result, or nothing without reply.
    std::optional<std::string> Call(int Id, const std::string& Data = "{}")
    {
        // A call that posts nothing leaves the count unchanged, which is how calls without replies
        // give std::nullopt.
        const std::size_t Before = Host.Replies.size();
        Module.WebMessageReceived(
            R"({"id": )" + std::to_string(Id) + R"(, "uuid": "u", "data": )" + Data + "}");
        if (Host.Replies.size() == Before)
            return std::nullopt;
        EXPECT_EQ(Host.Replies.size(), Before + 1);
        const std::string& Reply = Host.Replies.back();
        const std::string Success = R"({"uuid": "u", "success": true, "result": )";
        const std::string Failure = R"({"uuid": "u", "success": false, "result": )";
        const bool Succeeded = Reply.starts_with(Success);
        EXPECT_TRUE(Succeeded || Reply.starts_with(Failure)) << Reply;
        // The failure prefix is one character longer ("false" against "true"), so the offset grows
        // by one; the trailing "}" is then cut, leaving only the result's JSON text, e.g. "true"
        // or "failure \"Missing url\"".
        const std::string Result = Reply.substr(Success.size() + (Succeeded ? 0 : 1));
        return (Succeeded ? "" : "failure ") + Result.substr(0, Result.size() - 1);
    }

    Tarnwick::Test::TReplyRecorder Host;
    TZipReader Archive; // attached, holding nothing
    TAppSettings Settings;
    TRecordingWindow Window;
    // Declared last, so it is built after everything it points to and destroyed before any of
    // them.
    TBrowserExternalModule Module;
};

// Function numbers sent as "id"; the app calls are in the 50000s, the window calls in the 60000s
// and the theme calls in the 80000s.
constexpr int EnterFullscreen = 50003, ExitFullscreen = 50004, GetArgs = 50005, Navigate = 50006;
constexpr int GetStyle = 60001, SetStyle = 60002, GetState = 60003, SetState = 60004, GetTitle = 60005,
              SetTitle = 60006, GetZoom = 60007, SetZoom = 60008, GetSize = 60009, SetSize = 60010,
              GetBorder = 60011, SetBorder = 60012;
constexpr int GetTheme = 80001, GetThemes = 80002, SetTheme = 80003;

// ---- app ---------------------------------------------------------------------

TEST_F(BridgeWindowTest, FullScreenIsEnteredOnceAndLeftForTheConfiguredBorderWithoutReplies)
{
    // The configured border is 4 while setBorder makes the window a dialog (3); leaving fullscreen
    // must use 4, not the current border. The repeated enter and exit log only once, and only the
    // two 50002 calls reply.
    Settings.WindowBorder = 4;
    EXPECT_EQ(Call(SetBorder, R"({"border": "dialog"})"), std::nullopt);
    EXPECT_EQ(Call(EnterFullscreen), std::nullopt);
    EXPECT_EQ(Call(EnterFullscreen), std::nullopt);
    EXPECT_EQ(Call(50002), "true");
    EXPECT_EQ(Call(ExitFullscreen), std::nullopt);
    EXPECT_EQ(Call(ExitFullscreen), std::nullopt);
    EXPECT_EQ(Call(50002), "false");
    EXPECT_EQ(Window.Log, (TLog{"border 3", "enter fullscreen", "exit fullscreen to border 4"}));
    EXPECT_TRUE(Host.Replies.size() == 2u);
}

TEST_F(BridgeWindowTest, LeavingAFullScreenSetAtStartUpUsesTheConfiguredBorder)
{
    // WindowBorder outside 0 to 5 is sizeable, as at start-up.
    const std::pair<std::int32_t, TBridgeWindowBorder> Cases[] = {
        {0, TBridgeWindowBorder::None},     {3, TBridgeWindowBorder::Dialog},   {5, TBridgeWindowBorder::SizeToolWindow},
        {6, TBridgeWindowBorder::Sizeable}, {-1, TBridgeWindowBorder::Sizeable}, {2, TBridgeWindowBorder::Sizeable}};
    for (const auto& [Number, Border] : Cases) {
        Settings.WindowBorder = Number;
        // Marks the module as already fullscreen, as when the app starts that way, so exit goes
        // straight to the configured border without a prior enter.
        Module.SetInFullscreen(true);
        Window.Log.clear();
        Call(ExitFullscreen);
        EXPECT_EQ(Window.Log, TLog{"exit fullscreen to border " + std::to_string(static_cast<int>(Border))}) << Number;
        EXPECT_EQ(BridgeBorderOf(Number), Border);
    }
}

TEST_F(BridgeWindowTest, ArgsAreJsonStringsWithoutBlanks)
{
    EXPECT_EQ(Call(GetArgs), R"(["\/apps\/my \"app\"","a b","\\"])");
}

TEST_F(BridgeWindowTest, NavigateNeedsAUrlAndPassesItUnchanged)
{
    // A missing, null or empty url all give the same failure, and the window is not told to
    // navigate.
    const char* const Missing[] = {"{}", R"({"url": null})", R"({"url": ""})"};
    for (const char* Data : Missing)
        EXPECT_EQ(Call(Navigate, Data), "failure \"Missing url\"") << Data;
    EXPECT_EQ(Call(Navigate, R"({"url": "file:///about.html?x=\"1\""})"), "true");
    EXPECT_EQ(Window.Log, TLog{"navigate file:///about.html?x=\"1\""});
}

// ---- window ------------------------------------------------------------------

struct TNamesCase {
    const char* Data;
    const char* Expected;  // the name read back
    const char* Logged;    // what the window was told; "" for nothing
};

TEST_F(BridgeWindowTest, StyleOnTopOnlyForTheExactName)
{
    // ontop is set between the other cases so each one has to switch the style back; "ONTOP" and a
    // missing style both count as normal.
    const TNamesCase Cases[] = {
        {R"({"style": "ontop"})", "\"ontop\"", "ontop"},
        {R"({"style": "normal"})", "\"normal\"", "ordinary"},
        {R"({"style": "ontop"})", "\"ontop\"", "ontop"},
        {R"({"style": "ONTOP"})", "\"normal\"", "ordinary"},
        {R"({"style": "ontop"})", "\"ontop\"", "ontop"},
        {"{}", "\"normal\"", "ordinary"},
    };
    for (const TNamesCase& Case : Cases) {
        Window.Log.clear();
        EXPECT_EQ(Call(SetStyle, Case.Data), "true");
        EXPECT_EQ(Window.Log, TLog{Case.Logged}) << Case.Data;
        EXPECT_EQ(Call(GetStyle), Case.Expected) << Case.Data;
    }
}

TEST_F(BridgeWindowTest, StateNamesMatchExactlyAndOthersChangeNothing)
{
    // Misspelt names leave the previous state (normal) in place and log nothing, while a missing
    // state counts as normal and is logged as state 0.
    const TNamesCase Cases[] = {
        {R"({"state": "maximized"})", "\"maximized\"", "state 2"},
        {R"({"state": "minimized"})", "\"minimized\"", "state 1"},
        {R"({"state": "normal"})", "\"normal\"", "state 0"},
        {R"({"state": "Maximized"})", "\"normal\"", ""},
        {R"({"state": "maximized "})", "\"normal\"", ""},
        {R"({"state": "maximized"})", "\"maximized\"", "state 2"},
        {"{}", "\"normal\"", "state 0"},
    };
    for (const TNamesCase& Case : Cases) {
        Window.Log.clear();
        EXPECT_EQ(Call(SetState, Case.Data), "true");
        // An empty Logged text stands for an empty log rather than one empty entry.
        EXPECT_EQ(Window.Log, *Case.Logged ? TLog{Case.Logged} : TLog{}) << Case.Data;
        EXPECT_EQ(Call(GetState), Case.Expected) << Case.Data;
    }
}

TEST_F(BridgeWindowTest, WithTheTrayIconShownMinimizedHidesAndTheOthersShowInFront)
{
    struct TTrayCase {
        const char* State;
        bool TrayShown;
        TLog Log;
    };
    const TTrayCase Cases[] = {
        {"minimized", true, {"state 1", "hide"}},
        {"normal", true, {"state 0", "show", "front"}},
        {"maximized", true, {"state 2", "show", "front"}},
        {"Minimized", true, {}},
        {"minimized", false, {"state 1"}},
        {"normal", false, {"state 0"}},
        {"maximized", false, {"state 2"}},
    };
    bool TrayShown = false;
    for (const TTrayCase& Case : Cases) {
        // TrayIconVisible captures TrayShown by reference, so assigning it before each case is
        // enough for the callback to answer that case's value.
        TBridgeApp& App = *Module.Services().Find<TBridgeApp>();
        App.TrayIconVisible = [&TrayShown] { return TrayShown; };
        TrayShown = Case.TrayShown;
        Window.Log.clear();
        EXPECT_EQ(Call(SetState, std::string(R"({"state": ")") + Case.State + "\"}"), "true");
        EXPECT_EQ(Window.Log, Case.Log) << Case.State << " tray " << Case.TrayShown;
    }
}

TEST_F(BridgeWindowTest, TitlesRoundTripAsJsonStrings)
{
    const std::pair<const char*, const char*> Cases[] = {
        {R"({"title": "say \"hi\" \\ \u00e4\u20ac"})", "\"say \\\"hi\\\" \\\\ \u00e4\\u20AC\""},
        {R"({"title": "line\nbreak\u0001"})", R"("line\nbreak\u0001")"},
        {"{}", "\"\""},
        {R"({"title": 12.50})", "\"12.50\""},
    };
    for (const auto& [Data, Expected] : Cases) {
        EXPECT_EQ(Call(SetTitle, Data), "true");
        EXPECT_EQ(Call(GetTitle), Expected) << Data;
    }
}

TEST_F(BridgeWindowTest, ZoomIsReadWithAPointOnlyAndResetOtherwise)
{
    struct TZoomCase {
        const char* Data;
        const char* Answer;
        const char* ZoomAfter;
    };
    const TZoomCase Cases[] = {
        {R"({"factor": 1.5})", "true", "1.5"},       {R"({"factor": "1,5"})", "false", "1"},
        {R"({"factor": "2.25"})", "true", "2.25"},   {"{}", "false", "1"},
        {R"({"factor": " +0.5 "})", "true", "0.5"},  {R"({"factor": "1,000.5"})", "false", "1"},
        {R"({"factor": "3"})", "true", "3"},         {R"({"factor": "abc"})", "false", "1"},
        {R"({"factor": "1e1"})", "true", "10"},      {R"({"factor": "inf"})", "false", "1"},
        {R"({"factor": "1.5x"})", "false", "1"},     {R"({"factor": true})", "false", "1"},
    };
    for (const TZoomCase& Case : Cases) {
        // Starting at 7 makes a rejected factor visible: the test expects it to reset the zoom to
        // 1 rather than leave 7.
        Window.FZoom = 7;
        EXPECT_EQ(Call(SetZoom, Case.Data), Case.Answer) << Case.Data;
        EXPECT_EQ(Call(GetZoom), std::string("\"") + Case.ZoomAfter + "\"") << Case.Data;
    }
}

#ifdef _WIN32
// getZoom writes the user's separator; setZoom still takes "." only.
TEST_F(BridgeWindowTest, ZoomIsAnsweredWithTheUsersDecimalSeparator)
{
    // Changes the user's decimal separator to a comma for this test's scope; the assert stops the
    // test if it could not be set.
    const Tarnwick::Test::TUserDecimalSeparator Comma(L",");
    ASSERT_TRUE(Comma.Set);
    EXPECT_EQ(Call(SetZoom, R"({"factor": "1.5"})"), "true");
    EXPECT_EQ(Call(GetZoom), "\"1,5\"");
    EXPECT_EQ(Call(SetZoom, R"({"factor": "1,25"})"), "false");
}
#endif

TEST(ZoomTextTest, ShortestFormWithTheLocalesSeparator)
{
    // Up to 15 significant digits in the shortest form, so 0.1 + 0.2 prints as 0.3 and 1/3 stops
    // after 15 threes; the last case uses a separator longer than one byte.
    const std::tuple<double, const char*, const char*> Cases[] = {
        {1.0, ".", "1"},          {1.25, ".", "1.25"},          {1.5, ",", "1,5"},
        {0.1 + 0.2, ".", "0.3"},  {1.0 / 3, ".", "0.333333333333333"}, {123456.5, ",", "123456,5"},
        {2.0 / 3, "\xd9\xab", "0\xd9\xab" "666666666666667"},
    };
    for (const auto& [Factor, Separator, Expected] : Cases)
        EXPECT_EQ(ZoomText(Factor, Separator), Expected) << Factor;
}

TEST_F(BridgeWindowTest, SizeIsTheExactFormat)
{
    // Negative coordinates must be written as plain signed integers in the fixed member order and
    // spacing.
    Window.FBounds = {-20, -1300, 640, 480};
    EXPECT_EQ(Call(GetSize), R"({"top": -20, "left": -1300, "width": 640, "height": 480})");
}

TEST_F(BridgeWindowTest, SetSizeTakesEachMembersLeadingIntegerAndKeepsTheOthers)
{
    struct TSizeCase {
        const char* Data;
        const char* Logged;
    };
    // The window starts at top 50, left 60, 800 x 600 in every case.
    const TSizeCase Cases[] = {
        {R"({"width": "800.7"})", "bounds 50 60 800 600"},
        {R"({"width": 1024.9})", "bounds 50 60 1024 600"},
        {R"({"top": "10", "left": -5, "width": "300", "height": "200"})", "bounds 10 -5 300 200"},
        {R"({"height": "  $1F4"})", "bounds 50 60 800 500"},
        {R"({"left": "0x20px"})", "bounds 50 32 800 600"},
        {R"({"left": "-0x10"})", "bounds 50 -16 800 600"},
        {R"({"width": "wide"})", "bounds 50 60 0 600"},
        {R"({"width": ""})", "bounds 50 60 0 600"},
        {R"({"width": "99999999999"})", "bounds 50 60 0 600"},
        // A sign before the number, in each form the reader takes.
        {R"({"width": "+900"})", "bounds 50 60 900 600"},
        {R"({"top": " +$10", "left": "+0x20"})", "bounds 16 32 800 600"},
        {R"({"top": "-12", "height": "+700.5"})", "bounds -12 60 800 700"},
        {R"({"width": "+-5", "height": "- 5"})", "bounds 50 60 0 0"},
        {R"({"top": null, "left": "12abc"})", "bounds 50 12 800 600"},
        {"{}", "bounds 50 60 800 600"},
    };
    // Each member is read on its own: a missing or null member keeps the current value, while text
    // with no leading integer ("wide", "", an overflowing number, "+-5") sets it to 0; "$1F4" is
    // hexadecimal 500 and "0x20px" keeps its leading 32.
    for (const TSizeCase& Case : Cases) {
        Window.FBounds = {50, 60, 800, 600};
        Window.Log.clear();
        EXPECT_EQ(Call(SetSize, Case.Data), "true");
        EXPECT_EQ(Window.Log, TLog{Case.Logged}) << Case.Data;
    }
}

// The whole-text integer reader of the bridge's arguments: blanks before,
// one sign, decimal or hexadecimal digits, nothing after.
TEST(BridgeStrToIntTest, ReadsOneOptionalSignBeforeEachNumberForm)
{
    // Rejects any text after the number, so "+800 " fails even though leading blanks are taken,
    // and accepts only values that fit in 32 bits.
    const std::pair<const char*, std::optional<std::int32_t>> Cases[] = {
        {"800", 800},
        {"+800", 800},
        {"-800", -800},
        {"  +800", 800},
        {"+0x20", 32},
        {"-0X20", -32},
        {"+$20", 32},
        {"-$20", -32},
        {"+2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"+2147483648", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"++1", std::nullopt},
        {"+ 1", std::nullopt},
        {"1+", std::nullopt},
        {"+800 ", std::nullopt},
    };
    for (const auto& [Text, Expected] : Cases)
        EXPECT_EQ(Tarnwick::Shared::BridgeStrToInt(Text), Expected) << '"' << Text << '"';
}

TEST_F(BridgeWindowTest, EveryBorderNameRoundTripsAndOthersChangeNothing)
{
    const char* const Names[] = {"none", "single", "sizeable", "dialog", "toolwindow", "sizetoolwindow"};
    // Names are in enum order, so index Number is also the logged enum value; setBorder never
    // replies, even on success.
    for (int Number = 0; Number < 6; ++Number) {
        Window.Log.clear();
        EXPECT_EQ(Call(SetBorder, std::string(R"({"border": ")") + Names[Number] + "\"}"), std::nullopt);
        EXPECT_EQ(Window.Log, TLog{"border " + std::to_string(Number)});
        EXPECT_EQ(Call(GetBorder), std::string("\"") + Names[Number] + "\"");
    }
    // Wrong case, a blank inside the name and a number are all ignored, so the border stays
    // sizetoolwindow from the loop above; setBorder with no data falls back to sizeable.
    for (const char* Data : {R"({"border": "Dialog"})", R"({"border": "tool window"})", R"({"border": 3})"}) {
        Window.Log.clear();
        EXPECT_EQ(Call(SetBorder, Data), std::nullopt);
        EXPECT_EQ(Window.Log, TLog{}) << Data;
        EXPECT_EQ(Call(GetBorder), "\"sizetoolwindow\"");
    }
    EXPECT_EQ(Call(SetBorder), std::nullopt);
    EXPECT_EQ(Call(GetBorder), "\"sizeable\"");
}

TEST_F(BridgeWindowTest, WithoutAnArchiveRuntimeOnlyCallsLeaveTheWindowAlone)
{
    Module.SetAppFiles(nullptr);
    // The data carries a member for every call at once, so no call is held back by a missing
    // argument; without an archive these ids get no reply and change neither the window nor the
    // theme.
    const int RuntimeOnly[] = {EnterFullscreen, ExitFullscreen, GetArgs, SetStyle, GetState, SetState, SetTitle,
                               GetSize, SetSize, GetBorder, SetBorder, GetTheme, GetThemes, SetTheme};
    for (int Id : RuntimeOnly) {
        EXPECT_EQ(Call(Id, R"({"style": "ontop", "state": "minimized", "title": "x", "width": "1",
                              "border": "none", "name": "Carbon"})"),
                  std::nullopt)
            << Id;
    }
    EXPECT_EQ(Window.Log, TLog{});
    // Still the theme the fixture set, so setTheme with "Carbon" had no effect.
    EXPECT_EQ(TStylesUtils::GetActiveTheme(), "Windows");
    // The others answer all the same.
    for (int Id : {Navigate, GetStyle, GetTitle, GetZoom, SetZoom})
        EXPECT_NE(Call(Id, R"({"url": "about:blank", "factor": "2"})"), std::nullopt) << Id;
}

// ---- themes --------------------------------------------------------------------

TEST_F(BridgeWindowTest, ThemesAreListedSortedWithoutRegardToCase)
{
    std::vector<std::string> Names;
    // Forty themes are expected; sorting them here without regard to case builds the list
    // getThemes must return.
    TStylesUtils::GetAvailables(Names, false);
    ASSERT_EQ(Names.size(), 40u);
    std::sort(Names.begin(), Names.end(), [](const std::string& Left, const std::string& Right) {
        return std::lexicographical_compare(Left.begin(), Left.end(), Right.begin(), Right.end(),
                                            [](char A, char B) { return std::tolower(A) < std::tolower(B); });
    });
    std::string Expected = "[";
    for (const std::string& Name : Names)
        Expected += (Expected.size() > 1 ? ",\"" : "\"") + Name + "\"";
    EXPECT_EQ(Call(GetThemes), Expected + "]");
    // "Windows" comes before "Windows10", both in the list.
    const std::string Listed = *Call(GetThemes);
    // A name that is a prefix of another sorts before it.
    EXPECT_LT(Listed.find("\"Windows\""), Listed.find("\"Windows10\""));
}

TEST_F(BridgeWindowTest, SetThemeAnswersWhetherTheExactNameIsActive)
{
    struct TThemeCase {
        const char* Data;
        const char* Answer;
        const char* Active;
    };
    // Lookup ignores case, so "windows10 dark" still activates "Windows10 Dark", but the answer is
    // true only when the active name equals the requested text exactly; unknown or missing names
    // leave the theme unchanged.
    const TThemeCase Cases[] = {
        {R"({"name": "Carbon"})", "true", "Carbon"},
        {R"({"name": "windows10 dark"})", "false", "Windows10 Dark"},
        {R"({"name": "No Such Theme"})", "false", "Windows10 Dark"},
        {"{}", "false", "Windows10 Dark"},
        {R"({"name": "Windows"})", "true", "Windows"},
        {R"({"name": "Tablet Dark"})", "true", "Tablet Dark"},
        {R"({"name": "WINDOWS"})", "false", "Windows"},
    };
    // Starts from "Windows", which the fixture's constructor set.
    EXPECT_EQ(Call(GetTheme), "\"Windows\"");
    for (const TThemeCase& Case : Cases) {
        EXPECT_EQ(Call(SetTheme, Case.Data), Case.Answer) << Case.Data;
        EXPECT_EQ(Call(GetTheme), std::string("\"") + Case.Active + "\"") << Case.Data;
    }
}

} // namespace
