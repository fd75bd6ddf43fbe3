// The web view control on WebView2, driven against the test engine
// (WebView2LoaderWin64.dll beside this program) on the UI thread's message
// loop: creation, failures, subscriptions and teardown, every owner event,
// resources, web messages, bounds, focus and keys, reference counts.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/ComHandler.h"
#include "platform/win32/EdgeEx_win32.h"
#include "shared/EdgeEx.h"
#include "win32/EngineTestSupport.h"
#include "win32/TestEngine.h"

namespace {

using namespace Tarnwick::Shared;
using Tarnwick::Test::ITestEngine;
using Tarnwick::Test::TCreationScript;
using namespace Tarnwick::Test;

// A byte source that makes its bytes as they are read, and notes the
// largest piece asked for at once.
class TPatternSource final : public TByteSource {
public:
    explicit TPatternSource(std::uint64_t size) : FSize(size) {}
    std::uint64_t Size() const override { return FSize; }
    std::size_t Read(std::uint8_t* target, std::size_t size) override
    {
        // Returns how many bytes it wrote, capped by what is left: with FSize 10 and FPosition 8,
        // a request for 4 bytes gives n = 2, and every later call gives 0.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, FSize - FPosition));
        for (std::size_t i = 0; i < n; ++i)
            target[i] = Byte(FPosition + i);
        FPosition += n;
        // The resource test reads LargestRead to check that the response body was pulled in pieces
        // rather than in one call of the full size.
        LargestRead = std::max(LargestRead, n);
        return n;
    }
    // Each byte depends only on its offset, so a test can check any body byte by byte without
    // keeping a copy: at offset 300 it gives (2100 + 1) & 0xFF = 53.
    static std::uint8_t Byte(std::uint64_t at) { return static_cast<std::uint8_t>((at * 7 + at / 251) & 0xFF); }
    std::size_t LargestRead = 0;

private:
    std::uint64_t FSize;
    std::uint64_t FPosition = 0;
};

// Claims 10 bytes, but every Read throws EReadError, so the resource test can check that a body
// read failure still yields an answered response with an empty body.
class TFailingSource final : public TByteSource {
public:
    std::uint64_t Size() const override { return 10; }
    std::size_t Read(std::uint8_t*, std::size_t) override { throw EReadError("the entry is damaged"); }
};

class EdgeBrowserWin32Test : public ::testing::Test {
protected:
    // Puts the test thread into a single-threaded COM apartment once for the whole suite; every
    // test then drives the browser and engine on this thread's message loop.
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

    void SetUp() override
    {
        // Compares the address of the reference that Engine() returns with null, and reports the
        // expected engine path when the test engine could not be loaded.
        ASSERT_NE(&Engine(), nullptr) << "no test engine at " << EnginePath();
        Engine().Reset(TCreationScript{});
        // The count of live COM objects of the web view layer taken before any browser exists; the
        // leak checks compare against this baseline.
        FBaseObjects = Tarnwick::WebView2::LiveComObjects();
        FHost = NewHostWindow();
        ASSERT_TRUE(FHost);
        // Exceptions raised inside engine callbacks are collected here instead of escaping; the
        // controller failure test waits for the first one to arrive.
        Tarnwick::WebView2::SetCallbackErrorHandler([this](std::exception_ptr error) { FErrors.push_back(error); });
    }

    void TearDown() override
    {
        // The browser is destroyed and its queued messages dispatched before the host window goes,
        // so teardown still has the parent window.
        FBrowser.reset();
        Drain();
        DestroyWindow(FHost);
        Tarnwick::WebView2::SetCallbackErrorHandler(nullptr);
        // gtest evaluates the streamed message only when the expectation fails, so front() is
        // reached only when the fault list is not empty.
        EXPECT_TRUE(Engine().Faults().empty()) << Engine().Faults().front();
    }

    TEngineOptions Options(const std::string& loader = EnginePath())
    {
        TEngineOptions options;
        options.UserDataFolder = "C:\\users\\test\\data\\Win64\\";
        // Tests pass a different loader here only to point at another file; the loader test builds
        // its own options.
        options.LoaderPath = loader;
        return options;
    }

    // A browser placed in the host window, created through the loop.
    void CreateBrowser()
    {
        // SetParent starts creation, which completes later on the message loop; the helper waits
        // for the owner's completion event and then for the engine to report its browser ready.
        FBrowser = std::make_unique<TEdgeBrowser>(Options());
        FBrowser->OnCreateWebViewCompleted = [this](TEdgeBrowser&, HRESULT_T r) {
            ++FCompletions;
            FResult = r;
        };
        FBrowser->SetParent(FHost);
        ASSERT_TRUE(RunUntil([this] { return FCompletions == 1; })) << "creation never completed";
        ASSERT_EQ(FResult, S_OK_T);
        ASSERT_TRUE(RunUntil([] { return Engine().BrowserReady(); }));
    }

    // Navigates to an app page and waits until it is loaded.
    void LoadAppPage(const std::string& uri = "file:///index.html")
    {
        bool loaded = false;
        // The handler captures a local by reference and is cleared before returning, so it cannot
        // fire against a dead variable on a later navigation.
        FBrowser->OnNavigationCompleted = [&loaded](TEdgeBrowser&, bool, std::int32_t) { loaded = true; };
        FBrowser->Navigate(uri);
        ASSERT_TRUE(RunUntil([&loaded] { return loaded; }));
        FBrowser->OnNavigationCompleted = nullptr;
    }

    // Baseline from SetUp for the leak checks at the end of the teardown and failure tests.
    std::size_t FBaseObjects = 0;
    HWND FHost = nullptr;
    std::unique_ptr<TEdgeBrowser> FBrowser;
    int FCompletions = 0;
    // Starts at 1, a value no test expects, so an untouched result cannot pass for a completed
    // one.
    HRESULT_T FResult = 1;
    std::vector<std::exception_ptr> FErrors;
};

TEST_F(EdgeBrowserWin32Test, CreationCompletesThroughTheLoopWithTheUserDataFolderAndSubscribesInOrder)
{
    FBrowser = std::make_unique<TEdgeBrowser>(Options());
    FBrowser->OnCreateWebViewCompleted = [this](TEdgeBrowser& sender, HRESULT_T r) {
        ++FCompletions;
        // Inside the owner's handler the web view already counts as created but no engine event is
        // subscribed yet, so subscribing happens only after the owner's handler returns.
        FResult = r;
        // Created, and nothing subscribed yet while the owner runs.
        EXPECT_TRUE(sender.WebViewCreated());
        EXPECT_TRUE(Engine().SubscribedEvents().empty());
    };
    FBrowser->SetParent(FHost);
    EXPECT_EQ(FBrowser->BrowserControlState(), TBrowserControlState::Creating);
    // SetParent returns before any completion, so the owner can still finish its set-up before the
    // event fires.
    EXPECT_EQ(FCompletions, 0) << "creation completes from the message loop, after the owner's set-up";
    ASSERT_TRUE(RunUntil([this] { return FCompletions == 1; }));
    EXPECT_EQ(FResult, S_OK_T);
    EXPECT_EQ(FBrowser->BrowserControlState(), TBrowserControlState::Created);
    EXPECT_EQ(Engine().UserDataFolder(), L"C:\\users\\test\\data\\Win64\\");
    // All 21 subscriptions must happen, in exactly this order, with nothing else starting with
    // "add_" in the call log.
    const std::vector<std::string> adds = CallsStartingWith("add_");
    const std::vector<std::string> expected = {
        "add_NavigationStarting", "add_NavigationCompleted", "add_SourceChanged", "add_HistoryChanged",
        "add_ContentLoading", "add_DocumentTitleChanged", "add_NewWindowRequested", "add_FrameNavigationStarting",
        "add_FrameNavigationCompleted", "add_WebResourceRequested", "add_ScriptDialogOpening",
        "add_PermissionRequested", "add_ProcessFailed", "add_WebMessageReceived",
        "add_ContainsFullScreenElementChanged", "add_WindowCloseRequested", "add_ZoomFactorChanged",
        "add_MoveFocusRequested", "add_AcceleratorKeyPressed", "add_GotFocus", "add_LostFocus"};
    EXPECT_EQ(adds, expected);
    // The controller is created against the window that hosts the control.
    EXPECT_TRUE(Contains(Engine().Calls(), "CreateCoreWebView2Controller window"));
}

TEST_F(EdgeBrowserWin32Test, TeardownRemovesEverySubscriptionClosesAndReleasesEveryReference)
{
    CreateBrowser();
    LoadAppPage();
    FBrowser->ExecuteScript("1+1");
    bool scriptDone = false;
    FBrowser->OnExecuteScript = [&](TEdgeBrowser&, HRESULT_T, const std::string&) { scriptDone = true; };
    ASSERT_TRUE(RunUntil([&] { return scriptDone; }));
    // Both counts must be above zero first, so that the zero checks after teardown prove that
    // something was released.
    ASSERT_GT(Engine().LiveEngineObjects(), 0);
    ASSERT_GT(Engine().HeldRuntimeObjects(), 0);
    // Clears the engine's call log, so that the expected list below holds only the calls made by
    // teardown.
    Engine().Reset(TCreationScript{});
    FBrowser.reset();
    Drain();
    // Removal order is not the reverse of the add order: "Close" follows all 21 removals, and any
    // extra call would break the equality.
    const std::vector<std::string> expected = {
        "remove_NavigationStarting", "remove_NavigationCompleted", "remove_SourceChanged",
        "remove_HistoryChanged", "remove_ContentLoading", "remove_DocumentTitleChanged",
        "remove_NewWindowRequested", "remove_FrameNavigationStarting", "remove_FrameNavigationCompleted",
        "remove_WebResourceRequested", "remove_ScriptDialogOpening", "remove_PermissionRequested",
        "remove_ProcessFailed", "remove_WebMessageReceived", "remove_WindowCloseRequested",
        "remove_ContainsFullScreenElementChanged", "remove_AcceleratorKeyPressed", "remove_GotFocus",
        "remove_LostFocus", "remove_MoveFocusRequested", "remove_ZoomFactorChanged", "Close"};
    EXPECT_EQ(Engine().Calls(), expected);
    EXPECT_TRUE(Engine().SubscribedEvents().empty());
    EXPECT_EQ(Engine().LiveEngineObjects(), 0) << "the runtime kept engine objects";
    EXPECT_EQ(Engine().HeldRuntimeObjects(), 0) << "the engine still holds handlers";
    // Handlers and response streams created by the layer must all be gone once teardown has run
    // and the loop is drained.
    EXPECT_EQ(Tarnwick::WebView2::LiveComObjects(), FBaseObjects) << "handlers or streams leaked";
}

// One row per creation step made to fail: the engine script, the code the owner should see, and
// the state the control should end in.
struct TCreationFailure {
    const char* Name;
    TCreationScript Script;
    HRESULT_T Expected;
    TBrowserControlState State;
};

TEST_F(EdgeBrowserWin32Test, EachCreationFailureIsReportedWithItsCodeAndState)
{
    const HRESULT bad = static_cast<HRESULT>(0x80070005);
    // The position of bad in the five-value script picks the step that fails; failures of the
    // first two steps leave the control in Creating, and the last three leave it in Failed.
    const TCreationFailure cases[] = {
        {"environment call", {bad, S_OK, S_OK, S_OK, S_OK}, bad, TBrowserControlState::Creating},
        {"environment completion", {S_OK, bad, S_OK, S_OK, S_OK}, bad, TBrowserControlState::Creating},
        {"controller completion", {S_OK, S_OK, bad, S_OK, S_OK}, bad, TBrowserControlState::Failed},
        {"browser getter", {S_OK, S_OK, S_OK, bad, S_OK}, bad, TBrowserControlState::Failed},
        {"settings getter", {S_OK, S_OK, S_OK, S_OK, bad}, bad, TBrowserControlState::Failed},
    };
    for (const TCreationFailure& c : cases) {
        SCOPED_TRACE(c.Name);
        Engine().Reset(c.Script);
        // A new browser on the stack for each case, destroyed at the end of the iteration, so one
        // case's state cannot leak into the next.
        TEdgeBrowser browser(Options());
        int completions = 0;
        HRESULT_T result = 0;
        browser.OnCreateWebViewCompleted = [&](TEdgeBrowser&, HRESULT_T r) {
            ++completions;
            result = r;
        };
        browser.SetParent(FHost);
        ASSERT_TRUE(RunUntil([&] { return completions == 1; }));
        // Extra dispatching after the first completion, so a second completion would be counted
        // and fail the check below.
        Drain();
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(result, c.Expected);
        EXPECT_EQ(browser.LastErrorCode(), c.Expected);
        EXPECT_EQ(browser.BrowserControlState(), c.State);
        EXPECT_FALSE(browser.WebViewCreated());
    }
    Drain();
    EXPECT_EQ(Engine().LiveEngineObjects(), 0);
    EXPECT_EQ(Tarnwick::WebView2::LiveComObjects(), FBaseObjects);
}

// The loader is bound once per process, so this runs in a process of its
// own (gtest starts this program anew for it).
void CreateWithoutLoaderAndExit()
{
    // Runs in a child process, so it sets up COM and its own host window instead of relying on the
    // fixture.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HWND host = NewHostWindow();
    TEngineOptions options;
    options.LoaderPath = ExeFolder() + "missing\\WebView2LoaderWin64.dll";
    TEdgeBrowser browser(options);
    int completions = 0;
    HRESULT_T result = 0;
    browser.OnCreateWebViewCompleted = [&](TEdgeBrowser&, HRESULT_T r) {
        ++completions;
        result = r;
    };
    // With the loader file missing, creation must still complete through the loop with E_FAIL_T;
    // exit code 11 means it never completed within the wait.
    browser.SetParent(host);
    if (!RunUntil([&] { return completions == 1; }))
        ExitProcess(11);
    // A second creation attempt after the failure must not raise another completion before the
    // drain ends, so completions stays 1.
    browser.CreateWebView();
    Drain();
    const bool ok = result == E_FAIL_T && completions == 1 && browser.LastErrorCode() == E_FAIL_T &&
                    browser.BrowserControlState() == TBrowserControlState::Creating && browser.BrowserVersionInfo().empty();
    // Exit code 0 means every check passed; 12 means at least one of them failed.
    ExitProcess(ok ? 0 : 12);
}

TEST(EdgeBrowserWin32WithoutLoader, CreationReportsFailureAndStaysCreating)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An empty pattern matches any stderr output, so only the exit code decides the result.
    EXPECT_EXIT(CreateWithoutLoaderAndExit(), ::testing::ExitedWithCode(0), "");
}

TEST_F(EdgeBrowserWin32Test, AControllerFailureWithoutAnOwnerHandlerRaisesEEdgeError)
{
    const HRESULT bad = static_cast<HRESULT>(0x8007000E);
    // Only the controller step fails; with no OnCreateWebViewCompleted assigned, the failure can
    // reach the owner only through the callback error handler installed in SetUp.
    Engine().Reset({S_OK, S_OK, bad, S_OK, S_OK});
    TEdgeBrowser browser(Options());
    browser.SetParent(FHost);
    ASSERT_TRUE(RunUntil([this] { return !FErrors.empty(); }));
    try {
        // If the collected exception is not an EEdgeError, it is not caught here and escapes the
        // test body, so the test fails.
        std::rethrow_exception(FErrors.front());
    } catch (const EEdgeError& e) {
        EXPECT_STREQ(e.what(), "Failed to create Edge browser control");
        EXPECT_EQ(e.ErrorCode, bad);
    }
    EXPECT_EQ(browser.BrowserControlState(), TBrowserControlState::Failed);
}

TEST_F(EdgeBrowserWin32Test, BeforeCreationSettingsRaiseAndNavigateRemembersTheUrl)
{
    TEdgeBrowser browser(Options());
    try {
        (void)browser.DevToolsEnabled();
        FAIL() << "no exception";
    } catch (const EEdgeError& e) {
        EXPECT_STREQ(e.what(), "WebView2 not instantiated");
        EXPECT_EQ(e.ErrorCode, E_FAIL_T);
    }
    // A URL made only of whitespace is not remembered; LastURL stays empty.
    browser.Navigate(" \t ");
    EXPECT_EQ(browser.LastURL(), "");
    browser.Navigate("file:///start.html");
    EXPECT_EQ(browser.LastURL(), "file:///start.html");
    // Before creation, ZoomFactor gives 0.0 and LocationURL gives an empty string rather than
    // throwing.
    EXPECT_EQ(browser.ZoomFactor(), 0.0);
    EXPECT_EQ(browser.LocationURL(), "");
}

TEST_F(EdgeBrowserWin32Test, TheRememberedUrlIsOpenedAfterTheOwnerAndANavigationStartedThereIsDelivered)
{
    FBrowser = std::make_unique<TEdgeBrowser>(Options());
    FBrowser->Navigate("file:///remembered.html");
    std::vector<std::string> order;
    FBrowser->OnCreateWebViewCompleted = [&](TEdgeBrowser& sender, HRESULT_T) {
        order.push_back("created");
        // A navigation the owner starts inside the completion handler reaches the engine before
        // the remembered URL, so both pages load and the owner's page completes first.
        sender.Navigate("file:///from-owner.html");
    };
    FBrowser->OnNavigationCompleted = [&](TEdgeBrowser& sender, bool ok, std::int32_t) {
        order.push_back("completed " + sender.LocationURL() + (ok ? " ok" : " failed"));
    };
    FBrowser->SetParent(FHost);
    ASSERT_TRUE(RunUntil([&] { return order.size() == 3; }));
    const std::vector<std::string> expected = {"created", "completed file:///from-owner.html ok",
                                               "completed file:///remembered.html ok"};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(CallsStartingWith("Navigate "),
              (std::vector<std::string>{"Navigate file:///from-owner.html", "Navigate file:///remembered.html"}));
}

TEST_F(EdgeBrowserWin32Test, SettingsGoToTheEngineAsTrueOrFalse)
{
    CreateBrowser();
    FBrowser->SetScriptEnabled(true);
    FBrowser->SetStatusBarEnabled(false);
    FBrowser->SetWebMessageEnabled(true);
    FBrowser->SetBuiltInErrorPageEnabled(true);
    FBrowser->SetZoomControlEnabled(false);
    FBrowser->SetDevToolsEnabled(true);
    FBrowser->SetDefaultContextMenusEnabled(false);
    FBrowser->SetDefaultScriptDialogsEnabled(true);
    const std::vector<std::string> expected = {
        "put_IsScriptEnabled 1",    "put_IsStatusBarEnabled 0",         "put_IsWebMessageEnabled 1",
        "put_IsBuiltInErrorPageEnabled 1", "put_IsZoomControlEnabled 0", "put_AreDevToolsEnabled 1",
        "put_AreDefaultContextMenusEnabled 0", "put_AreDefaultScriptDialogsEnabled 1"};
    // The eight settings use two prefixes; both lists are sorted, because the check is on the set
    // of values and not on the order of the calls.
    std::vector<std::string> settings = CallsStartingWith("put_Is");
    for (const std::string& call : CallsStartingWith("put_Are"))
        settings.push_back(call);
    std::vector<std::string> sortedExpected = expected;
    std::sort(settings.begin(), settings.end());
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(settings, sortedExpected);
    // The value written is read back through the engine.
    EXPECT_TRUE(FBrowser->DevToolsEnabled());
}

TEST_F(EdgeBrowserWin32Test, OwnerEventsCarryTheEnginesValuesAndStopWhenCleared)
{
    CreateBrowser();
    LoadAppPage();
    std::vector<std::string> seen;
    auto note = [&seen](std::string text) { seen.push_back(std::move(text)); };
    FBrowser->OnDocumentTitleChanged = [&](TEdgeBrowser&, const std::string& t) { note("title " + t); };
    FBrowser->OnWindowCloseRequested = [&](TEdgeBrowser&) { note("close"); };
    FBrowser->OnProcessFailed = [&](TEdgeBrowser&, std::int32_t k) { note("process " + std::to_string(k)); };
    FBrowser->OnContainsFullScreenElementChanged = [&](TEdgeBrowser&, bool v) { note("fullscreen " + std::to_string(v)); };
    FBrowser->OnZoomFactorChanged = [&](TEdgeBrowser&, double z) { note("zoom " + std::to_string(z)); };
    FBrowser->OnFrameNavigationStarting = [&](TEdgeBrowser&, TNavigationStartingEventArgs& a) { note("frame " + a.Uri); };
    FBrowser->OnFrameNavigationCompleted = [&](TEdgeBrowser&, bool ok, std::int32_t) { note("frame done " + std::to_string(ok)); };
    FBrowser->OnScriptDialogOpening = [&](TEdgeBrowser&, TScriptDialogOpeningEventArgs& a) { note("dialog " + a.Message); };
    FBrowser->OnEnter = [&](TEdgeBrowser&) { note("enter"); };
    FBrowser->OnExit = [&](TEdgeBrowser&) { note("exit"); };
    // Each engine call raises its event at once, without running the loop, so the order in seen is
    // the order of these calls; the title checks that non-ASCII text passes through unchanged.
    Engine().ChangeTitle("Report – März");
    Engine().RequestWindowClose();
    Engine().FailProcess(1);
    Engine().ChangeFullScreen(true);
    Engine().ChangeZoom(1.5);
    Engine().NavigateFrame("file:///frame.html");
    Engine().OpenScriptDialog("Sure?");
    Engine().TakeFocus();
    Engine().LoseFocus();
    // std::to_string prints true as 1 and 1.5 as 1.500000; NavigateFrame yields both the frame's
    // starting and completed events.
    const std::vector<std::string> expected = {
        "title Report – März", "close", "process 1", "fullscreen 1", "zoom 1.500000",
        "frame file:///frame.html", "frame done 1", "dialog Sure?", "enter", "exit"};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(FBrowser->ContainsFullScreenElement());
    // Focus that the page took by itself raises OnEnter but causes no MoveFocus call back into the
    // page.
    EXPECT_TRUE(CallsStartingWith("MoveFocus").empty()) << "focus the page took is not pushed back into it";

    // A cleared handler is simply skipped; the events below still arrive, but seen stays empty.
    FBrowser->OnDocumentTitleChanged = nullptr;
    FBrowser->OnWindowCloseRequested = nullptr;
    seen.clear();
    Engine().ChangeTitle("again");
    Engine().RequestWindowClose();
    EXPECT_TRUE(seen.empty());
}

TEST_F(EdgeBrowserWin32Test, ANavigationRaisesItsEventsInTheEnginesOrder)
{
    CreateBrowser();
    std::vector<std::string> seen;
    FBrowser->OnNavigationStarting = [&](TEdgeBrowser&, TNavigationStartingEventArgs& a) { seen.push_back("starting " + a.Uri); };
    FBrowser->OnSourceChanged = [&](TEdgeBrowser&, bool isNew) { seen.push_back("source " + std::to_string(isNew)); };
    FBrowser->OnContentLoading = [&](TEdgeBrowser&, bool errorPage, std::uint64_t id) {
        seen.push_back("loading " + std::to_string(errorPage) + " " + std::to_string(id));
    };
    // LoadAppPage replaces only OnNavigationCompleted, so these four handlers see the whole
    // navigation; the 42 in the expected list is the id the engine reports.
    FBrowser->OnHistoryChanged = [&](TEdgeBrowser&) { seen.push_back("history"); };
    LoadAppPage("file:///page.html");
    const std::vector<std::string> expected = {"starting file:///page.html", "source 1", "loading 0 42", "history"};
    EXPECT_EQ(seen, expected);
}

TEST_F(EdgeBrowserWin32Test, ZoomIsReadAndWrittenAtTheController)
{
    CreateBrowser();
    // Before any write, the value comes from the engine's controller, which reports 1.0.
    EXPECT_EQ(FBrowser->ZoomFactor(), 1.0);
    FBrowser->SetZoomFactor(1.25);
    EXPECT_EQ(FBrowser->ZoomFactor(), 1.25);
    // The write reaches the engine as put_ZoomFactor, printed with six decimals.
    EXPECT_TRUE(Contains(Engine().Calls(), "put_ZoomFactor 1.250000"));
}

TEST_F(EdgeBrowserWin32Test, AFailedNavigationReachesTheOwnerWithItsStatusOrZeroWhenItsGetterFails)
{
    CreateBrowser();
    struct TCase {
        bool FailGetter;
        std::int32_t Expected;
    };
    // Failing the status getter makes the owner receive 0 instead of 13; success is false in both
    // cases.
    for (const TCase c : {TCase{false, 13}, TCase{true, 0}}) {
        Engine().FailNextNavigation(13, c.FailGetter);
        bool done = false;
        bool success = true;
        std::int32_t status = -1;
        FBrowser->OnNavigationCompleted = [&](TEdgeBrowser&, bool ok, std::int32_t s) {
            done = true;
            success = ok;
            status = s;
        };
        FBrowser->Navigate("https://unreachable.example/");
        ASSERT_TRUE(RunUntil([&] { return done; }));
        EXPECT_FALSE(success);
        EXPECT_EQ(status, c.Expected);
    }
}

TEST_F(EdgeBrowserWin32Test, ANavigationTheOwnerCancelsIsCancelledAtTheEngine)
{
    CreateBrowser();
    FBrowser->OnNavigationStarting = [](TEdgeBrowser&, TNavigationStartingEventArgs& a) {
        // Setting Cancel in the owner's handler is passed to the engine as put_Cancel 1; a
        // completion still arrives, so LoadAppPage returns.
        a.Cancel = a.Uri.find("blocked") != std::string::npos;
    };
    LoadAppPage("file:///blocked.html");
    EXPECT_TRUE(Contains(Engine().Calls(), "put_Cancel 1"));
    // The cancelled page never loaded, so there is no location.
    EXPECT_EQ(FBrowser->LocationURL(), "");
}

TEST_F(EdgeBrowserWin32Test, AfterCloseWebViewNoOwnerEventFires)
{
    CreateBrowser();
    int events = 0;
    FBrowser->OnDocumentTitleChanged = [&](TEdgeBrowser&, const std::string&) { ++events; };
    FBrowser->OnFrameNavigationStarting = [&](TEdgeBrowser&, TNavigationStartingEventArgs&) { ++events; };
    Engine().ChangeTitle("before");
    ASSERT_EQ(events, 1);
    // The handlers stay assigned, but after CloseWebView no engine event reaches them and the
    // engine holds no handler of the runtime.
    FBrowser->CloseWebView();
    Engine().ChangeTitle("after");
    Engine().NavigateFrame("file:///frame.html");
    EXPECT_EQ(events, 1);
    EXPECT_EQ(Engine().HeldRuntimeObjects(), 0);
}

TEST_F(EdgeBrowserWin32Test, NewWindowAndPermissionAnswersGoBackToTheEngine)
{
    CreateBrowser();
    LoadAppPage();
    std::vector<std::string> asked;
    FBrowser->OnNewWindowRequested = [&](TEdgeBrowser&, TNewWindowRequestedEventArgs& a) {
        asked.push_back(a.Uri + (a.FromAppDocument ? " app" : " web") + (a.IsUserInitiated ? " user" : " script"));
        // Handled is set only for file: URIs; the first request is user-initiated and the second
        // is not, and both come from the app page loaded above.
        a.Handled = a.Uri.rfind("file:", 0) == 0;
    };
    FBrowser->OnPermissionRequested = [&](TEdgeBrowser&, TPermissionRequestedEventArgs& a) {
        asked.push_back("permission " + a.Kind);
        // Per the expected list, kind 2 arrives as "camera" and is answered Allow, seen by the
        // engine as 1; kind 3 arrives as "geolocation" and is answered Default, seen as 0.
        a.State = a.Kind == "camera" ? TPermissionState::Allow : TPermissionState::Default;
    };
    EXPECT_TRUE(Engine().RequestNewWindow("file:///help.html", true).Handled);
    EXPECT_FALSE(Engine().RequestNewWindow("https://example.com/", false).Handled);
    EXPECT_EQ(Engine().RequestPermission(2), 1);
    EXPECT_EQ(Engine().RequestPermission(3), 0);
    const std::vector<std::string> expected = {"file:///help.html app user", "https://example.com/ app script",
                                               "permission camera", "permission geolocation"};
    EXPECT_EQ(asked, expected);
}

TEST_F(EdgeBrowserWin32Test, WebMessagesOfAppDocumentsReachTheOwnerAndRepliesGoOnlyToThem)
{
    CreateBrowser();
    LoadAppPage();
    std::vector<std::string> received;
    FBrowser->OnWebMessageReceived = [&](TEdgeBrowser&, TWebMessageReceivedEventArgs& a) {
        received.push_back(a.Source + " " + a.WebMessageAsJson + " " + a.WebMessageAsString.value_or("(none)"));
    };
    Engine().PostFromPage("file:///index.html", R"({"id":10001,"uuid":"u1","data":{}})");
    Engine().PostFromPage("file:///index.html", R"("twk-webbrowser-clicked")");
    // A message from a page that is not an app document never reaches the owner, so only two
    // messages arrive.
    Engine().PostFromPage("https://evil.example/", R"({"id":10001,"uuid":"u2","data":{}})");
    const std::vector<std::string> expected = {
        R"(file:///index.html {"id":10001,"uuid":"u1","data":{}} (none))",
        R"(file:///index.html "twk-webbrowser-clicked" twk-webbrowser-clicked)"};
    EXPECT_EQ(received, expected);
    EXPECT_TRUE(FBrowser->DocumentHasBridge());
    FBrowser->PostWebMessageAsJson(R"({"uuid":"u1","success":true,"result":"2025.1 ✓"})");
    // Loading a page outside the app removes the bridge, so the reply posted next never reaches
    // the engine.
    LoadAppPage("https://example.com/");
    EXPECT_FALSE(FBrowser->DocumentHasBridge());
    FBrowser->PostWebMessageAsJson(R"({"uuid":"u3","success":true,"result":1})");
    // Only the reply sent while the app page was shown reached the page, unchanged, including its
    // non-ASCII text.
    EXPECT_EQ(Engine().PostedToPage(), (std::vector<std::string>{R"({"uuid":"u1","success":true,"result":"2025.1 ✓"})"}));
}

// A reply reaches the page only when the document shown made the call and
// awaits its reply: the replies to a document that is gone (another app
// page loaded meanwhile) are dropped, and so are repeated or unknown ones.
TEST_F(EdgeBrowserWin32Test, RepliesGoOnlyToTheDocumentThatMadeTheCall)
{
    CreateBrowser();
    LoadAppPage();
    FBrowser->OnWebMessageReceived = [](TEdgeBrowser&, TWebMessageReceivedEventArgs&) {};
    // Two calls wait for replies; "first" is answered once and its repeat is dropped, and
    // "pending" is dropped because another app page replaces the document that sent it.
    Engine().PostFromPage("file:///index.html", R"({"id":10001,"uuid":"first","data":{}})");
    Engine().PostFromPage("file:///index.html", R"({"id":10001,"uuid":"pending","data":{}})");
    const std::string first = R"({"uuid": "first", "success": true, "result": "x \" y"})";
    FBrowser->PostWebMessageAsJson(first);
    FBrowser->PostWebMessageAsJson(first);
    LoadAppPage("file:///other.html");
    ASSERT_TRUE(FBrowser->DocumentHasBridge());
    FBrowser->PostWebMessageAsJson(R"({"uuid": "pending", "success": true, "result": "SECRET"})");
    // The uuid holds escaped quotes; the reply is matched to its call in spite of them.
    Engine().PostFromPage("file:///other.html", R"({"id":10001,"uuid":"a \"quoted\" one","data":{}})");
    const std::string quoted = R"({"uuid": "a \"quoted\" one", "success": false, "result": 1})";
    FBrowser->PostWebMessageAsJson(quoted);
    FBrowser->PostWebMessageAsJson(R"({"uuid": "unknown", "success": true, "result": 2})");
    // The posted texts keep their original spacing, and the unknown uuid produced nothing.
    EXPECT_EQ(Engine().PostedToPage(), (std::vector<std::string>{first, quoted}));
}

TEST_F(EdgeBrowserWin32Test, ResourceResponsesCarryStatusHeaderAndEveryByteStreamedInPieces)
{
    CreateBrowser();
    // The "*" filter passes every request to the owner; after it is removed below, requests are no
    // longer answered.
    FBrowser->AddWebResourceRequestedFilter("*", 0);
    // 3 MiB plus 17 bytes, so the body does not end on an even piece boundary.
    constexpr std::uint64_t Size = 3 * 1024 * 1024 + 17;
    std::shared_ptr<TPatternSource> source;
    FBrowser->OnWebResourceRequested = [&](TEdgeBrowser&, TWebResourceRequestedEventArgs& a) {
        if (a.Uri == "file:///big.bin") {
            source = std::make_shared<TPatternSource>(Size);
            a.Response = TWebResourceResponse{source, 200, "OK", "application/octet-stream"};
        } else if (a.Uri == "file:///damaged.txt") {
            a.Response = TWebResourceResponse{std::make_shared<TFailingSource>(), 200, "OK", "text/plain"};
        } else if (a.Uri == "file:///throws.txt") {
            // A throw from the owner's handler becomes a 500 response whose headers carry the
            // exception's message.
            throw EReadError("C:\\app\\throws.txt cannot be read");
        }
    };
    const auto big = Engine().RequestResource("file:///big.bin", 3);
    ASSERT_TRUE(big.Answered);
    EXPECT_EQ(big.StatusCode, 200);
    EXPECT_EQ(big.ReasonPhrase, "OK");
    EXPECT_EQ(big.Headers, "Content-Type: application/octet-stream");
    ASSERT_EQ(big.Body.size(), Size);
    std::uint64_t wrong = 0;
    for (std::uint64_t i = 0; i < Size; ++i)
        wrong += static_cast<std::uint8_t>(big.Body[i]) != TPatternSource::Byte(i);
    EXPECT_EQ(wrong, 0u);
    EXPECT_LE(source->LargestRead, 64u * 1024) << "the content was read whole instead of streamed";

    // The handler set no Response for this URI, so the request stays unanswered.
    EXPECT_FALSE(Engine().RequestResource("file:///missing.txt", 1).Answered);
    const auto thrown = Engine().RequestResource("file:///throws.txt", 1);
    EXPECT_EQ(thrown.StatusCode, 500);
    EXPECT_NE(thrown.Headers.find("throws.txt cannot be read"), std::string::npos) << thrown.Headers;
    const auto damaged = Engine().RequestResource("file:///damaged.txt", 1);
    EXPECT_TRUE(damaged.Answered);
    // The failing source still yields an answered response, with an empty body.
    EXPECT_EQ(damaged.Body, "");
    EXPECT_EQ(Tarnwick::WebView2::LiveComObjects(), FBaseObjects + 21) << "a response stream was kept";

    FBrowser->RemoveWebResourceRequestedFilter("*", 0);
    EXPECT_FALSE(Engine().RequestResource("file:///big.bin", 3).Answered);
}

TEST_F(EdgeBrowserWin32Test, SizeRatioGivesTheBrowserItsShareOfTheClientAreaTruncated)
{
    CreateBrowser();
    HWND control = static_cast<HWND>(FBrowser->Widget());
    struct TCase {
        int Width, Height;
        double Ratio;
        RECT Expected;
    };
    // The control's client size is multiplied by the ratio and truncated: 801 × 0.5 = 400.5 gives
    // 400, and 333 × 0.3 = 99.9 and 101 × 0.3 = 30.3 give 99 and 30.
    for (const TCase& c : {TCase{800, 600, 1.0, {0, 0, 800, 600}}, TCase{800, 600, 0.5, {0, 0, 400, 300}},
                           TCase{801, 600, 0.5, {0, 0, 400, 300}}, TCase{333, 101, 0.3, {0, 0, 99, 30}}}) {
        MoveWindow(control, 0, 0, c.Width, c.Height, FALSE);
        FBrowser->SetSizeRatio(c.Ratio);
        const RECT r = Engine().Bounds();
        EXPECT_EQ(std::vector<LONG>({r.left, r.top, r.right, r.bottom}),
                  std::vector<LONG>({c.Expected.left, c.Expected.top, c.Expected.right, c.Expected.bottom}))
            << c.Width << "x" << c.Height << " at " << c.Ratio;
    }
}

TEST_F(EdgeBrowserWin32Test, MinimizeHidesTheBrowserRestoreShowsItOtherCommandsLeaveIt)
{
    CreateBrowser();
    HWND control = static_cast<HWND>(FBrowser->Widget());
    // Only minimize hides the browser and only restore shows it; maximize makes no call, so
    // exactly two visibility calls are logged.
    SendMessageW(control, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_FALSE(Engine().Visible());
    SendMessageW(control, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_FALSE(Engine().Visible());
    SendMessageW(control, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(Engine().Visible());
    EXPECT_EQ(CallsStartingWith("put_IsVisible"), (std::vector<std::string>{"put_IsVisible 0", "put_IsVisible 1"}));
}

TEST_F(EdgeBrowserWin32Test, AShortcutOfTheWindowIsHandledOtherKeysReachThePage)
{
    CreateBrowser();
    // The control asks the host window whether a key is a shortcut; the host accepts only a
    // key-down of 'S', which is then marked handled at the engine.
    EXPECT_TRUE(Engine().PressAcceleratorKey(0, 'S', 0x1F0001));
    EXPECT_FALSE(Engine().PressAcceleratorKey(1, 'S', 0x1F0001)) << "a key release";
    EXPECT_FALSE(Engine().PressAcceleratorKey(0, 'T', 0x140001));
    EXPECT_EQ(CallsStartingWith("put_Handled"), std::vector<std::string>{"put_Handled 1"});
}

TEST_F(EdgeBrowserWin32Test, TabbingOutOfThePageMovesToTheNextTabStopProgrammaticChangesNothing)
{
    CreateBrowser();
    HWND control = static_cast<HWND>(FBrowser->Widget());
    MoveWindow(control, 0, 0, 400, 300, FALSE);
    HWND button = CreateWindowExW(0, L"BUTTON", L"next", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 320, 80, 24, FHost,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    // The host is created hidden, and it must be visible for SetFocus and tab navigation to work.
    ShowWindow(FHost, SW_SHOW);
    SetFocus(control);
    Drain();
    ASSERT_EQ(GetFocus(), control);
    // Focusing the control passes focus on into the page with a single MoveFocus call.
    EXPECT_EQ(CallsStartingWith("MoveFocus"), std::vector<std::string>{"MoveFocus 0"}) << "focus goes on into the page";
    Engine().RequestMoveFocus(0);
    EXPECT_EQ(GetFocus(), control);
    // The first request leaves focus on the control, while the second moves it to the button, the
    // next tab stop in the host; neither request is marked handled.
    Engine().RequestMoveFocus(1);
    EXPECT_EQ(GetFocus(), button);
    EXPECT_TRUE(CallsStartingWith("put_Handled").empty()) << "the request is never marked handled";
}

TEST_F(EdgeBrowserWin32Test, ScriptsReportTheirResultAsJson)
{
    CreateBrowser();
    Engine().SetScriptResult(S_OK, R"({"a":"ü"})");
    std::string json;
    // Starts at 1, which no script result uses, so the wait ends only when the callback has run.
    HRESULT_T result = 1;
    FBrowser->OnExecuteScript = [&](TEdgeBrowser&, HRESULT_T r, const std::string& j) {
        result = r;
        json = j;
    };
    FBrowser->ExecuteScript("({a: 'ü'})");
    ASSERT_TRUE(RunUntil([&] { return result != 1; }));
    EXPECT_EQ(result, S_OK_T);
    EXPECT_EQ(json, R"({"a":"ü"})");
    // The script text reaches the engine unchanged, non-ASCII characters included.
    EXPECT_TRUE(Contains(Engine().Calls(), "ExecuteScript ({a: 'ü'})"));
}

TEST_F(EdgeBrowserWin32Test, LocationIsEmptyOnAboutBlankInAnyCaseAndTheVersionComesFromTheEngine)
{
    // The version comes from the engine even for a browser that was never parented or created.
    EXPECT_EQ(TEdgeBrowser(Options()).BrowserVersionInfo(), "120.0.0.0-test");
    CreateBrowser();
    // about:blank in any letter case counts as no location.
    for (const char* blank : {"about:blank", "ABOUT:BLANK", "About:Blank"}) {
        LoadAppPage(blank);
        EXPECT_EQ(FBrowser->LocationURL(), "") << blank;
    }
    LoadAppPage("file:///index.html");
    EXPECT_EQ(FBrowser->LocationURL(), "file:///index.html");
    EXPECT_EQ(FBrowser->BrowserVersionInfo(), "120.0.0.0-test");
}

} // namespace
