// The web view (IWebView) on WebView2. A host window holds the engine's
// window and a 4-pixel progress marquee along its bottom edge, which runs
// until the first navigation completes. The loader library is bound at run
// time; the environment, controller and browser are created on the
// user-interface thread (the engine's objects belong to the single-threaded
// apartment that created them, and its completions arrive through that
// thread's message loop). App files are served through the engine's
// resource filter for file:// addresses; every permission is granted.
#include "platform/win32/WebView_win32.h"

#include <atomic>
#include <exception>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "platform/win32/ByteSourceStream.h"
#include "platform/win32/ComHandler.h"
#include "platform/win32/ParkingWindow.h"
#include "platform/win32/ScriptDialog_win32.h"
#include "platform/win32/WebView2.h"
#include "shared/payload/ByteRange.h"
#include "shared/text/Json.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/Utf8.h"

namespace Tarnwick::WebView2 {

std::atomic<std::size_t> Detail::ComObjectCount{0};

std::size_t LiveComObjects()
{
    return Detail::ComObjectCount.load();
}

namespace {

TCallbackErrorHandler& CallbackErrorHandler()
{
    static TCallbackErrorHandler handler;
    return handler;
}

std::string Describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown error";
    }
}

} // namespace

void SetCallbackErrorHandler(TCallbackErrorHandler handler)
{
    CallbackErrorHandler() = std::move(handler);
}

UINT ShortCutMessage()
{
    static const UINT message = RegisterWindowMessageW(L"TwkIsShortCut");
    return message;
}

void Detail::ReportCallbackError(std::exception_ptr error)
{
    if (const auto& handler = CallbackErrorHandler()) {
        handler(error);
        return;
    }
    const std::wstring text =
        Shared::Utf8::ToWide("The web view failed while handling an event of the engine: " + Describe(error));
    MessageBoxW(nullptr, text.c_str(), nullptr, MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

} // namespace Tarnwick::WebView2

namespace Tarnwick::Platform {

using namespace Tarnwick::WebView2;
namespace Utf8 = Shared::Utf8;
namespace Text = Shared::Text;

namespace {

constexpr const wchar_t* HostClassName = L"TwkWebViewHost";
constexpr const wchar_t* EngineClassName = L"TwkWebView";
constexpr const wchar_t* LoaderFileName = L"WebView2LoaderWin64.dll";
constexpr int MarqueeHeight = 4;
constexpr UINT MarqueeIntervalMs = 30;
// Runs a queued step (lParam: a heap std::function) on the UI thread.
constexpr UINT WM_TWK_RUN = WM_APP + 0x2E0;

std::wstring Wide(const std::string& text)
{
    return Utf8::ToWide(text);
}

// Takes over a string the engine allocated, and frees it.
std::string TakeString(LPWSTR text)
{
    if (!text)
        return {};
    std::string result = Utf8::FromWide(text);
    CoTaskMemFree(text);
    return result;
}

bool IsAppDocumentUri(const std::string& uri)
{
    return Text::StartsWithNoCase(uri, "file:");
}

// The uuid of a bridge call as the dispatcher reads it, from the start of
// the message only.
std::optional<std::string> CallUuid(const std::string& json)
{
    return Shared::ReadBridgeMessageHead(json).Uuid;
}

// The uuid a reply answers. The bridge's replies begin with it, so only
// that JSON string is read, whatever the size of the result that follows;
// a message written otherwise is read whole.
std::optional<std::string> ReplyUuid(const std::string& json)
{
    constexpr std::string_view prefix = "{\"uuid\": \"";
    if (std::string_view(json).substr(0, prefix.size()) != prefix)
        return CallUuid(json);
    std::size_t end = prefix.size();
    while (end < json.size() && json[end] != '"')
        end += json[end] == '\\' ? 2 : 1;
    Shared::TJsonDocument document;
    if (end >= json.size() ||
        !Shared::ParseBridgeJson(std::string_view(json).substr(prefix.size() - 1, end - prefix.size() + 2), document) ||
        !document.IsString())
        return std::nullopt;
    return std::string(document.GetString(), document.GetStringLength());
}

std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

// The loader library's environment entry point, bound once and kept for
// the life of the process.
TCreateCoreWebView2EnvironmentWithOptions& CreateEnvironmentEntry()
{
    static TCreateCoreWebView2EnvironmentWithOptions entry = nullptr;
    return entry;
}

// Loads the library from `path` (its usual file name, searched as the
// system searches libraries, when empty). A failure leaves nothing bound,
// so that the next view tries again.
bool BindLoaderLibrary(const std::string& path)
{
    static HMODULE module = nullptr;
    if (module)
        return true;
    const std::wstring file = path.empty() ? std::wstring(LoaderFileName) : Wide(path);
    module = LoadLibraryW(file.c_str());
    if (!module)
        return false;
    CreateEnvironmentEntry() = reinterpret_cast<TCreateCoreWebView2EnvironmentWithOptions>(
        reinterpret_cast<void*>(GetProcAddress(module, CreateEnvironmentWithOptionsExport)));
    return true;
}

// Asks the top-level window `form` whether the key is one of its shortcuts
// (and so has run it).
bool IsShortCut(HWND form, UINT message, UINT key, INT keyData)
{
    MSG keyMessage{};
    keyMessage.hwnd = form;
    keyMessage.message = message;
    keyMessage.wParam = key;
    keyMessage.lParam = keyData;
    return SendMessageW(form, ShortCutMessage(), 0, reinterpret_cast<LPARAM>(&keyMessage)) != 0;
}

// The key message an accelerator key event stands for.
UINT KeyMessageOf(COREWEBVIEW2_KEY_EVENT_KIND kind)
{
    static constexpr UINT Messages[] = {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP};
    const auto index = static_cast<std::size_t>(kind);
    return index < std::size(Messages) ? Messages[index] : 0;
}

void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, HBRUSH background)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = name;
    RegisterClassExW(&windowClass);
}

// Settings that the view gives the engine once its browser exists.
struct TSettings {
    std::vector<std::string> DocumentScripts;
    bool ZoomControl = false;
    bool Inspector = false;
    bool ContextMenu = false;
    std::optional<double> Zoom;
};

// A download of the engine waiting for its destination: the answer goes to
// the event's args, then the deferral completes. One never decided (its
// decision dropped unanswered) is cancelled.
class TPendingDownload {
public:
    TPendingDownload(TComPtr<ICoreWebView2DownloadStartingEventArgs> args, TComPtr<ICoreWebView2Deferral> deferral)
        : FArgs(std::move(args)), FDeferral(std::move(deferral))
    {
    }
    ~TPendingDownload() { Decide(std::nullopt); }
    TPendingDownload(const TPendingDownload&) = delete;
    TPendingDownload& operator=(const TPendingDownload&) = delete;

    void Decide(const std::optional<std::string>& path)
    {
        if (std::exchange(FDecided, true))
            return;
        if (path)
            FArgs->put_ResultFilePath(Shared::Utf8::ToWide(*path).c_str());
        else
            FArgs->put_Cancel(TRUE);
        if (FDeferral)
            FDeferral->Complete();
    }

private:
    TComPtr<ICoreWebView2DownloadStartingEventArgs> FArgs;
    TComPtr<ICoreWebView2Deferral> FDeferral;
    bool FDecided = false;
};

// A script dialog of the engine waiting for the user: the answer goes to
// the event's args, then the deferral completes. One never answered (the
// view gone first) is left cancelled.
class TPendingScriptDialog {
public:
    TPendingScriptDialog(TComPtr<ICoreWebView2ScriptDialogOpeningEventArgs> args,
                         TComPtr<ICoreWebView2Deferral> deferral)
        : FArgs(std::move(args)), FDeferral(std::move(deferral))
    {
    }
    ~TPendingScriptDialog()
    {
        if (FDeferral)
            FDeferral->Complete();
    }
    TPendingScriptDialog(const TPendingScriptDialog&) = delete;
    TPendingScriptDialog& operator=(const TPendingScriptDialog&) = delete;

    void Answer(const TScriptDialogAnswer& answer)
    {
        if (answer.Text)
            FArgs->put_ResultText(answer.Text->c_str());
        if (answer.Accepted)
            FArgs->Accept();
    }

private:
    TComPtr<ICoreWebView2ScriptDialogOpeningEventArgs> FArgs;
    TComPtr<ICoreWebView2Deferral> FDeferral;
};

TScriptDialogKind KindOf(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind)
{
    switch (kind) {
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM:
        return TScriptDialogKind::Confirm;
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT:
        return TScriptDialogKind::Prompt;
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD:
        return TScriptDialogKind::LeavePage;
    default:
        return TScriptDialogKind::Alert;
    }
}

// Takes over a string the engine allocated, and frees it.
std::wstring TakeWide(LPWSTR text)
{
    std::wstring result = text ? text : L"";
    CoTaskMemFree(text);
    return result;
}

} // namespace

struct TWebView::TImpl {
    TWebView& Owner;
    TEngineOptions Options;
    HWND Host = nullptr;
    HWND Marquee = nullptr;
    HWND Window = nullptr; // the engine's window
    bool ComInitialized = false;
    TWebViewState State = TWebViewState::Creating;
    // Written also by the environment's completion, which the engine may
    // call on a thread of its own.
    std::atomic<HRESULT> LastErrorCode{S_OK};
    TSettings Settings;
    std::wstring ScriptDialogTitle; // the heading of the page's script dialogs
    std::string PendingUrl; // opened once the browser exists
    TComPtr<ICoreWebView2Environment> Environment;
    TComPtr<ICoreWebView2Controller> Controller;
    TComPtr<ICoreWebView2> WebView;
    TComPtr<ICoreWebView2Settings> EngineSettings;
    // The browser's download event, where the engine has it.
    TComPtr<ICoreWebView2_4> WebView4;
    EventRegistrationToken DownloadToken{};
    // The browser's event tokens and the controller's, in subscription order.
    EventRegistrationToken WebViewTokens[8]{};
    EventRegistrationToken ControllerTokens[2]{};
    bool ShowingErrorPage = false;
    // The uuids of the calls of the document shown that await their reply,
    // with how many replies each awaits. A reply goes to the page only when
    // it answers one of them: the replies to a document that is gone are
    // dropped, never delivered to the document that replaced it.
    std::map<std::string, int> AwaitedReplies;
    // Completions and events of the engine find it cleared once the view is
    // gone.
    std::shared_ptr<TImpl*> Link = std::make_shared<TImpl*>(this);

    TImpl(TWebView& owner, TEngineOptions options) : Owner(owner), Options(std::move(options))
    {
        ComInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        CreateWindows();
        // Creation starts from the message loop: the owner finishes its own
        // set-up first.
        Queue([this] { CreateEnvironment(); });
    }

    ~TImpl()
    {
        *Link = nullptr;
        Close();
        SetWindowLongPtrW(Host, GWLP_USERDATA, 0);
        DestroyWindow(Host); // and its children
        if (ComInitialized)
            CoUninitialize();
    }

    bool Record(HRESULT result)
    {
        LastErrorCode = result;
        return SUCCEEDED(result);
    }

    // ---- the windows ------------------------------------------------------------

    void CreateWindows()
    {
        static const bool registered = [] {
            INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
            InitCommonControlsEx(&controls);
            RegisterWindowClass(HostClassName, HostProc, GetSysColorBrush(COLOR_BTNFACE));
            RegisterWindowClass(EngineClassName, EngineProc, nullptr);
            return true;
        }();
        (void)registered;
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        Host = CreateWindowExW(WS_EX_CONTROLPARENT, HostClassName, L"WebView", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                               0, 0, 658, 484, ParkingWindow(), nullptr, instance, this);
        Marquee = CreateWindowExW(0, PROGRESS_CLASSW, L"ProgressBar", WS_CHILD | WS_VISIBLE | PBS_MARQUEE, 0, 0, 0,
                                  MarqueeHeight, Host, nullptr, instance, nullptr);
        SendMessageW(Marquee, PBM_SETMARQUEE, TRUE, MarqueeIntervalMs);
        Window = CreateWindowExW(0, EngineClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP, 0, 0, 0,
                                 0, Host, nullptr, instance, this);
        Layout();
    }

    static TImpl* Of(HWND window, UINT message, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        return reinterpret_cast<TImpl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    }

    static LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        TImpl* impl = Of(window, message, lParam);
        if (message == WM_SIZE && impl)
            impl->Layout();
        return DefWindowProcW(window, message, wParam, lParam);
    }

    static LRESULT CALLBACK EngineProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        TImpl* impl = Of(window, message, lParam);
        if (!impl)
            return DefWindowProcW(window, message, wParam, lParam);
        switch (message) {
        case WM_TWK_RUN:
            RunQueued(lParam);
            return 0;
        case WM_SIZE:
            impl->ApplyBounds();
            return 0;
        case WM_SETFOCUS:
            impl->FocusBrowser();
            return 0;
        case WM_SHOWWINDOW:
            impl->ShowBrowser(wParam != FALSE);
            break;
        case WM_SYSCOMMAND:
            if (impl->Controller) {
                impl->SystemCommand(wParam & 0xFFF0);
                return 0;
            }
            break;
        case WM_DESTROY:
            impl->DropQueuedSteps();
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            break;
        default:
            break;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    bool MarqueeShown() const { return (GetWindowLongW(Marquee, GWL_STYLE) & WS_VISIBLE) != 0; }

    // The marquee along the bottom edge while it runs; the engine's window
    // fills the rest.
    void Layout()
    {
        RECT area{};
        GetClientRect(Host, &area);
        const int bar = MarqueeShown() ? MarqueeHeight : 0;
        MoveWindow(Marquee, 0, area.bottom - MarqueeHeight, area.right, MarqueeHeight, TRUE);
        MoveWindow(Window, 0, 0, area.right, area.bottom - bar, TRUE);
    }

    void HideMarquee()
    {
        if (!MarqueeShown())
            return;
        ShowWindow(Marquee, SW_HIDE);
        Layout();
    }

    // The browser fills the engine window's client area.
    void ApplyBounds()
    {
        if (!Controller)
            return;
        RECT area{};
        GetClientRect(Window, &area);
        Record(Controller->put_Bounds(area));
    }

    void ShowBrowser(bool visible)
    {
        if (Controller)
            Record(Controller->put_IsVisible(visible ? TRUE : FALSE));
    }

    void SystemCommand(WPARAM command)
    {
        if (command == SC_MINIMIZE)
            ShowBrowser(false);
        else if (command == SC_RESTORE)
            ShowBrowser(true);
    }

    void FocusBrowser()
    {
        if (Controller)
            Record(Controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC));
    }

    // ---- the UI thread's queue --------------------------------------------------

    // Runs `step` now when called on the view's thread, otherwise queues it
    // there without waiting.
    void HandToUiThread(std::function<void()> step)
    {
        if (GetWindowThreadProcessId(Window, nullptr) == GetCurrentThreadId()) {
            step();
            return;
        }
        Queue(std::move(step));
    }

    // Runs `step` from the message loop, after the message being handled now.
    void Queue(std::function<void()> step)
    {
        auto* work = new std::function<void()>(std::move(step));
        if (!::PostMessageW(Window, WM_TWK_RUN, 0, reinterpret_cast<LPARAM>(work)))
            delete work;
    }

    static void RunQueued(LPARAM lParam)
    {
        std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(lParam));
        try {
            (*work)();
        } catch (...) {
            Detail::ReportCallbackError(std::current_exception());
        }
    }

    // Steps still queued when the window goes are dropped.
    void DropQueuedSteps()
    {
        MSG message;
        while (PeekMessageW(&message, Window, WM_TWK_RUN, WM_TWK_RUN, PM_REMOVE))
            delete reinterpret_cast<std::function<void()>*>(message.lParam);
    }

    // ---- creation ---------------------------------------------------------------

    void RaiseCreated(bool ok)
    {
        if (Owner.OnCreated)
            Owner.OnCreated(ok);
    }

    void CreateEnvironment()
    {
        if (!BindLoaderLibrary(Options.LoaderPath) || !CreateEnvironmentEntry()) {
            Record(E_FAIL);
            RaiseCreated(false);
            return;
        }
        const std::shared_ptr<TImpl*> link = Link;
        auto* handler = MakeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            Iid::EnvironmentCompletedHandler, [link](HRESULT result, ICoreWebView2Environment* environment) {
                if (TImpl* impl = *link)
                    impl->EnvironmentCompleted(result, environment);
            });
        const std::wstring folder = Wide(Options.UserDataFolder);
        const HRESULT result =
            CreateEnvironmentEntry()(nullptr, folder.empty() ? nullptr : folder.c_str(), nullptr, handler);
        handler->Release();
        if (!Record(result))
            RaiseCreated(false);
    }

    void EnvironmentCompleted(HRESULT result, ICoreWebView2Environment* environment)
    {
        if (!Record(result) || !environment) {
            HandToUiThread([this] { RaiseCreated(false); });
            return;
        }
        Environment = TComPtr<ICoreWebView2Environment>::Share(environment);
        HandToUiThread([this] { CreateController(); });
    }

    void CreateController()
    {
        const std::shared_ptr<TImpl*> link = Link;
        auto* handler = MakeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            Iid::ControllerCompletedHandler, [link](HRESULT result, ICoreWebView2Controller* controller) {
                if (TImpl* impl = *link)
                    impl->ControllerCompleted(result, controller);
            });
        Record(Environment->CreateCoreWebView2Controller(Window, handler));
        handler->Release();
    }

    // The browser gets what was given before it existed, the owner hears of
    // it, and only then are the engine's events subscribed: what the owner
    // starts there takes effect asynchronously, after the subscriptions.
    void ControllerCompleted(HRESULT result, ICoreWebView2Controller* controller)
    {
        if (!Record(result) || !controller || !ObtainBrowser(controller)) {
            if (SUCCEEDED(LastErrorCode))
                Record(E_FAIL);
            Fail();
            return;
        }
        State = TWebViewState::Created;
        ApplySettings();
        RaiseCreated(true);
        Subscribe();
        ApplyBounds();
        if (!PendingUrl.empty())
            Owner.Navigate(std::exchange(PendingUrl, std::string()));
    }

    bool ObtainBrowser(ICoreWebView2Controller* controller)
    {
        Controller = TComPtr<ICoreWebView2Controller>::Share(controller);
        if (!Record(Controller->get_CoreWebView2(WebView.Put())) || !WebView)
            return false;
        return Record(WebView->get_Settings(EngineSettings.Put())) && EngineSettings;
    }

    void Fail()
    {
        State = TWebViewState::Failed;
        RaiseCreated(false);
    }

    void PutSetting(HRESULT (STDMETHODCALLTYPE ICoreWebView2Settings::*setter)(BOOL), bool value)
    {
        if (EngineSettings)
            Record((EngineSettings.Get()->*setter)(value ? TRUE : FALSE));
    }

    // Scripts, the settings, the app-file filter and the zoom given so far.
    // Only app files are served by the view: requests of web addresses never
    // reach it (the engine raises the event only for matching requests).
    void ApplySettings()
    {
        for (const std::string& script : Settings.DocumentScripts)
            WebView->AddScriptToExecuteOnDocumentCreated(Wide(script).c_str(), nullptr);
        PutSetting(&ICoreWebView2Settings::put_IsScriptEnabled, true);
        PutSetting(&ICoreWebView2Settings::put_IsStatusBarEnabled, false);
        PutSetting(&ICoreWebView2Settings::put_IsWebMessageEnabled, true);
        PutSetting(&ICoreWebView2Settings::put_IsBuiltInErrorPageEnabled, true);
        PutSetting(&ICoreWebView2Settings::put_IsZoomControlEnabled, Settings.ZoomControl);
        PutSetting(&ICoreWebView2Settings::put_AreDevToolsEnabled, Settings.Inspector);
        PutSetting(&ICoreWebView2Settings::put_AreDefaultContextMenusEnabled, Settings.ContextMenu);
        // The page's script dialogs are the view's own (ScriptDialogOpening).
        PutSetting(&ICoreWebView2Settings::put_AreDefaultScriptDialogsEnabled, false);
        Record(WebView->AddWebResourceRequestedFilter(L"file://*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL));
        if (Settings.Zoom)
            Record(Controller->put_ZoomFactor(*Settings.Zoom));
    }

    // ---- subscriptions ----------------------------------------------------------

    // A handler of the browser's or the controller's events bound to this
    // view: once the view is gone, it does nothing.
    template <typename THandlerInterface, typename TSender, typename TArgs>
    THandlerInterface* Handler(const IID& iid, void (TImpl::*method)(TArgs*))
    {
        const std::shared_ptr<TImpl*> link = Link;
        return MakeHandler<THandlerInterface>(iid, [link, method](TSender*, TArgs* args) {
            if (TImpl* impl = *link)
                (impl->*method)(args);
        });
    }

    template <typename THandlerInterface, typename TArgs>
    void AddWebViewEvent(int index,
                         HRESULT (STDMETHODCALLTYPE ICoreWebView2::*add)(THandlerInterface*, EventRegistrationToken*),
                         const IID& iid, void (TImpl::*method)(TArgs*))
    {
        THandlerInterface* handler = Handler<THandlerInterface, ICoreWebView2>(iid, method);
        (WebView.Get()->*add)(handler, &WebViewTokens[index]);
        handler->Release();
    }

    template <typename THandlerInterface, typename TArgs>
    void AddControllerEvent(int index,
                            HRESULT (STDMETHODCALLTYPE ICoreWebView2Controller::*add)(THandlerInterface*,
                                                                                      EventRegistrationToken*),
                            const IID& iid, void (TImpl::*method)(TArgs*))
    {
        THandlerInterface* handler = Handler<THandlerInterface, ICoreWebView2Controller>(iid, method);
        (Controller.Get()->*add)(handler, &ControllerTokens[index]);
        handler->Release();
    }

    // Downloads come through a later interface of the browser, where the
    // engine has it.
    void SubscribeDownloads()
    {
        if (FAILED(WebView->QueryInterface(Iid::WebView4, reinterpret_cast<void**>(WebView4.Put()))) || !WebView4)
            return;
        auto* handler = Handler<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2>(
            Iid::DownloadStartingEventHandler, &TImpl::DownloadStarting);
        WebView4->add_DownloadStarting(handler, &DownloadToken);
        handler->Release();
    }

    // The events the view answers; return codes are ignored.
    void Subscribe()
    {
        AddWebViewEvent(0, &ICoreWebView2::add_NavigationCompleted, Iid::NavigationCompletedEventHandler,
                        &TImpl::NavigationCompleted);
        AddWebViewEvent(1, &ICoreWebView2::add_ContentLoading, Iid::ContentLoadingEventHandler, &TImpl::ContentLoading);
        AddWebViewEvent(2, &ICoreWebView2::add_DocumentTitleChanged, Iid::DocumentTitleChangedEventHandler,
                        &TImpl::DocumentTitleChanged);
        AddWebViewEvent(3, &ICoreWebView2::add_NewWindowRequested, Iid::NewWindowRequestedEventHandler,
                        &TImpl::NewWindowRequested);
        AddWebViewEvent(4, &ICoreWebView2::add_WebResourceRequested, Iid::WebResourceRequestedEventHandler,
                        &TImpl::WebResourceRequested);
        AddWebViewEvent(5, &ICoreWebView2::add_PermissionRequested, Iid::PermissionRequestedEventHandler,
                        &TImpl::PermissionRequested);
        AddWebViewEvent(6, &ICoreWebView2::add_WebMessageReceived, Iid::WebMessageReceivedEventHandler,
                        &TImpl::WebMessageReceived);
        AddWebViewEvent(7, &ICoreWebView2::add_ScriptDialogOpening, Iid::ScriptDialogOpeningEventHandler,
                        &TImpl::ScriptDialogOpening);
        SubscribeDownloads();
        AddControllerEvent(0, &ICoreWebView2Controller::add_MoveFocusRequested, Iid::MoveFocusRequestedEventHandler,
                           &TImpl::MoveFocusRequested);
        AddControllerEvent(1, &ICoreWebView2Controller::add_AcceleratorKeyPressed,
                           Iid::AcceleratorKeyPressedEventHandler, &TImpl::AcceleratorKeyPressed);
    }

    // Removes every subscription in subscription order, then closes the
    // controller; return codes are ignored.
    void Close()
    {
        if (WebView) {
            WebView->remove_NavigationCompleted(WebViewTokens[0]);
            WebView->remove_ContentLoading(WebViewTokens[1]);
            WebView->remove_DocumentTitleChanged(WebViewTokens[2]);
            WebView->remove_NewWindowRequested(WebViewTokens[3]);
            WebView->remove_WebResourceRequested(WebViewTokens[4]);
            WebView->remove_PermissionRequested(WebViewTokens[5]);
            WebView->remove_WebMessageReceived(WebViewTokens[6]);
            WebView->remove_ScriptDialogOpening(WebViewTokens[7]);
            if (WebView4)
                WebView4->remove_DownloadStarting(DownloadToken);
            WebView4.Reset();
            WebView.Reset();
        }
        if (Controller) {
            Controller->remove_MoveFocusRequested(ControllerTokens[0]);
            Controller->remove_AcceleratorKeyPressed(ControllerTokens[1]);
            Controller->Close();
            Controller.Reset();
        }
        EngineSettings.Reset();
        Environment.Reset();
    }

    // ---- the engine's events ----------------------------------------------------

    void NavigationCompleted(ICoreWebView2NavigationCompletedEventArgs* args)
    {
        HideMarquee();
        if (!Owner.OnNavigationCompleted)
            return;
        BOOL success = FALSE;
        if (FAILED(args->get_IsSuccess(&success)))
            success = FALSE;
        Owner.OnNavigationCompleted(success != FALSE);
    }

    // A new document: no call of the one before awaits a reply any more, and
    // no bridge reaches the engine's error page.
    void ContentLoading(ICoreWebView2ContentLoadingEventArgs* args)
    {
        AwaitedReplies.clear();
        BOOL isErrorPage = FALSE;
        if (FAILED(args->get_IsErrorPage(&isErrorPage)))
            isErrorPage = FALSE;
        ShowingErrorPage = isErrorPage != FALSE;
    }

    void DocumentTitleChanged(IUnknown*)
    {
        if (!Owner.OnTitleChanged)
            return;
        LPWSTR title = nullptr;
        if (!Record(WebView->get_DocumentTitle(&title))) {
            CoTaskMemFree(title);
            title = nullptr;
        }
        Owner.OnTitleChanged(TakeString(title));
    }

    void NewWindowRequested(ICoreWebView2NewWindowRequestedEventArgs* args)
    {
        if (!Owner.OnNewWindow)
            return;
        LPWSTR uri = nullptr;
        BOOL userInitiated = FALSE;
        args->get_Uri(&uri);
        if (FAILED(args->get_IsUserInitiated(&userInitiated)))
            userInitiated = FALSE;
        const TNewWindowRequest request{TakeString(uri), IsAppDocument(), userInitiated != FALSE};
        if (Owner.OnNewWindow(request))
            args->put_Handled(TRUE);
    }

    // The owner's answer goes back as a response made by the environment; a
    // request the owner cannot serve gets "500 Internal Server Error" with
    // what failed, never an exception into the engine.
    void WebResourceRequested(ICoreWebView2WebResourceRequestedEventArgs* args)
    {
        if (!Owner.OnAppFileRequest)
            return;
        TComPtr<ICoreWebView2WebResourceRequest> request;
        LPWSTR uriText = nullptr;
        if (FAILED(args->get_Request(request.Put())) || !request || FAILED(request->get_Uri(&uriText)))
            return;
        const std::string uri = TakeString(uriText);
        std::optional<TAppFileResponse> response;
        try {
            response = Owner.OnAppFileRequest(uri);
        } catch (const std::exception& e) {
            Respond(args, nullptr, 500, "Internal Server Error",
                    "Content-Type: text/plain; charset=utf-8\r\nX-Twk-Error: " + OneLine(uri + ": " + e.what()));
            return;
        }
        if (!response)
            return;
        const Shared::TRangeAnswer part = Shared::AnswerRange(response->Content, RangeHeaderOf(request.Get()));
        TComPtr<IStream> stream = TComPtr<IStream>::Attach(NewByteSourceStream(part.Content));
        Respond(args, stream.Get(), part.StatusCode, part.ReasonPhrase,
                Shared::RangeResponseHeaders(part, response->ContentType));
    }

    // The request's Range header; "" when it has none.
    static std::string RangeHeaderOf(ICoreWebView2WebResourceRequest* request)
    {
        TComPtr<ICoreWebView2HttpRequestHeaders> headers;
        LPWSTR value = nullptr;
        if (FAILED(request->get_Headers(headers.Put())) || !headers || FAILED(headers->GetHeader(L"Range", &value))) {
            return {};
        }
        return TakeString(value);
    }

    void Respond(ICoreWebView2WebResourceRequestedEventArgs* args, IStream* content, int status,
                 const std::string& reason, const std::string& headers)
    {
        TComPtr<ICoreWebView2WebResourceResponse> response;
        const HRESULT made = Environment->CreateWebResourceResponse(content, status, Wide(reason).c_str(),
                                                                    Wide(headers).c_str(), response.Put());
        if (SUCCEEDED(made) && response)
            args->put_Response(response.Get());
    }

    // The engine's own download notice stays hidden; the download waits
    // (deferred) until the owner chooses where it goes, or is cancelled.
    void DownloadStarting(ICoreWebView2DownloadStartingEventArgs* args)
    {
        args->put_Handled(TRUE);
        LPWSTR proposed = nullptr;
        args->get_ResultFilePath(&proposed);
        const std::string path = proposed ? Shared::Utf8::FromWide(proposed) : std::string();
        CoTaskMemFree(proposed);
        TComPtr<ICoreWebView2Deferral> deferral;
        args->GetDeferral(deferral.Put());
        auto pending = std::make_shared<TPendingDownload>(TComPtr<ICoreWebView2DownloadStartingEventArgs>::Share(args),
                                                          std::move(deferral));
        if (!Owner.OnDownloadStarting)
            return; // `pending` goes now: cancelled
        const std::size_t delimiter = path.find_last_of("\\/");
        Owner.OnDownloadStarting(
            TDownloadRequest{{}, delimiter == std::string::npos ? path : path.substr(delimiter + 1), false},
            [pending](std::optional<std::string> chosen) { pending->Decide(chosen); });
    }

    // The view shows the page's script dialog itself, under its own heading
    // and modal on the window that holds the view. The engine waits
    // (deferred); the dialog runs from the message loop once the event's
    // handler has returned, so that its modal loop never runs inside the
    // engine's call.
    void ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventArgs* args)
    {
        COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
        args->get_Kind(&kind);
        LPWSTR text = nullptr;
        args->get_Message(&text);
        std::wstring message = TakeWide(text);
        text = nullptr;
        if (kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT)
            args->get_DefaultText(&text);
        std::wstring defaultText = TakeWide(text);
        TComPtr<ICoreWebView2Deferral> deferral;
        args->GetDeferral(deferral.Put());
        auto pending = std::make_shared<TPendingScriptDialog>(
            TComPtr<ICoreWebView2ScriptDialogOpeningEventArgs>::Share(args), std::move(deferral));
        const std::shared_ptr<TImpl*> link = Link;
        Queue([link, pending, kind, message = std::move(message), defaultText = std::move(defaultText)] {
            TImpl* impl = *link;
            if (!impl)
                return;
            pending->Answer(
                ShowScriptDialog(impl->DialogOwner(), impl->ScriptDialogTitle, KindOf(kind), message, defaultText));
        });
    }

    // The window that holds the view; none while the view is parked.
    HWND DialogOwner() const
    {
        HWND top = GetAncestor(Host, GA_ROOT);
        return top == ParkingWindow() ? nullptr : top;
    }

    void PermissionRequested(ICoreWebView2PermissionRequestedEventArgs* args)
    {
        args->put_State(COREWEBVIEW2_PERMISSION_STATE_ALLOW);
    }

    // Only app documents reach the bridge: a message of any other document
    // (a web page the app navigated to, the engine's error page) is dropped.
    void WebMessageReceived(ICoreWebView2WebMessageReceivedEventArgs* args)
    {
        if (!Owner.OnMessage)
            return;
        LPWSTR source = nullptr;
        LPWSTR jsonText = nullptr;
        args->get_Source(&source);
        if (!IsAppDocumentUri(TakeString(source)) || ShowingErrorPage || FAILED(args->get_WebMessageAsJson(&jsonText)))
            return;
        std::string json = TakeString(jsonText);
        if (const std::optional<std::string> uuid = CallUuid(json))
            ++AwaitedReplies[*uuid];
        // Handed over for the bridge to parse in place.
        Owner.OnMessage(TWebMessage(std::move(json)));
    }

    // The user tabbed out of the page: the next or previous tab stop of the
    // window gets the focus. Never marked handled.
    void MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventArgs* args)
    {
        COREWEBVIEW2_MOVE_FOCUS_REASON reason = COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC;
        if (!Record(args->get_Reason(&reason)) || reason == COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC)
            return;
        HWND dialog = GetAncestor(Window, GA_ROOT);
        HWND next =
            dialog ? GetNextDlgTabItem(dialog, Window, reason == COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS) : nullptr;
        if (next && next != Window)
            SetFocus(next);
    }

    // A key pressed in the page that is a shortcut of the top-level window
    // runs there and never reaches the page.
    void AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventArgs* args)
    {
        COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
        UINT key = 0;
        INT keyData = 0;
        if (!Record(args->get_KeyEventKind(&kind)) || !Record(args->get_VirtualKey(&key)) ||
            !Record(args->get_KeyEventLParam(&keyData)))
            return;
        HWND form = GetAncestor(Window, GA_ROOT);
        if (!form || form == ParkingWindow())
            return;
        const UINT message = KeyMessageOf(kind);
        if (message && IsShortCut(form, message, key, keyData))
            args->put_Handled(TRUE);
    }

    // ---- the document shown -----------------------------------------------------

    // Whether the reply answers a call of the document shown that awaits
    // it; it then awaits one reply less.
    bool TakeAwaitedReply(const std::string& json)
    {
        const std::optional<std::string> uuid = ReplyUuid(json);
        const auto awaited = uuid ? AwaitedReplies.find(*uuid) : AwaitedReplies.end();
        if (awaited == AwaitedReplies.end())
            return false;
        if (--awaited->second == 0)
            AwaitedReplies.erase(awaited);
        return true;
    }

    bool IsAppDocument() const
    {
        LPWSTR source = nullptr;
        return WebView && SUCCEEDED(WebView->get_Source(&source)) && IsAppDocumentUri(TakeString(source));
    }
};

// ---- TWebView -------------------------------------------------------------------

TWebView::TWebView(TEngineOptions options) : FImpl(std::make_unique<TImpl>(*this, std::move(options))) {}

TWebView::~TWebView() = default;

void* TWebView::Widget() const
{
    return FImpl->Host;
}

bool TWebView::Created() const
{
    return FImpl->State == TWebViewState::Created && FImpl->WebView;
}

TWebViewState TWebView::State() const
{
    return FImpl->State;
}

HRESULT TWebView::LastErrorCode() const
{
    return FImpl->LastErrorCode;
}

HWND TWebView::EngineWindow() const
{
    return FImpl->Window;
}

bool TWebView::MarqueeShown() const
{
    return FImpl->MarqueeShown();
}

void TWebView::Navigate(const std::string& url)
{
    if (!FImpl->WebView) {
        if (!Text::IsBlank(url))
            FImpl->PendingUrl = url;
        return;
    }
    FImpl->Record(FImpl->WebView->Navigate(Wide(url).c_str()));
}

void TWebView::Reload()
{
    if (FImpl->WebView)
        FImpl->Record(FImpl->WebView->Reload());
}

void TWebView::RunScript(const std::string& script, TScriptDone done)
{
    if (!FImpl->WebView)
        return;
    auto* handler = MakeHandler<ICoreWebView2ExecuteScriptCompletedHandler>(
        Iid::ExecuteScriptCompletedHandler, [link = FImpl->Link, done = std::move(done)](HRESULT result, LPCWSTR json) {
            if (*link && done)
                done(SUCCEEDED(result), json ? Utf8::FromWide(json) : std::string());
        });
    FImpl->WebView->ExecuteScript(Wide(script).c_str(), handler);
    handler->Release();
}

void TWebView::RunPageScript(const std::string& script)
{
    if (FImpl->IsAppDocument())
        RunScript(AppDocumentScript("file:", script));
}

void TWebView::PostJson(std::string json)
{
    // Only app documents have the bridge; a web page never receives what
    // the runtime posts, nor does an app document the replies to another.
    if (!FImpl->IsAppDocument() || !FImpl->TakeAwaitedReply(json))
        return;
    // The engine takes UTF-16: the UTF-8 text is freed before it is posted,
    // so that a large reply is not held three times.
    const std::wstring wide = Wide(json);
    std::string().swap(json);
    FImpl->Record(FImpl->WebView->PostWebMessageAsJson(wide.c_str()));
}

bool TWebView::DocumentHasBridge() const
{
    return FImpl->IsAppDocument() && !FImpl->ShowingErrorPage;
}

// The window that holds the view comes to the front, and the page takes
// the keyboard focus.
void TWebView::Focus()
{
    HWND top = GetAncestor(FImpl->Host, GA_ROOT);
    if (top && top != ParkingWindow())
        SetForegroundWindow(top);
    SetFocus(FImpl->Window);
    FImpl->FocusBrowser();
}

void TWebView::AddDocumentScript(const std::string& script)
{
    FImpl->Settings.DocumentScripts.push_back(script);
    if (FImpl->WebView)
        FImpl->WebView->AddScriptToExecuteOnDocumentCreated(Wide(script).c_str(), nullptr);
}

void TWebView::SetZoomControlEnabled(bool value)
{
    FImpl->Settings.ZoomControl = value;
    FImpl->PutSetting(&ICoreWebView2Settings::put_IsZoomControlEnabled, value);
}

void TWebView::SetInspectorEnabled(bool value)
{
    FImpl->Settings.Inspector = value;
    FImpl->PutSetting(&ICoreWebView2Settings::put_AreDevToolsEnabled, value);
}

void TWebView::SetContextMenuEnabled(bool value)
{
    FImpl->Settings.ContextMenu = value;
    FImpl->PutSetting(&ICoreWebView2Settings::put_AreDefaultContextMenusEnabled, value);
}

// 0.0 before the browser exists.
double TWebView::Zoom() const
{
    double zoom = 0.0;
    if (!FImpl->Controller || !FImpl->Record(FImpl->Controller->get_ZoomFactor(&zoom)))
        return 0.0;
    return zoom;
}

void TWebView::SetZoom(double factor)
{
    if (!FImpl->Controller) {
        FImpl->Settings.Zoom = factor;
        return;
    }
    FImpl->Record(FImpl->Controller->put_ZoomFactor(factor));
}

void TWebView::SetScriptDialogTitle(const std::string& title)
{
    FImpl->ScriptDialogTitle = Wide(title);
}

std::unique_ptr<IWebView> CreateWebView(TEngineOptions options)
{
    return std::make_unique<TWebView>(std::move(options));
}

} // namespace Tarnwick::Platform
