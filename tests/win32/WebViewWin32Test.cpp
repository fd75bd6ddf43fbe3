// The web view on WebView2, driven against the test engine
// (WebView2LoaderWin64.dll beside this program) on the UI thread's message
// loop: creation, failures, subscriptions and teardown, the callbacks,
// app files, web messages and replies, layout, focus and keys, reference
// counts.
#include "platform/win32/WebView_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/ComHandler.h"
#include "win32/EngineTestSupport.h"
#include "win32/TestEngine.h"

namespace {

using namespace Tarnwick::Platform;
using namespace Tarnwick::Test;
using Tarnwick::Shared::EReadError;
using Tarnwick::Shared::TByteSource;

// A byte source that makes its bytes as they are read, and notes the
// largest piece asked for at once; it seeks when made seekable.
class TPatternSource final : public TByteSource {
public:
    // Sizes past 4 GiB are allowed, since offsets are 64-bit. A source is not seekable unless
    // asked for, so by default a Range request gets the whole file, as the packed.bin case below
    // expects.
    explicit TPatternSource(std::uint64_t size, bool seekable = false) : FSize(size), FSeekable(seekable) {}
    std::uint64_t Size() const override { return FSize; }
    bool CanSeek() const override { return FSeekable; }
    // A non-seekable source, or an offset past the end, goes to the base class's Seek. An offset
    // equal to FSize is accepted and leaves nothing to read, so the next Read returns 0.
    void Seek(std::uint64_t offset) override
    {
        if (!FSeekable || offset > FSize)
            TByteSource::Seek(offset);
        FPosition = offset;
    }
    std::size_t Read(std::uint8_t* target, std::size_t size) override
    {
        // Reads the smaller of the request and what remains. With 1000 bytes at position 995, a
        // request for 64 gives n = 5.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, FSize - FPosition));
        for (std::size_t i = 0; i < n; ++i)
            target[i] = Byte(FPosition + i);
        FPosition += n;
        // Only the largest single request is kept; the streaming test checks it stayed within 64
        // KiB.
        LargestRead = std::max(LargestRead, n);
        return n;
    }
    // The at / 251 term keeps the pattern from repeating every 256 bytes. For example, offset 0
    // gives 0 and offset 256 gives (1792 + 1) & 0xFF = 1, so a piece served from the wrong place
    // shows up as wrong bytes. Offset 300 gives (2100 + 1) & 0xFF = 53.
    static std::uint8_t Byte(std::uint64_t at) { return static_cast<std::uint8_t>((at * 7 + at / 251) & 0xFF); }
    std::size_t LargestRead = 0;

private:
    std::uint64_t FSize;
    bool FSeekable;
    std::uint64_t FPosition = 0;
};

// Reports ten bytes but throws EReadError on every Read. The view must then still answer the
// request, as the damaged.txt check expects an answered empty body.
class TFailingSource final : public TByteSource {
public:
    std::uint64_t Size() const override { return 10; }
    std::size_t Read(std::uint8_t*, std::size_t) override { throw EReadError("the entry is damaged"); }
};

// Puts every put_Is call before every put_Are call, each group in the engine's recorded order. The
// expected lists compare against that grouping, not against how the two kinds were interleaved.
std::vector<std::string> SettingCalls()
{
    std::vector<std::string> settings = CallsStartingWith("put_Is");
    for (const std::string& call : CallsStartingWith("put_Are"))
        settings.push_back(call);
    return settings;
}

// What a script dialog of the view showed as it started.
struct TShownDialog {
    std::wstring Title;
    HWND Owner = nullptr;
    std::wstring Message;
    // Holds std::nullopt when the dialog has no Edit child. Only the prompt case expects a value
    // here.
    std::optional<std::wstring> TextBox; // the prompt's text as it started
    std::vector<std::wstring> Buttons;   // captions in the dialog's order
};

// Text longer than 511 characters is cut off at the buffer size. That is enough for the titles and
// captions compared here.
std::wstring WindowText(HWND window)
{
    wchar_t text[512] = L"";
    GetWindowTextW(window, text, static_cast<int>(std::size(text)));
    return text;
}

// Compares without regard to case, so "BUTTON" and "Button" both match. Class names longer than 63
// characters are cut off and then never match.
bool HasClass(HWND window, const wchar_t* name)
{
    wchar_t found[64] = L"";
    GetClassNameW(window, found, static_cast<int>(std::size(found)));
    return lstrcmpiW(found, name) == 0;
}

// Answers the dialogs started on this thread, as they start (a hook on the
// return of their WM_INITDIALOG, so no dialog is missed and none waited
// for): notes what each shows, types `typed` into its text box, and
// clicks its button captioned `click`.
class TDialogAnswerer {
public:
    // Sets the static Current before installing the hook, so a dialog that starts at once already
    // finds this answerer. The hook is thread-local: it sees only dialogs created on this thread,
    // and the test's own message loop runs them.
    TDialogAnswerer(std::wstring click, std::wstring typed) : FClick(std::move(click)), FTyped(std::move(typed))
    {
        Current = this;
        FHook = SetWindowsHookExW(WH_CALLWNDPROCRET, &Returned, nullptr, GetCurrentThreadId());
    }
    // Unhooks before clearing Current, so the hook procedure cannot run once the object is gone.
    // Copying is deleted below because a copy would unhook and clear Current a second time.
    ~TDialogAnswerer()
    {
        UnhookWindowsHookEx(FHook);
        Current = nullptr;
    }
    TDialogAnswerer(const TDialogAnswerer&) = delete;
    TDialogAnswerer& operator=(const TDialogAnswerer&) = delete;

    // Tests assert this before opening a dialog; without the hook, no dialog would be answered.
    bool Hooked() const { return FHook != nullptr; }
    std::vector<TShownDialog> Shown;

private:
    // WH_CALLWNDPROCRET runs after the window procedure returned. At WM_INITDIALOG the dialog's
    // controls therefore exist and hold their starting text. The call is always passed on to
    // CallNextHookEx, whatever the message.
    static LRESULT CALLBACK Returned(int code, WPARAM wParam, LPARAM lParam)
    {
        const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (code == HC_ACTION && call->message == WM_INITDIALOG && Current)
            Current->Answer(call->hwnd);
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    // Walks the dialog's direct children in z-order. When several Static children exist, the last
    // one's text becomes Message.
    void Answer(HWND dialog)
    {
        TShownDialog shown{WindowText(dialog), GetWindow(dialog, GW_OWNER), {}, std::nullopt, {}};
        HWND click = nullptr;
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            if (HasClass(child, L"Static"))
                shown.Message = WindowText(child);
            if (HasClass(child, L"Edit")) {
                shown.TextBox = WindowText(child);
                // The starting text is recorded first, then replaced. The test can therefore check
                // both the prompt's default ("Ann") and what the engine receives ("Bob ✓").
                SetWindowTextW(child, FTyped.c_str());
            }
            if (HasClass(child, L"Button")) {
                shown.Buttons.push_back(WindowText(child));
                // The caption is compared exactly, mnemonic ampersand included, which is why the
                // leave-page cases pass "&Leave Page".
                if (shown.Buttons.back() == FClick)
                    click = child;
            }
        }
        // The click is posted, not sent, so it runs in the dialog's modal loop after WM_INITDIALOG
        // finished rather than inside the hook. If no caption matched, nothing is clicked.
        if (click)
            PostMessageW(click, BM_CLICK, 0, 0);
        Shown.push_back(std::move(shown));
    }

    // Only one answerer can be current at a time; each test case makes its own and drops it at the
    // end of the iteration.
    static inline TDialogAnswerer* Current = nullptr;
    std::wstring FClick;
    std::wstring FTyped;
    HHOOK FHook = nullptr;
};

class WebViewWin32Test : public ::testing::Test {
protected:
    // All tests of the suite run on this one apartment-threaded thread, whose message loop the
    // view and the engine's callbacks use.
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

    // Each test starts from a reset engine. It records the count of live COM objects, so tests can
    // check that handlers and streams were released, and collects any exception a callback raised
    // into FErrors.
    void SetUp() override
    {
        ASSERT_NE(&Engine(), nullptr) << "no test engine at " << EnginePath();
        Engine().Reset(TCreationScript{});
        FBaseObjects = Tarnwick::WebView2::LiveComObjects();
        FHost = NewHostWindow();
        ASSERT_TRUE(FHost);
        Tarnwick::WebView2::SetCallbackErrorHandler([this](std::exception_ptr error) { FErrors.push_back(error); });
    }

    // The order matters. The view goes first, and Drain runs the releases and completions it
    // queued. Only then is the host window (the parent of the view's widget) destroyed, and the
    // error handler cleared, since it captures this.
    void TearDown() override
    {
        FView.reset();
        Drain();
        DestroyWindow(FHost);
        Tarnwick::WebView2::SetCallbackErrorHandler(nullptr);
        // The streamed message is built only when the expectation fails, so front() is read only
        // when Faults() is non-empty.
        EXPECT_TRUE(Engine().Faults().empty()) << Engine().Faults().front();
    }

    // The user data folder is fixed so the creation test can compare it with what the engine
    // received.
    static TEngineOptions Options(const std::string& loader = EnginePath())
    {
        TEngineOptions options;
        options.UserDataFolder = "C:\\users\\test\\data\\Win64\\";
        options.LoaderPath = loader;
        return options;
    }

    // A view placed in the host window at 640x480.
    std::unique_ptr<TWebView> PlacedView()
    {
        auto view = std::make_unique<TWebView>(Options());
        // The widget is reparented into the host right after construction. Creation completes
        // later from the message loop, so handlers set after this call still hear of it.
        HWND widget = static_cast<HWND>(view->Widget());
        SetParent(widget, FHost);
        MoveWindow(widget, 0, 0, 640, 480, TRUE);
        return view;
    }

    // A view placed in the host window, created through the loop.
    void CreateView()
    {
        FView = PlacedView();
        // Counting the completions, rather than only noting them, lets tests catch a second
        // report.
        FView->OnCreated = [this](bool ok) {
            ++FCompletions;
            FCreated = ok;
        };
        ASSERT_TRUE(RunUntil([this] { return FCompletions == 1; })) << "creation never completed";
        ASSERT_TRUE(FCreated);
        // OnCreated can come before the engine considers the browser ready, so this waits for that
        // as well.
        ASSERT_TRUE(RunUntil([] { return Engine().BrowserReady(); }));
    }

    // Navigates and waits until the navigation completed.
    void Load(const std::string& uri = "file:///index.html")
    {
        bool loaded = false;
        // The local flag is captured by reference. The handler is cleared once the wait is over,
        // so later completions do not reach it.
        FView->OnNavigationCompleted = [&loaded](bool) { loaded = true; };
        FView->Navigate(uri);
        ASSERT_TRUE(RunUntil([&loaded] { return loaded; })) << uri;
        FView->OnNavigationCompleted = nullptr;
    }

    std::size_t FBaseObjects = 0;
    HWND FHost = nullptr;
    std::unique_ptr<TWebView> FView;
    int FCompletions = 0;
    bool FCreated = false;
    std::vector<std::exception_ptr> FErrors;
};

// Before OnCreated: the browser has the fixed settings, the chosen ones,
// and the filter of app files; nothing is subscribed while OnCreated runs.
TEST_F(WebViewWin32Test, CreationCompletesThroughTheLoopAppliesSettingsAndSubscribesAfterTheOwner)
{
    FView = PlacedView();
    // The checks inside the handler run while OnCreated executes: the view already counts as
    // created, yet no engine event is subscribed.
    FView->OnCreated = [this](bool ok) {
        ++FCompletions;
        FCreated = ok;
        EXPECT_TRUE(FView->Created());
        EXPECT_TRUE(Engine().SubscribedEvents().empty());
    };
    EXPECT_EQ(FView->State(), TWebViewState::Creating);
    // Right after construction nothing has completed yet; the owner can still set its handlers.
    EXPECT_EQ(FCompletions, 0) << "creation completes from the message loop, after the owner's set-up";
    ASSERT_TRUE(RunUntil([this] { return FCompletions == 1; }));
    EXPECT_TRUE(FCreated);
    EXPECT_EQ(FView->State(), TWebViewState::Created);
    EXPECT_EQ(Engine().UserDataFolder(), L"C:\\users\\test\\data\\Win64\\");
    EXPECT_TRUE(Contains(Engine().Calls(), "CreateCoreWebView2Controller window"));
    const std::vector<std::string> settings = {"put_IsScriptEnabled 1",
                                               "put_IsStatusBarEnabled 0",
                                               "put_IsWebMessageEnabled 1",
                                               "put_IsBuiltInErrorPageEnabled 1",
                                               "put_IsZoomControlEnabled 0",
                                               "put_AreDevToolsEnabled 0",
                                               "put_AreDefaultContextMenusEnabled 0",
                                               "put_AreDefaultScriptDialogsEnabled 0"};
    EXPECT_EQ(SettingCalls(), settings);
    // Exactly one filter is added, for file: addresses. The https case in the app-file test
    // depends on this.
    EXPECT_EQ(CallsStartingWith("AddWebResourceRequestedFilter"),
              std::vector<std::string>{"AddWebResourceRequestedFilter file://* 0"});
    const std::vector<std::string> adds = {
        "add_NavigationCompleted", "add_ContentLoading",       "add_DocumentTitleChanged",
        "add_NewWindowRequested",  "add_WebResourceRequested", "add_PermissionRequested",
        "add_WebMessageReceived",  "add_ScriptDialogOpening",  "add_DownloadStarting",
        "add_MoveFocusRequested",  "add_AcceleratorKeyPressed"};
    // Each engine event is subscribed once, in this order. The teardown test expects the matching
    // removals in the same order.
    EXPECT_EQ(CallsStartingWith("add_"), adds);
}

TEST_F(WebViewWin32Test, TeardownRemovesEverySubscriptionClosesAndReleasesEveryReference)
{
    CreateView();
    Load();
    bool scriptDone = false;
    FView->RunScript("1+1", [&](bool, const std::string&) { scriptDone = true; });
    ASSERT_TRUE(RunUntil([&] { return scriptDone; }));
    // A resource request answered before teardown leaves a response stream and handlers held by
    // the engine, so the release checks below have something to count.
    Engine().RequestResource("file:///index.html", 1);
    ASSERT_GT(Engine().LiveEngineObjects(), 0);
    ASSERT_GT(Engine().HeldRuntimeObjects(), 0);
    // Clears the call log, so the comparison below sees only the calls made by teardown.
    Engine().Reset(TCreationScript{});
    FView.reset();
    Drain();
    const std::vector<std::string> expected = {"remove_NavigationCompleted",   "remove_ContentLoading",
                                               "remove_DocumentTitleChanged",  "remove_NewWindowRequested",
                                               "remove_WebResourceRequested",  "remove_PermissionRequested",
                                               "remove_WebMessageReceived",    "remove_ScriptDialogOpening",
                                               "remove_DownloadStarting",      "remove_MoveFocusRequested",
                                               "remove_AcceleratorKeyPressed", "Close"};
    EXPECT_EQ(Engine().Calls(), expected);
    EXPECT_TRUE(Engine().SubscribedEvents().empty());
    EXPECT_EQ(Engine().LiveEngineObjects(), 0) << "the runtime kept engine objects";
    EXPECT_EQ(Engine().HeldRuntimeObjects(), 0) << "the engine still holds handlers";
    EXPECT_EQ(Tarnwick::WebView2::LiveComObjects(), FBaseObjects) << "handlers or streams leaked";
}

// Script holds one HRESULT per creation step, in the order of the case names: environment call,
// environment completion, controller completion, browser getter, settings getter.
struct TCreationFailure {
    const char* Name;
    TCreationScript Script;
    HRESULT Expected;
    TWebViewState State;
};

TEST_F(WebViewWin32Test, EachCreationFailureIsReportedOnceWithItsCodeAndState)
{
    const HRESULT bad = static_cast<HRESULT>(0x80070005);
    // The two environment steps leave the state at Creating; a failure from the controller onwards
    // moves it to Failed. In every case there is exactly one report of false.
    const TCreationFailure cases[] = {
        {"environment call", {bad, S_OK, S_OK, S_OK, S_OK}, bad, TWebViewState::Creating},
        {"environment completion", {S_OK, bad, S_OK, S_OK, S_OK}, bad, TWebViewState::Creating},
        {"controller completion", {S_OK, S_OK, bad, S_OK, S_OK}, bad, TWebViewState::Failed},
        {"browser getter", {S_OK, S_OK, S_OK, bad, S_OK}, bad, TWebViewState::Failed},
        {"settings getter", {S_OK, S_OK, S_OK, S_OK, bad}, bad, TWebViewState::Failed},
    };
    for (const TCreationFailure& c : cases) {
        SCOPED_TRACE(c.Name);
        Engine().Reset(c.Script);
        std::unique_ptr<TWebView> view = PlacedView();
        std::vector<bool> reports;
        view->OnCreated = [&](bool ok) { reports.push_back(ok); };
        ASSERT_TRUE(RunUntil([&] { return !reports.empty(); }));
        // Draining after the first report lets a second, unwanted report arrive before the vector
        // is compared.
        Drain();
        EXPECT_EQ(reports, std::vector<bool>{false});
        EXPECT_EQ(view->LastErrorCode(), c.Expected);
        EXPECT_EQ(view->State(), c.State);
        EXPECT_FALSE(view->Created());
        EXPECT_TRUE(view->MarqueeShown()) << "the marquee keeps running";
    }
    Drain();
    EXPECT_EQ(Engine().LiveEngineObjects(), 0);
    EXPECT_EQ(Tarnwick::WebView2::LiveComObjects(), FBaseObjects);
}

// The loader is bound once per process, so this runs in a process of its
// own (gtest starts this program anew for it).
void CreateWithoutLoaderAndExit()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HWND host = NewHostWindow();
    TEngineOptions options;
    options.LoaderPath = ExeFolder() + "missing\\WebView2LoaderWin64.dll";
    TWebView view(options);
    SetParent(static_cast<HWND>(view.Widget()), host);
    std::vector<bool> reports;
    view.OnCreated = [&](bool ok) { reports.push_back(ok); };
    if (!RunUntil([&] { return !reports.empty(); }))
        ExitProcess(11);
    // A navigation given after the failure must not change the outcome: the report stays a single
    // false and the state stays Creating.
    view.Navigate("file:///index.html");
    Drain();
    const bool ok = reports == std::vector<bool>{false} && view.LastErrorCode() == E_FAIL &&
                    view.State() == TWebViewState::Creating && !view.Created();
    ExitProcess(ok ? 0 : 12);
}

TEST(WebViewWin32WithoutLoader, CreationReportsFailureOnceAndStaysCreating)
{
    // The threadsafe style starts the program again for the death test, so the loader is bound
    // anew in that process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CreateWithoutLoaderAndExit(), ::testing::ExitedWithCode(0), "");
}

// The runtime sets no OnCreated: a view that cannot be made shows no error
// and keeps its marquee running.
TEST_F(WebViewWin32Test, AControllerFailureWithoutAnOwnerHandlerShowsNoErrorAndTheMarqueeRuns)
{
    const HRESULT bad = static_cast<HRESULT>(0x8007000E);
    Engine().Reset({S_OK, S_OK, bad, S_OK, S_OK});
    std::unique_ptr<TWebView> view = PlacedView();
    // No OnCreated is set, so the wait is on the state leaving Creating instead of on a report.
    ASSERT_TRUE(RunUntil([&] { return view->State() != TWebViewState::Creating; }));
    Drain();
    EXPECT_EQ(view->State(), TWebViewState::Failed);
    EXPECT_EQ(view->LastErrorCode(), bad);
    // FErrors collects exceptions from callbacks. It stays empty here: a failure without an owner
    // handler is not treated as an error.
    EXPECT_TRUE(FErrors.empty()) << "an error reached the error handler";
    EXPECT_TRUE(view->MarqueeShown());
}

// Given before the browser exists: nothing reaches the engine then; once
// it exists the scripts are registered in order, the settings put as given,
// the zoom set, and the last address given (a blank one is no address)
// opened after the owner heard of the creation.
TEST_F(WebViewWin32Test, ScriptsSettingsZoomAndAnAddressGivenBeforeCreationApplyOnceTheBrowserExists)
{
    FView = PlacedView();
    FView->AddDocumentScript("window.a = 1;");
    FView->AddDocumentScript("window.b = 2;");
    FView->SetZoomControlEnabled(true);
    FView->SetInspectorEnabled(true);
    FView->SetContextMenuEnabled(false);
    FView->SetZoom(1.5);
    FView->Navigate("file:///start.html");
    FView->Navigate(" \t ");
    // Before creation the zoom reads as 0.0 even though 1.5 was given; it only reads 1.5 once the
    // browser exists.
    EXPECT_EQ(FView->Zoom(), 0.0);
    EXPECT_TRUE(CallsStartingWith("AddScript").empty());
    EXPECT_TRUE(SettingCalls().empty());
    std::vector<std::string> order;
    FView->OnCreated = [&](bool) { order.push_back("created"); };
    FView->OnNavigationCompleted = [&](bool ok) {
        order.push_back(std::string("completed ") + (ok ? "ok" : "failed"));
    };
    // Waits for both events so their order can be checked: creation is reported before the
    // remembered address completes.
    ASSERT_TRUE(RunUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"created", "completed ok"}));
    EXPECT_EQ(CallsStartingWith("AddScript"),
              (std::vector<std::string>{"AddScriptToExecuteOnDocumentCreated window.a = 1;",
                                        "AddScriptToExecuteOnDocumentCreated window.b = 2;"}));
    const std::vector<std::string> settings = {"put_IsScriptEnabled 1",
                                               "put_IsStatusBarEnabled 0",
                                               "put_IsWebMessageEnabled 1",
                                               "put_IsBuiltInErrorPageEnabled 1",
                                               "put_IsZoomControlEnabled 1",
                                               "put_AreDevToolsEnabled 1",
                                               "put_AreDefaultContextMenusEnabled 0",
                                               "put_AreDefaultScriptDialogsEnabled 0"};
    EXPECT_EQ(SettingCalls(), settings);
    EXPECT_EQ(FView->Zoom(), 1.5);
    EXPECT_EQ(CallsStartingWith("Navigate "), std::vector<std::string>{"Navigate file:///start.html"});
    EXPECT_TRUE(FView->DocumentHasBridge());
}

TEST_F(WebViewWin32Test, TheRememberedAddressIsOpenedAfterTheOwnerAndANavigationStartedThereIsDelivered)
{
    FView = PlacedView();
    FView->Navigate("file:///remembered.html");
    std::vector<std::string> order;
    FView->OnCreated = [&](bool) {
        order.push_back("created");
        // A navigation started inside OnCreated reaches the engine before the remembered one, as
        // the call order below shows; both complete.
        FView->Navigate("file:///from-owner.html");
    };
    FView->OnNavigationCompleted = [&](bool ok) {
        order.push_back(std::string("completed ") + (ok ? "ok" : "failed"));
    };
    ASSERT_TRUE(RunUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"created", "completed ok", "completed ok"}));
    EXPECT_EQ(CallsStartingWith("Navigate "),
              (std::vector<std::string>{"Navigate file:///from-owner.html", "Navigate file:///remembered.html"}));
}

TEST_F(WebViewWin32Test, SettingsAfterCreationGoToTheEngineAsTrueOrFalse)
{
    CreateView();
    // Clears the creation calls, so only the four setting calls below are compared, each sent at
    // once as 1 or 0.
    Engine().Reset(TCreationScript{});
    FView->SetZoomControlEnabled(true);
    FView->SetInspectorEnabled(false);
    FView->SetContextMenuEnabled(true);
    FView->SetZoomControlEnabled(false);
    const std::vector<std::string> expected = {"put_IsZoomControlEnabled 1", "put_AreDevToolsEnabled 0",
                                               "put_AreDefaultContextMenusEnabled 1", "put_IsZoomControlEnabled 0"};
    EXPECT_EQ(Engine().Calls(), expected);
    FView->AddDocumentScript("window.late = 1;");
    EXPECT_TRUE(Contains(Engine().Calls(), "AddScriptToExecuteOnDocumentCreated window.late = 1;"));
}

// The title reaches the owner with the engine's text; the engine's other
// events reach nothing and change nothing, and focus the page took itself
// is not pushed back into it.
TEST_F(WebViewWin32Test, TheTitleReachesTheOwnerUntilClearedOtherEngineEventsChangeNothing)
{
    CreateView();
    Load();
    std::vector<std::string> titles;
    FView->OnTitleChanged = [&](const std::string& t) { titles.push_back(t); };
    // Non-ASCII text goes through unchanged.
    Engine().ChangeTitle("Report – März");
    // None of these engine events may reach the owner or change the view's state; only the title
    // handler is set.
    Engine().RequestWindowClose();
    Engine().FailProcess(1);
    Engine().ChangeFullScreen(true);
    Engine().ChangeZoom(1.5);
    Engine().NavigateFrame("file:///frame.html");
    Engine().TakeFocus();
    Engine().LoseFocus();
    EXPECT_EQ(titles, std::vector<std::string>{"Report – März"});
    EXPECT_TRUE(CallsStartingWith("MoveFocus").empty()) << "focus the page took is not pushed back into it";
    EXPECT_TRUE(FView->DocumentHasBridge());
    // After the handler is cleared, a new title reaches nothing and the count stays 1.
    FView->OnTitleChanged = nullptr;
    Engine().ChangeTitle("again");
    EXPECT_EQ(titles.size(), 1u);
}

// By the time a navigation is reported complete, the new document has
// replaced the old one: calls of the old one await no reply any more. The
// view never cancels a navigation.
TEST_F(WebViewWin32Test, ANavigationIsReportedCompleteAfterTheNewDocumentReplacedTheOld)
{
    CreateView();
    Load("file:///first.html");
    FView->OnMessage = [](std::string_view) {};
    // A call from first.html now awaits a reply under the uuid "old".
    Engine().PostFromPage("file:///first.html", R"({"id":10001,"uuid":"old","data":{}})");
    std::vector<std::string> seen;
    FView->OnNavigationCompleted = [&](bool ok) {
        seen.push_back(std::string("completed ") + (ok ? "ok" : "failed") +
                       (FView->DocumentHasBridge() ? " bridge" : " none"));
        // The reply is posted from inside the completion handler. By then the new page has
        // replaced first.html, so the reply is dropped even though the new page has the bridge.
        FView->PostJson(R"({"uuid": "old", "success": true, "result": 1})");
    };
    FView->Navigate("file:///page.html");
    ASSERT_TRUE(RunUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<std::string>{"completed ok bridge"});
    EXPECT_TRUE(Engine().PostedToPage().empty()) << "a reply reached the document that replaced its caller";
    EXPECT_TRUE(CallsStartingWith("put_Cancel").empty());
}

TEST_F(WebViewWin32Test, ZoomIsReadAndWrittenAtTheController)
{
    CreateView();
    EXPECT_EQ(FView->Zoom(), 1.0);
    FView->SetZoom(1.25);
    EXPECT_EQ(FView->Zoom(), 1.25);
    // The zoom factor is logged with six decimals, so 1.25 appears as 1.250000.
    EXPECT_TRUE(Contains(Engine().Calls(), "put_ZoomFactor 1.250000"));
}

// A failed navigation is reported as one, whether or not the engine can say
// why; the first completion ends the marquee either way.
TEST_F(WebViewWin32Test, AFailedNavigationReachesTheOwnerAndEndsTheMarquee)
{
    CreateView();
    ASSERT_TRUE(FView->MarqueeShown());
    // Runs once with the engine able to say why the navigation failed and once with that getter
    // failing; both must report false.
    for (const bool failGetter : {false, true}) {
        SCOPED_TRACE(failGetter);
        Engine().FailNextNavigation(13, failGetter);
        std::vector<bool> results;
        FView->OnNavigationCompleted = [&](bool ok) { results.push_back(ok); };
        FView->Navigate("https://unreachable.example/");
        ASSERT_TRUE(RunUntil([&] { return !results.empty(); }));
        EXPECT_EQ(results, std::vector<bool>{false});
        // The marquee, shown since creation, ends on the first completion even though it failed.
        EXPECT_FALSE(FView->MarqueeShown());
    }
}

// Once the view is gone, nothing of the engine reaches its owner: a script
// completion that arrives later is dropped.
TEST_F(WebViewWin32Test, AfterTheViewIsGoneNoCallbackRuns)
{
    CreateView();
    Load();
    int callbacks = 0;
    FView->OnTitleChanged = [&](const std::string&) { ++callbacks; };
    Engine().ChangeTitle("before");
    ASSERT_EQ(callbacks, 1);
    // This completion is still pending when the view is reset, and the reset must drop it.
    FView->RunScript("1+1", [&](bool, const std::string&) { ++callbacks; });
    FView.reset();
    Drain();
    Engine().ChangeTitle("after");
    EXPECT_EQ(callbacks, 1);
    // The engine holds no runtime handlers once the view is gone.
    EXPECT_EQ(Engine().HeldRuntimeObjects(), 0);
}

TEST_F(WebViewWin32Test, NewWindowAnswersGoBackToTheEngineAndEveryPermissionIsGranted)
{
    CreateView();
    Load();
    std::vector<std::string> asked;
    FView->OnNewWindow = [&](const TNewWindowRequest& r) {
        asked.push_back(r.Uri + (r.FromAppDocument ? " app" : " web") + (r.IsUserInitiated ? " user" : " script"));
        // Grants only file: addresses, by checking for the prefix at position 0.
        return r.Uri.rfind("file:", 0) == 0;
    };
    EXPECT_TRUE(Engine().RequestNewWindow("file:///help.html", true).Handled);
    EXPECT_FALSE(Engine().RequestNewWindow("https://example.com/", false).Handled);
    // After a web page is loaded, the next request is marked as not from an app document, as the
    // third expected entry shows.
    Load("https://example.com/");
    EXPECT_TRUE(Engine().RequestNewWindow("file:///other.html", true).Handled);
    const std::vector<std::string> expected = {"file:///help.html app user", "https://example.com/ app script",
                                               "file:///other.html web user"};
    EXPECT_EQ(asked, expected);
    // Every permission kind from 0 to 6 is answered with 1, with no owner handler involved.
    for (int kind = 0; kind <= 6; ++kind)
        EXPECT_EQ(Engine().RequestPermission(kind), 1) << "kind " << kind;
}

// A download waits, deferred and without the engine's own notice, until the
// owner chooses its file or cancels it; the owner hears the proposed file's
// name. A decision dropped unanswered, or no owner at all, cancels it.
TEST_F(WebViewWin32Test, ADownloadWaitsForTheOwnersChoiceAndIsCancelledWithoutOne)
{
    CreateView();
    Load();
    std::vector<std::string> names;
    TDownloadDecision decide;
    FView->OnDownloadStarting = [&](const TDownloadRequest& request, TDownloadDecision decision) {
        names.push_back(request.SuggestedFileName);
        // The decision is moved out, so the download stays deferred until the test calls or drops
        // it.
        decide = std::move(decision);
    };
    const std::string proposed = "C:\\users\\test\\Downloads\\report.csv";
    const TDownloadOutcome waiting = Engine().StartDownload(proposed);
    EXPECT_TRUE(waiting.Handled);
    EXPECT_TRUE(waiting.Deferred);
    EXPECT_FALSE(waiting.Completed) << "the download goes on before the owner chose";
    EXPECT_FALSE(waiting.Cancelled);
    // The owner receives only the file name of the proposed path, not its folders.
    EXPECT_EQ(names, std::vector<std::string>{"report.csv"});

    decide(std::string("D:\\chosen\\mine.csv"));
    TDownloadOutcome outcome = Engine().LastDownload();
    EXPECT_EQ(outcome.ResultFilePath, "D:\\chosen\\mine.csv");
    EXPECT_TRUE(outcome.Completed);
    EXPECT_FALSE(outcome.Cancelled);

    struct TCase {
        const char* Name;
        std::function<void()> Answer;
    };
    const TCase cases[] = {
        {"cancelled", [&] { decide(std::nullopt); }},
        {"dropped unanswered", [&] { decide = nullptr; }},
    };
    for (const TCase& c : cases) {
        Engine().StartDownload(proposed);
        EXPECT_FALSE(Engine().LastDownload().Completed) << c.Name;
        c.Answer();
        outcome = Engine().LastDownload();
        EXPECT_TRUE(outcome.Cancelled) << c.Name;
        EXPECT_TRUE(outcome.Completed) << c.Name;
        // A cancelled download keeps the engine's proposed path.
        EXPECT_EQ(outcome.ResultFilePath, proposed) << c.Name;
    }

    // With no handler the download is cancelled at once, and the handler's call count stays 3.
    FView->OnDownloadStarting = nullptr;
    outcome = Engine().StartDownload(proposed);
    EXPECT_TRUE(outcome.Cancelled) << "without an owner";
    EXPECT_TRUE(outcome.Completed);
    EXPECT_EQ(names.size(), 3u);
}

// The page's script dialogs are the view's own: titled with the app's
// name, modal on the window that holds the view, with the buttons of their
// kind. The engine waits (deferred) until the dialog is answered, and the
// answer reaches it: Accept on OK or on leaving the page, the prompt's
// text only when accepted.
TEST_F(WebViewWin32Test, ScriptDialogsShowTheAppsNameAndTheirAnswerReachesTheEngine)
{
    CreateView();
    Load();
    FView->SetScriptDialogTitle("Report – März");
    const std::vector<std::wstring> okCancel = {L"OK", L"Cancel"};
    // The ampersands are the captions' mnemonic markers, as the dialog's buttons carry them.
    const std::vector<std::wstring> leaveStay = {L"&Leave Page", L"&Stay on Page"};
    struct TCase {
        const char* Name;
        int Kind;
        const wchar_t* Click;
        std::vector<std::wstring> Buttons;
        bool Accepted;
        std::optional<std::string> ResultText;
    };
    const TCase cases[] = {
        {"alert", 0, L"OK", {L"OK"}, true, std::nullopt},
        {"confirm accepted", 1, L"OK", okCancel, true, std::nullopt},
        {"confirm cancelled", 1, L"Cancel", okCancel, false, std::nullopt},
        {"prompt accepted", 2, L"OK", okCancel, true, "Bob ✓"},
        {"prompt cancelled", 2, L"Cancel", okCancel, false, std::nullopt},
        {"leaving the page", 3, L"&Leave Page", leaveStay, true, std::nullopt},
        {"staying on the page", 3, L"&Stay on Page", leaveStay, false, std::nullopt},
    };
    for (const TCase& c : cases) {
        // A fresh answerer per case; it unhooks at the end of the iteration before the next dialog
        // opens.
        TDialogAnswerer answerer(c.Click, L"Bob ✓");
        ASSERT_TRUE(answerer.Hooked());
        const TScriptDialogOutcome opened = Engine().OpenScriptDialog(c.Kind, "Line one\nline two", "Ann");
        EXPECT_TRUE(opened.Deferred) << c.Name;
        // The dialog is shown from the message loop after the engine's call returned, so the
        // engine first sees only a deferral.
        EXPECT_FALSE(opened.Completed) << c.Name << ": the dialog waits until the engine's call returned";
        // Pumping the loop shows the dialog; the hook answers it, and the answer completes the
        // engine's deferral.
        ASSERT_TRUE(RunUntil([] { return Engine().LastScriptDialog().Completed; })) << c.Name;
        ASSERT_EQ(answerer.Shown.size(), 1u) << c.Name;
        const TShownDialog& shown = answerer.Shown.front();
        EXPECT_EQ(shown.Title, L"Report – März") << c.Name;
        EXPECT_EQ(shown.Owner, FHost) << c.Name;
        EXPECT_EQ(shown.Message, L"Line one\nline two") << c.Name;
        EXPECT_EQ(shown.Buttons, c.Buttons) << c.Name;
        // Only the prompt (kind 2) has a text box, starting with the default text "Ann" that the
        // engine passed.
        EXPECT_EQ(shown.TextBox, c.Kind == 2 ? std::optional<std::wstring>(L"Ann") : std::nullopt) << c.Name;
        const TScriptDialogOutcome outcome = Engine().LastScriptDialog();
        EXPECT_EQ(outcome.Accepted, c.Accepted) << c.Name;
        // The typed text "Bob ✓" reaches the engine only when the prompt was accepted; otherwise
        // there is no result text.
        EXPECT_EQ(outcome.ResultText, c.ResultText) << c.Name;
    }
}

// A dialog whose view goes before it could show is never shown; the engine
// stops waiting, with the dialog cancelled.
TEST_F(WebViewWin32Test, AScriptDialogOfAViewGoneBeforeItShowedIsCancelled)
{
    CreateView();
    Load();
    TDialogAnswerer answerer(L"OK", L"");
    ASSERT_TRUE(Engine().OpenScriptDialog(1, "Sure?", "").Deferred);
    // The view goes before the loop could show the dialog, so the answerer never sees it, and the
    // engine's deferral ends as not accepted.
    FView.reset();
    Drain();
    const TScriptDialogOutcome outcome = Engine().LastScriptDialog();
    EXPECT_TRUE(outcome.Completed);
    EXPECT_FALSE(outcome.Accepted);
    EXPECT_TRUE(answerer.Shown.empty());
}

TEST_F(WebViewWin32Test, WebMessagesOfAppDocumentsReachTheOwnerAndRepliesGoOnlyToThem)
{
    CreateView();
    Load();
    std::vector<std::string> received;
    FView->OnMessage = [&](std::string_view json) { received.emplace_back(json); };
    Engine().PostFromPage("file:///index.html", R"({"id":10001,"uuid":"u1","data":{}})");
    // A message that is a plain JSON string, not an object, also reaches the owner unchanged.
    Engine().PostFromPage("file:///index.html", R"("twk-webbrowser-clicked")");
    // A message from a web origin is dropped before it reaches the owner.
    Engine().PostFromPage("https://evil.example/", R"({"id":10001,"uuid":"u2","data":{}})");
    const std::vector<std::string> expected = {R"({"id":10001,"uuid":"u1","data":{}})", R"("twk-webbrowser-clicked")"};
    EXPECT_EQ(received, expected);
    EXPECT_TRUE(FView->DocumentHasBridge());
    FView->PostJson(R"({"uuid":"u1","success":true,"result":"2025.1 ✓"})");
    Load("https://example.com/");
    EXPECT_FALSE(FView->DocumentHasBridge());
    // Once a web page is shown there is no bridge. This reply is dropped, so only the u1 reply
    // reaches the page.
    FView->PostJson(R"({"uuid":"u3","success":true,"result":1})");
    EXPECT_EQ(Engine().PostedToPage(),
              (std::vector<std::string>{R"({"uuid":"u1","success":true,"result":"2025.1 ✓"})"}));
}

// A reply reaches the page only when the document shown made the call and
// awaits its reply: the replies to a document that is gone (another app
// page loaded meanwhile) are dropped, and so are repeated or unknown ones.
TEST_F(WebViewWin32Test, RepliesGoOnlyToTheDocumentThatMadeTheCall)
{
    CreateView();
    Load();
    FView->OnMessage = [](std::string_view) {};
    Engine().PostFromPage("file:///index.html", R"({"id":10001,"uuid":"first","data":{}})");
    Engine().PostFromPage("file:///index.html", R"({"id":10001,"uuid":"pending","data":{}})");
    const std::string first = R"({"uuid": "first", "success": true, "result": "x \" y"})";
    FView->PostJson(first);
    // The same reply a second time is dropped: the call was already answered.
    FView->PostJson(first);
    Load("file:///other.html");
    ASSERT_TRUE(FView->DocumentHasBridge());
    // "pending" was asked by the previous document, so its reply is dropped after the navigation.
    FView->PostJson(R"({"uuid": "pending", "success": true, "result": "SECRET"})");
    // The uuid contains escaped quotes. The reply below carries the same escapes and is matched
    // and delivered.
    Engine().PostFromPage("file:///other.html", R"({"id":10001,"uuid":"a \"quoted\" one","data":{}})");
    const std::string quoted = R"({"uuid": "a \"quoted\" one", "success": false, "result": 1})";
    FView->PostJson(quoted);
    FView->PostJson(R"({"uuid": "unknown", "success": true, "result": 2})");
    EXPECT_EQ(Engine().PostedToPage(), (std::vector<std::string>{first, quoted}));
}

TEST_F(WebViewWin32Test, AppFileResponsesCarryStatusHeaderAndEveryByteStreamedInPieces)
{
    CreateView();
    // 3145745 bytes: 48 full 64 KiB pieces plus 17 bytes, so the last piece is a short one.
    constexpr std::uint64_t Size = 3 * 1024 * 1024 + 17;
    std::shared_ptr<TPatternSource> source;
    std::vector<std::string> asked;
    FView->OnAppFileRequest = [&](const std::string& uri) -> std::optional<TAppFileResponse> {
        asked.push_back(uri);
        if (uri == "file:///big.bin") {
            source = std::make_shared<TPatternSource>(Size);
            return TAppFileResponse{source, 200, "OK", "application/octet-stream"};
        }
        if (uri == "file:///damaged.txt")
            return TAppFileResponse{std::make_shared<TFailingSource>(), 200, "OK", "text/plain"};
        if (uri == "file:///throws.txt")
            throw EReadError("C:\\app\\throws.txt cannot be read");
        if (uri == "https://example.com/index.html")
            return TAppFileResponse{std::make_shared<TPatternSource>(1), 200, "OK", "text/html"};
        return std::nullopt;
    };
    const std::size_t objects = Tarnwick::WebView2::LiveComObjects();
    const auto big = Engine().RequestResource("file:///big.bin", 3);
    ASSERT_TRUE(big.Answered);
    EXPECT_EQ(big.StatusCode, 200);
    EXPECT_EQ(big.ReasonPhrase, "OK");
    EXPECT_EQ(big.Headers, "Content-Type: application/octet-stream");
    ASSERT_EQ(big.Body.size(), Size);
    std::uint64_t wrong = 0;
    // Counts mismatched bytes instead of stopping at the first, so a failure reports how many were
    // wrong.
    for (std::uint64_t i = 0; i < Size; ++i)
        wrong += static_cast<std::uint8_t>(big.Body[i]) != TPatternSource::Byte(i);
    EXPECT_EQ(wrong, 0u);
    EXPECT_LE(source->LargestRead, 64u * 1024) << "the content was read whole instead of streamed";

    // A handler that returns std::nullopt leaves the request unanswered.
    EXPECT_FALSE(Engine().RequestResource("file:///missing.txt", 1).Answered);
    const auto thrown = Engine().RequestResource("file:///throws.txt", 1);
    EXPECT_EQ(thrown.StatusCode, 500);
    EXPECT_EQ(thrown.ReasonPhrase, "Internal Server Error");
    // An exception thrown by the handler becomes a 500. Its message, prefixed with the address, is
    // carried in the X-Twk-Error header.
    EXPECT_NE(thrown.Headers.find("X-Twk-Error: file:///throws.txt: C:\\app\\throws.txt cannot be read"),
              std::string::npos)
        << thrown.Headers;
    const auto damaged = Engine().RequestResource("file:///damaged.txt", 1);
    // A source that fails while being read still yields an answer, with an empty body.
    EXPECT_TRUE(damaged.Answered);
    EXPECT_EQ(damaged.Body, "");
    // Every response stream made above has been released.
    EXPECT_EQ(Tarnwick::WebView2::LiveComObjects(), objects) << "a response stream was kept";

    EXPECT_FALSE(Engine().RequestResource("https://example.com/index.html", 1).Answered)
        << "a web address passed the view's filter of app files";
    // The https request never reaches the handler, since the view's filter only covers file:
    // addresses.
    EXPECT_EQ(asked, (std::vector<std::string>{"file:///big.bin", "file:///missing.txt", "file:///throws.txt",
                                               "file:///damaged.txt"}));
}

// The request's Range header picks the bytes of a seekable app file: 206
// with Content-Range, 416 where none of them exist, the whole file else.
TEST_F(WebViewWin32Test, RangesOfAppFilesAnswerWithTheirBytes)
{
    CreateView();
    constexpr std::uint64_t Size = 1000;
    FView->OnAppFileRequest = [&](const std::string& uri) -> std::optional<TAppFileResponse> {
        return TAppFileResponse{std::make_shared<TPatternSource>(Size, uri == "file:///clip.webm"), 200, "OK",
                                "video/webm"};
    };
    // Builds the expected body for the inclusive byte range [first, last] from the same pattern
    // the source produces.
    const auto bytes = [](std::uint64_t first, std::uint64_t last) {
        std::string text;
        for (std::uint64_t i = first; i <= last; ++i)
            text += static_cast<char>(TPatternSource::Byte(i));
        return text;
    };
    struct TCase {
        const char* Uri;
        const char* Range;
        int Status;
        std::string Headers;
        std::string Body;
    };
    const std::string seekable = "Content-Type: video/webm\r\nAccept-Ranges: bytes";
    const TCase cases[] = {
        {"file:///clip.webm", "bytes=5-9", 206, seekable + "\r\nContent-Range: bytes 5-9/1000", bytes(5, 9)},
        {"file:///clip.webm", "bytes=990-", 206, seekable + "\r\nContent-Range: bytes 990-999/1000", bytes(990, 999)},
        {"file:///clip.webm", "bytes=-3", 206, seekable + "\r\nContent-Range: bytes 997-999/1000", bytes(997, 999)},
        {"file:///clip.webm", "bytes=1000-", 416, seekable + "\r\nContent-Range: bytes */1000", ""},
        {"file:///clip.webm", "", 200, seekable, bytes(0, Size - 1)},
        {"file:///packed.bin", "bytes=5-9", 200, "Content-Type: video/webm", bytes(0, Size - 1)},
    };
    for (const TCase& c : cases) {
        const auto served = Engine().RequestResource(c.Uri, 3, c.Range);
        ASSERT_TRUE(served.Answered) << c.Range;
        EXPECT_EQ(served.StatusCode, c.Status) << c.Range;
        EXPECT_EQ(served.Headers, c.Headers) << c.Range;
        EXPECT_EQ(served.Body, c.Body) << c.Uri << " " << c.Range;
    }
}

// The engine's window fills the view but for the marquee along its bottom
// edge; once the first navigation completed, the marquee is gone and the
// browser has the whole view.
TEST_F(WebViewWin32Test, TheBrowserFillsTheViewButTheMarqueeUntilTheFirstNavigation)
{
    CreateView();
    HWND widget = static_cast<HWND>(FView->Widget());
    struct TCase {
        int Width, Height;
    };
    const auto bounds = [] {
        const RECT r = Engine().Bounds();
        return std::vector<LONG>{r.left, r.top, r.right, r.bottom};
    };
    ASSERT_TRUE(FView->MarqueeShown());
    for (const TCase& c : {TCase{800, 600}, TCase{333, 101}}) {
        MoveWindow(widget, 0, 0, c.Width, c.Height, TRUE);
        // The marquee takes the bottom 4 pixels; for 333x101 the browser's bounds end at 97.
        EXPECT_EQ(bounds(), (std::vector<LONG>{0, 0, c.Width, c.Height - 4})) << c.Width << "x" << c.Height;
    }
    Load();
    ASSERT_FALSE(FView->MarqueeShown());
    // When the marquee goes, the browser takes the whole view at once, without the widget being
    // moved.
    EXPECT_EQ(bounds(), (std::vector<LONG>{0, 0, 333, 101}));
    MoveWindow(widget, 0, 0, 801, 600, TRUE);
    EXPECT_EQ(bounds(), (std::vector<LONG>{0, 0, 801, 600}));
}

TEST_F(WebViewWin32Test, MinimizeHidesTheBrowserRestoreShowsItOtherCommandsLeaveIt)
{
    CreateView();
    HWND window = FView->EngineWindow();
    SendMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_FALSE(Engine().Visible());
    SendMessageW(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    // Maximize leaves the browser hidden; only restore shows it again, giving exactly two
    // visibility calls.
    EXPECT_FALSE(Engine().Visible());
    SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(Engine().Visible());
    EXPECT_EQ(CallsStartingWith("put_IsVisible"), (std::vector<std::string>{"put_IsVisible 0", "put_IsVisible 1"}));
}

TEST_F(WebViewWin32Test, AShortcutOfTheWindowIsHandledOtherKeysReachThePage)
{
    CreateView();
    // The first argument 1 marks a key release, which is never handled. Only the 'S' press is
    // marked handled, giving one put_Handled call.
    EXPECT_TRUE(Engine().PressAcceleratorKey(0, 'S', 0x1F0001));
    EXPECT_FALSE(Engine().PressAcceleratorKey(1, 'S', 0x1F0001)) << "a key release";
    EXPECT_FALSE(Engine().PressAcceleratorKey(0, 'T', 0x140001));
    EXPECT_EQ(CallsStartingWith("put_Handled"), std::vector<std::string>{"put_Handled 1"});
}

TEST_F(WebViewWin32Test, TabbingOutOfThePageMovesToTheNextTabStopProgrammaticChangesNothing)
{
    CreateView();
    HWND window = FView->EngineWindow();
    MoveWindow(static_cast<HWND>(FView->Widget()), 0, 0, 400, 300, FALSE);
    // A tab stop placed below the view in the host, for focus to move to when the page is tabbed
    // out of.
    HWND button = CreateWindowExW(0, L"BUTTON", L"next", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 320, 80, 24, FHost,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(FHost, SW_SHOW);
    SetFocus(window);
    Drain();
    ASSERT_EQ(GetFocus(), window);
    // Giving the engine's window focus sends focus on into the page with one MoveFocus call.
    EXPECT_EQ(CallsStartingWith("MoveFocus"), std::vector<std::string>{"MoveFocus 0"}) << "focus goes on into the page";
    // Request 0 leaves focus in the engine's window; request 1 moves it to the next tab stop, the
    // button.
    Engine().RequestMoveFocus(0);
    EXPECT_EQ(GetFocus(), window);
    Engine().RequestMoveFocus(1);
    EXPECT_EQ(GetFocus(), button);
    EXPECT_TRUE(CallsStartingWith("put_Handled").empty()) << "the request is never marked handled";
    FView->Focus();
    EXPECT_EQ(GetFocus(), window);
    // Three MoveFocus calls in all: the one checked above and the ones made by Focus().
    EXPECT_EQ(CallsStartingWith("MoveFocus").size(), 3u) << "the window's focus and then the page's";
}

TEST_F(WebViewWin32Test, ScriptsReportTheirResultAsJson)
{
    CreateView();
    struct TCase {
        HRESULT Result;
        const char* Json;
        bool Ok;
    };
    // The engine's result text is passed on as given. A failing HRESULT reports false along with
    // the engine's text.
    for (const TCase& c : {TCase{S_OK, R"({"a":"ü"})", true}, TCase{E_FAIL, "null", false}}) {
        Engine().SetScriptResult(c.Result, c.Json);
        std::vector<std::string> done;
        FView->RunScript("({a: 'ü'})", [&](bool ok, const std::string& json) {
            done.push_back(std::string(ok ? "ok " : "failed ") + json);
        });
        ASSERT_TRUE(RunUntil([&] { return !done.empty(); }));
        EXPECT_EQ(done, std::vector<std::string>{std::string(c.Ok ? "ok " : "failed ") + c.Json});
    }
    EXPECT_TRUE(Contains(Engine().Calls(), "ExecuteScript ({a: 'ü'})"));
}

// Only an app document has the bridge: not about:blank in any letter case,
// not a web page, not the engine's error page. Page scripts go to every
// document with a file: address, guarded there by the document's scheme
// (the engine's error page has a scheme of its own).
TEST_F(WebViewWin32Test, OnlyAnAppDocumentHasTheBridgeAndGetsPageScripts)
{
    CreateView();
    struct TCase {
        const char* Uri;
        bool FailNavigation;
        bool Bridge;
        bool PageScript;
    };
    const TCase cases[] = {
        {"about:blank", false, false, false},          {"ABOUT:BLANK", false, false, false},
        {"https://example.com/", false, false, false}, {"file:///missing.html", true, false, true},
        {"file:///index.html", false, true, true},     {"FILE:///INDEX.HTML", false, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Uri);
        // 0 means the navigation does not fail. The missing file fails and shows the engine's
        // error page, which has no bridge but still gets page scripts.
        Engine().FailNextNavigation(c.FailNavigation ? 6 : 0, false);
        Load(c.Uri);
        EXPECT_EQ(FView->DocumentHasBridge(), c.Bridge);
        const std::size_t before = CallsStartingWith("ExecuteScript").size();
        FView->RunPageScript("window.twk.x = 1;");
        const std::vector<std::string> scripts = CallsStartingWith("ExecuteScript");
        ASSERT_EQ(scripts.size(), before + (c.PageScript ? 1 : 0));
        if (c.PageScript) {
            // A page script is wrapped in a check of the document's protocol, so it runs only
            // where the document really is a file: document.
            EXPECT_EQ(scripts.back(), "ExecuteScript if (window.location.protocol === 'file:') { window.twk.x = 1; }");
        }
    }
}

} // namespace
