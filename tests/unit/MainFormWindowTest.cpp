/*
 * Tests the main window's setup, its close handshake and its page-liveness probe without a
 * display. TFakeWindow stands in for the platform window and appends one text line per setter
 * call. SetUpMainWindow is then run on settings parsed from an INI "[App]" section, and the exact
 * call sequence and the returned full-screen flag are compared. TCloseHandshake is driven through
 * a table of bridge/agreement cases. TPageLiveness is stepped through scripted close requests,
 * returned scripts and forgets at fixed offsets from a fixed time point, counting the probes it
 * sends.
 */
#include "runtime/MainFormWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace Tarnwick;
using Platform::TBorderStyle;

namespace {

// A window that records what it was asked to do (the toolkit's windows need
// a display; the main window's logic does not).
class TFakeWindow final : public Platform::IFormWindow {
public:
    // Every setter call, in order; tests compare the whole vector, so both order and count matter.
    std::vector<std::string> Calls;
    // The work area reported to the setup code; a requested size larger than this is expected to
    // shrink to it.
    Platform::TRect Area{0, 0, 1920, 1080};

    void SetCaption(const std::string& caption) override { Calls.push_back("Caption " + caption); }
    std::string Caption() const override { return ""; }
    void SetBorderStyle(TBorderStyle style) override
    {
        Calls.push_back("BorderStyle " + std::to_string(static_cast<int>(style)));
    }
    TBorderStyle BorderStyle() const override { return TBorderStyle::bsSizeable; }
    Platform::TWindowState WindowState() const override { return Platform::TWindowState::wsNormal; }
    void SetWindowState(Platform::TWindowState state) override
    {
        Calls.push_back("State " + std::to_string(static_cast<int>(state)));
    }
    // std::to_string of a bool gives "1" or "0", so this records "KeepAbove 1" or "KeepAbove 0".
    void SetKeepAbove(bool value) override { Calls.push_back("KeepAbove " + std::to_string(value)); }
    bool KeepAbove() const override { return false; }
    Platform::TRect Bounds() const override { return {}; }
    void SetBounds(const Platform::TRect&) override { Calls.push_back("Bounds"); }
    void SetDefaultSize(int width, int height) override
    {
        Calls.push_back("Size " + std::to_string(width) + "x" + std::to_string(height));
    }
    void SetSizeLimits(const Platform::TSizeLimits& l) override
    {
        Calls.push_back("Limits " + std::to_string(l.MinWidth) + "x" + std::to_string(l.MinHeight) + " " +
                        std::to_string(l.MaxWidth) + "x" + std::to_string(l.MaxHeight));
    }
    void SetCentered(bool value) override { Calls.push_back("Centered " + std::to_string(value)); }
    Platform::TRect WorkArea() const override { return Area; }
    void SetContent(void*) override { Calls.push_back("Content"); }
    void SetMenuBar(void*) override { Calls.push_back("MenuBar"); }
    void Show() override { Calls.push_back("Show"); }
    void Hide() override { Calls.push_back("Hide"); }
    void Present() override { Calls.push_back("Present"); }
    void Close() override { Calls.push_back("Close"); }
};

struct TSetUpCase {
    const char* Ini;
    bool FullScreen;
    std::vector<std::string> Calls;
};

// Calls made for an empty [App] section: the caption, an 800x600 default size, zero limits and
// centring. Every other case starts with these four in this order.
const std::vector<std::string> Plain = {"Caption Notes", "Size 800x600", "Limits 0x0 0x0", "Centered 1"};

std::vector<std::string> PlainAnd(std::vector<std::string> more)
{
    std::vector<std::string> calls = Plain;
    calls.insert(calls.end(), more.begin(), more.end());
    return calls;
}

// A BorderStyle call appears only when the border differs from what an empty section gives: values
// 2, 6 and -1 produce none. WindowState=1 is sent as state 2. WindowStyle=1 forces border 0 and
// state 2 and returns true, while WindowStyle=2 keeps the given border and returns false.
const TSetUpCase SetUpCases[] = {
    {"", false, Plain},
    // Full screen: no border and maximized, whatever border and state say.
    {"WindowStyle=1\nWindowBorder=3\nWindowState=1\nWindowOrder=1", true,
     PlainAnd({"BorderStyle 0", "State 2", "KeepAbove 1"})},
    {"WindowStyle=2\nWindowBorder=3\nWindowState=1", false, PlainAnd({"BorderStyle 3", "State 2"})},
    {"WindowBorder=0", false, PlainAnd({"BorderStyle 0"})},
    {"WindowBorder=1", false, PlainAnd({"BorderStyle 1"})},
    {"WindowBorder=2", false, Plain},
    {"WindowBorder=4", false, PlainAnd({"BorderStyle 4"})},
    {"WindowBorder=5", false, PlainAnd({"BorderStyle 5"})},
    // Out of range: sizeable.
    {"WindowBorder=6", false, Plain},
    {"WindowBorder=-1", false, Plain},
    // Only 1 maximizes; only 1 keeps the window on top.
    {"WindowState=2", false, Plain},
    {"WindowOrder=2", false, Plain},
    {"WindowOrder=1", false, PlainAnd({"KeepAbove 1"})},
    // Any position but 0 leaves placement to the window manager.
    {"WindowPosition=3", false, {"Caption Notes", "Size 800x600", "Limits 0x0 0x0", "Centered 0"}},
    // Sizes fit the work area; limits pass through, a largest size never
    // below the smallest.
    {"Width=1000\nHeight=700\nMinWidth=300\nMinHeight=200\nMaxWidth=1200\nMaxHeight=900", false,
     {"Caption Notes", "Size 1000x700", "Limits 300x200 1200x900", "Centered 1"}},
    {"Width=5000\nHeight=4000", false, {"Caption Notes", "Size 1920x1080", "Limits 0x0 0x0", "Centered 1"}},
};

class MainWindowSetUp : public testing::TestWithParam<TSetUpCase> {};

TEST_P(MainWindowSetUp, AsksTheWindowForWhatTheSettingsSay)
{
    const TSetUpCase& c = GetParam();
    Shared::TMemIniFile ini;
    ini.SetText(std::string("[App]\n") + c.Ini);
    TFakeWindow window;
    // The returned flag is the full-screen verdict; the recorded calls are checked separately.
    const bool fullScreen = Runtime::SetUpMainWindow(window, Shared::TAppSettings::Read(ini), "Notes");
    EXPECT_EQ(fullScreen, c.FullScreen) << c.Ini;
    EXPECT_EQ(window.Calls, c.Calls) << c.Ini;
}

INSTANTIATE_TEST_SUITE_P(Settings, MainWindowSetUp, testing::ValuesIn(SetUpCases));

struct THandshakeCase {
    bool HasBridge;
    bool PageAgreed;
    bool MayClose;
    bool PageAsked;
};

// Without a bridge the window may close and the page is never asked. With a bridge the page is
// asked every time, but closing is allowed only if Allow() was called first.
constexpr THandshakeCase HandshakeCases[] = {
    {false, false, true, false}, // a web page or the error page cannot answer
    {false, true, true, false},
    {true, false, false, true}, // the page is asked and decides
    {true, true, true, true},   // the page called close: the window goes
};

class CloseHandshake : public testing::TestWithParam<THandshakeCase> {};

TEST_P(CloseHandshake, ClosesWhenThePageAgreedOrCannotAnswer)
{
    const THandshakeCase& c = GetParam();
    Runtime::TCloseHandshake handshake;
    if (c.PageAgreed)
        handshake.Allow();
    bool asked = false;
    // The callback stands in for asking the page; it only records that it was called.
    EXPECT_EQ(handshake.CloseQuery(c.HasBridge, [&] { asked = true; }), c.MayClose);
    EXPECT_EQ(asked, c.PageAsked);
}

INSTANTIATE_TEST_SUITE_P(Cases, CloseHandshake, testing::ValuesIn(HandshakeCases));

// The page's side of the liveness probe: the scripts the window sent that
// come back.
enum class TPageStep { Close, ScriptBack, Forget };

struct TLivenessStep {
    TPageStep Step;
    int AtSeconds = 0;         // for Close: seconds since the first request
    bool Unresponsive = false; // for Close: the verdict
    int ProbesSent = 0;        // probes sent so far, after the step
};

struct TLivenessCase {
    const char* Name;
    std::vector<TLivenessStep> Steps;
};

using enum TPageStep;

// The probe is sent on the first close request and the verdict turns true once 3 seconds pass
// without a script coming back: false at 2, true at 3. After a script returns, the next request
// sends a new probe and the 3 seconds count from it: a probe at 20 is judged true at 23. Forget()
// likewise restarts the count: a probe at 5 is judged true at 8.
const TLivenessCase LivenessCases[] = {
    {"a silent page is judged at the first request past the grace",
     {{Close, 0, false, 1}, {Close, 2, false, 1}, {Close, 3, true, 1}, {Close, 60, true, 1}}},
    {"a script back clears the probe and the next request sends another",
     {{Close, 0, false, 1},
      {ScriptBack, 0, false, 1},
      {Close, 10, false, 2},
      {Close, 12, false, 2},
      {ScriptBack, 0, false, 2},
      {Close, 20, false, 3},
      {Close, 23, true, 3}}},
    {"after the user chose to wait the page is probed afresh",
     {{Close, 0, false, 1},
      {Close, 4, true, 1},
      {Forget, 0, false, 1},
      {Close, 5, false, 2},
      {Close, 7, false, 2},
      {Close, 8, true, 2}}},
};

class PageLiveness : public testing::TestWithParam<TLivenessCase> {};

TEST_P(PageLiveness, CloseRequestsJudgeThePageByTheScriptsThatComeBack)
{
    Runtime::TPageLiveness liveness;
    int probes = 0;
    // A default-built time point plus whole-second offsets, so the verdicts depend only on the
    // table and not on real time.
    const Runtime::TPageLiveness::TClock::time_point start{};
    for (std::size_t index = 0; const TLivenessStep& step : GetParam().Steps) {
        const std::string where = std::string(GetParam().Name) + ", step " + std::to_string(index++);
        switch (step.Step) {
        case Close:
            // The callback is how the liveness object sends a probe; counting its calls gives the
            // number of probes sent so far.
            EXPECT_EQ(liveness.Unresponsive(start + std::chrono::seconds(step.AtSeconds), [&] { ++probes; }),
                      step.Unresponsive)
                << where;
            break;
        case ScriptBack:
            liveness.ScriptFinished();
            break;
        case Forget:
            liveness.Forget();
            break;
        }
        // Checked after every step, so a step that sends an unexpected probe fails at that step.
        EXPECT_EQ(probes, step.ProbesSent) << where;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PageLiveness, testing::ValuesIn(LivenessCases));

} // namespace
