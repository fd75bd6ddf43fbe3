// The web view control (TEdgeBrowser) on WebView2: a child window that hosts
// the engine's controller. The loader library is bound at run time; the
// environment, controller and browser are created on the user-interface
// thread (the engine's objects belong to the single-threaded apartment that
// created them, and its completions arrive through that thread's message
// loop); engine events become the owner events of shared/EdgeEx.h.
#include "shared/EdgeEx.h"
#include "platform/win32/WebView_win32.h"

#include <cmath>
#include <exception>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <windows.h>

#include "platform/win32/ByteSourceStream.h"
#include "platform/win32/ComHandler.h"
#include "platform/win32/ParkingWindow.h"
#include "platform/win32/WebView2.h"
#include "shared/Json.h"
#include "shared/TextHelpers.h"
#include "shared/Utf8.h"


namespace Tarnwick::Shared {

using namespace Tarnwick::WebView2;
using Platform::ParkingWindow;

namespace {

// The window class that RegisterControlClass registers once; every host window of this control is
// of this class.
constexpr const wchar_t* ControlClassName = L"TwkEdgeBrowser";
// Used when EngineOptions().LoaderPath is empty, found by the system's usual library search.
constexpr const wchar_t* LoaderFileName = L"WebView2LoaderWin64.dll";
// Runs a queued step (lParam: a heap std::function) on the UI thread.
constexpr UINT WM_TWK_RUN = WM_APP + 0x2E0;

std::wstring Wide(const std::string& text)
{
    return Utf8::ToWide(text);
}

// Takes over a string the engine allocated, and frees it.
std::string TakeString(LPWSTR text)
{
    // A null pointer becomes an empty string, with nothing to free.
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
    return ReadBridgeMessageHead(json).Uuid;
}

// The uuid a reply answers. The bridge's replies begin with it, so only
// that JSON string is read, whatever the size of the result that follows;
// a message written otherwise is read whole.
std::optional<std::string> ReplyUuid(const std::string& json)
{
    // The fast path needs exactly this prefix, including the one space after the colon; anything
    // else goes through CallUuid. The loop steps over a backslash and the character after it, so
    // it stops only at the closing quote. For {"uuid": "abc", ...} the opening quote is at 9 and
    // the closing one at 13. The slice from 9 of length 13 - 10 + 2 = 5 is "abc" with its quotes,
    // which parses as a JSON string. An unterminated uuid gives no uuid.
    constexpr std::string_view prefix = "{\"uuid\": \"";
    if (std::string_view(json).substr(0, prefix.size()) != prefix)
        return CallUuid(json);
    std::size_t end = prefix.size();
    while (end < json.size() && json[end] != '"')
        end += json[end] == '\\' ? 2 : 1;
    TJsonDocument document;
    if (end >= json.size() ||
        !ParseBridgeJson(std::string_view(json).substr(prefix.size() - 1, end - prefix.size() + 2), document) ||
        !document.IsString())
        return std::nullopt;
    return std::string(document.GetString(), document.GetStringLength());
}

const char* PermissionKindName(COREWEBVIEW2_PERMISSION_KIND kind)
{
    // Indexed by the kind's numeric value; any value past the end of the table reads as "unknown".
    static constexpr const char* Names[] = {"unknown",       "microphone",    "camera",        "geolocation",
                                            "notifications", "other-sensors", "clipboard-read"};
    const auto index = static_cast<std::size_t>(kind);
    return index < std::size(Names) ? Names[index] : Names[0];
}

// The loader library, bound once and kept for the life of the process.
struct TLoader {
    // Null until the library loads. Once set it is never unloaded, so the two function pointers
    // stay usable for the life of the process.
    HMODULE Module = nullptr;
    TCreateCoreWebView2EnvironmentWithOptions CreateEnvironment = nullptr;
    TGetAvailableCoreWebView2BrowserVersionString GetVersion = nullptr;
};

TLoader& Loader()
{
    static TLoader loader;
    return loader;
}

// Loads the library from `path` (its usual file name, searched as the
// system searches libraries, when empty). A failure leaves nothing bound,
// so that the next call tries again.
bool BindLoaderLibrary(const std::string& path)
{
    TLoader& loader = Loader();
    // Once the library is bound, a later call returns true at once, whatever path it names.
    if (loader.Module)
        return true;
    const std::wstring file = path.empty() ? std::wstring(LoaderFileName) : Wide(path);
    HMODULE module = LoadLibraryW(file.c_str());
    if (!module)
        return false;
    loader.Module = module;
    // An export the library lacks stays null while the module stays bound, so a later call does
    // not retry. Callers test each function pointer themselves.
    loader.CreateEnvironment = reinterpret_cast<TCreateCoreWebView2EnvironmentWithOptions>(
        reinterpret_cast<void*>(GetProcAddress(module, CreateEnvironmentWithOptionsExport)));
    loader.GetVersion = reinterpret_cast<TGetAvailableCoreWebView2BrowserVersionString>(
        reinterpret_cast<void*>(GetProcAddress(module, GetAvailableBrowserVersionExport)));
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
    // The form answers the registered shortcut message with a non-zero value when it took the key.
    return SendMessageW(form, ShortCutMessage(), 0, reinterpret_cast<LPARAM>(&keyMessage)) != 0;
}

// The key message an accelerator key event stands for.
UINT KeyMessageOf(COREWEBVIEW2_KEY_EVENT_KIND kind)
{
    static constexpr UINT Messages[] = {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP};
    const auto index = static_cast<std::size_t>(kind);
    // Any other kind maps to 0, which AcceleratorKeyPressed treats as a key not to pass on.
    return index < std::size(Messages) ? Messages[index] : 0;
}

} // namespace

// Everything the control holds on Win32: the host window, the engine's objects, the subscription
// tokens and the bridge bookkeeping. It lives exactly as long as its TEdgeBrowser, and its Owner
// reference is how every engine event reaches the owner's handlers.
struct TEdgeBrowser::TImpl {
    TEdgeBrowser& Owner;
    // Created under the parking window, so it exists before the owner has a parent for it;
    // SetParent moves it.
    HWND Window = nullptr;
    // Only a successful CoInitializeEx (S_OK or S_FALSE) is balanced by CoUninitialize. A thread
    // already in another apartment model gets a failure here and is left alone.
    bool ComInitialized = false;
    TComPtr<ICoreWebView2Environment> Environment;
    TComPtr<ICoreWebView2Controller> Controller;
    TComPtr<ICoreWebView2> WebView;
    TComPtr<ICoreWebView2Settings> Settings;
    // The browser's 16 event tokens and the controller's 5, in subscription order.
    EventRegistrationToken WebViewTokens[16]{};
    EventRegistrationToken ControllerTokens[5]{};
    // Set only while GotFocus runs DoEnter, so that focus the engine already has is not moved into
    // the controller a second time.
    bool WebViewFocusEventActive = false;
    // True from a ContentLoading for the engine's error page until the next ContentLoading or
    // Close. While it is set, web messages from the page are dropped.
    bool ShowingErrorPage = false;
    // The uuids of the calls of the document shown that await their reply,
    // with how many replies each awaits. A reply goes to the page only when
    // it answers one of them: the replies to a document that is gone are
    // dropped, never delivered to the document that replaced it.
    std::map<std::string, int> AwaitedReplies;
    // The creation a completion belongs to: completions of an earlier one,
    // or of a control that is gone, find it cleared.
    std::shared_ptr<TImpl*> Link;

    // Passes this as the creation parameter, so WindowProc can find the TImpl from WM_NCCREATE
    // onward. Only the window is made here; the engine starts later through CreateWebView.
    explicit TImpl(TEdgeBrowser& owner) : Owner(owner)
    {
        // A thread already set up as a multithreaded apartment makes this fail, and ComInitialized
        // then stays false.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ComInitialized = SUCCEEDED(com);
        RegisterControlClass();
        Window = CreateWindowExW(0, ControlClassName, L"", WS_CHILD | WS_CLIPCHILDREN | WS_TABSTOP, 0, 0, 0, 0,
                                 ParkingWindow(), nullptr, GetModuleHandleW(nullptr), this);
        NewLink();
    }

    // The link is cleared first, so every completion still in flight does nothing. DestroyWindow
    // then delivers WM_DESTROY, which frees the steps still queued.
    ~TImpl()
    {
        *Link = nullptr;
        DestroyWindow(Window);
        if (ComInitialized)
            CoUninitialize();
    }

    // Each creation gets a fresh shared cell. The previous cell is set to null so that handlers
    // made for it stop forwarding, and the new cell is returned for the handlers about to be made.
    std::shared_ptr<TImpl*> NewLink()
    {
        if (Link)
            *Link = nullptr;
        Link = std::make_shared<TImpl*>(this);
        return Link;
    }

    static void RegisterControlClass()
    {
        // The function-local static registers the class on first use only. A failed registration
        // shows up later as CreateWindowExW failing.
        static const bool registered = [] {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof windowClass;
            windowClass.style = CS_DBLCLKS;
            windowClass.lpfnWndProc = WindowProc;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            windowClass.lpszClassName = ControlClassName;
            return RegisterClassExW(&windowClass) != 0;
        }();
        (void)registered;
    }

    // ---- the UI thread's queue ----------------------------------------------

    // Runs `step` now when called on the control's thread, otherwise queues
    // it there without waiting.
    void HandToUiThread(std::function<void()> step)
    {
        // On the control's own thread the step runs inside the caller's stack. From any other
        // thread it waits for that thread's message loop.
        if (GetWindowThreadProcessId(Window, nullptr) == GetCurrentThreadId()) {
            step();
            return;
        }
        Queue(std::move(step));
    }

    // Runs `step` from the message loop, after the message being handled now.
    void Queue(std::function<void()> step)
    {
        // The heap copy belongs to the posted message until WindowProc takes it. If posting fails,
        // nothing else would delete it, so it is deleted here.
        auto* work = new std::function<void()>(std::move(step));
        if (!PostMessageW(Window, WM_TWK_RUN, 0, reinterpret_cast<LPARAM>(work)))
            delete work;
    }

    // Steps still queued when the window goes are dropped.
    void DropQueuedSteps()
    {
        MSG message;
        // Limited to this window and WM_TWK_RUN, so other messages stay queued.
        while (PeekMessageW(&message, Window, WM_TWK_RUN, WM_TWK_RUN, PM_REMOVE))
            delete reinterpret_cast<std::function<void()>*>(message.lParam);
    }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // Messages that arrive before WM_NCCREATE, and those after WM_DESTROY has cleared the
        // pointer, find no TImpl and go straight to DefWindowProcW.
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* impl = reinterpret_cast<TImpl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!impl)
            return DefWindowProcW(window, message, wParam, lParam);
        switch (message) {
        case WM_TWK_RUN: {
            // The unique_ptr frees the step even when it throws. An exception is reported instead
            // of passing through the window procedure into the system.
            std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(lParam));
            try {
                (*work)();
            } catch (...) {
                Detail::ReportCallbackError(std::current_exception());
            }
            return 0;
        }
        case WM_SIZE:
            // Resizing the host window resizes the browser with it.
            impl->ApplyBounds();
            return 0;
        case WM_SETFOCUS:
            impl->DoEnter();
            return 0;
        case WM_SHOWWINDOW:
            // Browser visibility follows the host window, and default processing then continues.
            impl->ShowBrowser(wParam != FALSE);
            break;
        case WM_SYSCOMMAND:
            if (impl->Controller) {
                // The system uses the low four bits of a system command, so they are masked off
                // before the command is compared with the SC_ values.
                impl->SystemCommand(wParam & 0xFFF0);
                return 0;
            }
            break;
        case WM_DESTROY:
            // Steps posted but not yet run would otherwise leak. Clearing the pointer stops any
            // later message from reaching a TImpl that is being destroyed.
            impl->DropQueuedSteps();
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            break;
        default:
            break;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    // ---- creation ------------------------------------------------------------

    void RaiseCreateCompleted(HRESULT_T result)
    {
        // Called for success and failure alike. With no handler, the outcome is only what
        // RecordHResult has stored.
        if (Owner.OnCreateWebViewCompleted)
            Owner.OnCreateWebViewCompleted(Owner, result);
    }

    void CreateEnvironment()
    {
        // The new link cuts off completions of any earlier creation before this one starts.
        const std::shared_ptr<TImpl*> link = NewLink();
        const TLoader& loader = Loader();
        // Failing to bind the library reports E_FAIL_T at once, on the caller's stack.
        if (!BindLoaderLibrary(Owner.EngineOptions().LoaderPath) || !loader.CreateEnvironment) {
            Owner.RecordHResult(E_FAIL_T);
            RaiseCreateCompleted(E_FAIL_T);
            return;
        }
        auto* handler = MakeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            Iid::EnvironmentCompletedHandler, [link](HRESULT result, ICoreWebView2Environment* environment) {
                if (TImpl* impl = *link)
                    impl->CreateEnvironmentCompleted(result, environment);
            });
        const std::string& dataFolder = Owner.EngineOptions().UserDataFolder;
        const std::wstring folder = Wide(dataFolder);
        const HRESULT result =
            loader.CreateEnvironment(nullptr, dataFolder.empty() ? nullptr : folder.c_str(), nullptr, handler);
        // Our reference to the handler is dropped once the engine has been handed it.
        handler->Release();
        // When the call itself fails, no completion will come, so the failure is reported here. On
        // success, the completion arrives later through the message loop.
        if (!Owner.RecordHResult(result))
            RaiseCreateCompleted(result);
    }

    void CreateEnvironmentCompleted(HRESULT result, ICoreWebView2Environment* environment)
    {
        Owner.RecordHResult(result);
        if (FAILED(result) || !environment) {
            // A success that comes without an environment still counts as a failure, reported as
            // E_FAIL_T.
            const HRESULT_T code = FAILED(result) ? result : E_FAIL_T;
            HandToUiThread([this, code] { RaiseCreateCompleted(code); });
            return;
        }
        // The environment is kept for the controller step and later for building web resource
        // responses.
        Environment = TComPtr<ICoreWebView2Environment>::Share(environment);
        // The controller is created as a separate step on the control's thread.
        HandToUiThread([this] { CreateController(); });
    }

    void CreateController()
    {
        // Reuses the current link instead of making a new one, because the controller belongs to
        // the same creation as its environment.
        const std::shared_ptr<TImpl*> link = Link;
        auto* handler = MakeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            Iid::ControllerCompletedHandler, [link](HRESULT result, ICoreWebView2Controller* controller) {
                if (TImpl* impl = *link)
                    impl->ControllerCompleted(result, controller);
            });
        // The browser is hosted inside the control's own window.
        Owner.RecordHResult(Environment->CreateCoreWebView2Controller(Window, handler));
        handler->Release();
    }

    void ControllerCompleted(HRESULT result, ICoreWebView2Controller* controller)
    {
        // Creation counts only when the result succeeded, a controller came back, and both the
        // browser and its settings could be read.
        const bool created = Owner.RecordHResult(result) && controller && ObtainBrowser(controller);
        if (!created) {
            // A failure with no failing code recorded, such as a null controller with S_OK, still
            // reports an error code.
            if (SUCCEEDED(Owner.LastErrorCode()))
                Owner.RecordHResult(E_FAIL_T);
            Fail();
            return;
        }
        // The state is Created before the owner hears of it, so a handler that checks the state
        // sees the new one.
        Owner.FBrowserControlState = TBrowserControlState::Created;
        RaiseCreateCompleted(result);
        if (WebView && Controller) {
            // Events are subscribed and bounds applied only after the owner's completion handler
            // has run.
            Subscribe();
            ApplyBounds();
        }
        // A URL that Navigate kept before the browser existed is opened now.
        if (!Owner.FLastURL.empty())
            Owner.Navigate(Owner.FLastURL);
    }

    bool ObtainBrowser(ICoreWebView2Controller* controller)
    {
        Controller = TComPtr<ICoreWebView2Controller>::Share(controller);
        // A getter that succeeds but gives null still fails the creation.
        if (!Owner.RecordHResult(Controller->get_CoreWebView2(WebView.Put())) || !WebView)
            return false;
        return Owner.RecordHResult(WebView->get_Settings(Settings.Put())) && Settings;
    }

    void Fail()
    {
        // With a completion handler the failure goes there. Without one it is thrown as EEdgeError
        // from inside the completion.
        Owner.FBrowserControlState = TBrowserControlState::Failed;
        const HRESULT_T code = Owner.LastErrorCode();
        if (Owner.OnCreateWebViewCompleted) {
            RaiseCreateCompleted(code);
            return;
        }
        throw EEdgeError("Failed to create Edge browser control", code);
    }

    // ---- subscriptions ---------------------------------------------------------

    // A handler of the browser's or the controller's events bound to this
    // creation: once the control is closed or gone, it does nothing.
    template <typename THandlerInterface, typename TSender, typename TArgs>
    THandlerInterface* Handler(const IID& iid, void (TImpl::*method)(TArgs*))
    {
        // Each handler holds its own copy of the link, and the member pointer decides which TImpl
        // method the event reaches.
        const std::shared_ptr<TImpl*> link = Link;
        return MakeHandler<THandlerInterface>(iid, [link, method](TSender*, TArgs* args) {
            if (TImpl* impl = *link)
                (impl->*method)(args);
        });
    }

    template <typename THandlerInterface, typename TArgs>
    void AddWebViewEvent(int index, HRESULT (STDMETHODCALLTYPE ICoreWebView2::*add)(THandlerInterface*,
                                                                                    EventRegistrationToken*),
                         const IID& iid, void (TImpl::*method)(TArgs*))
    {
        // The token is stored at index, where Unsubscribe reads it back. The handler's own
        // reference is released once the engine has the handler.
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
        // Same as AddWebViewEvent, with the token going into ControllerTokens.
        THandlerInterface* handler = Handler<THandlerInterface, ICoreWebView2Controller>(iid, method);
        (Controller.Get()->*add)(handler, &ControllerTokens[index]);
        handler->Release();
    }

    // Every event is subscribed whether or not the owner handles it: the
    // owner's handler is looked up each time an event fires. Return codes
    // are ignored.
    void Subscribe()
    {
        // The index given to each event is the token slot Unsubscribe reads back, so reordering
        // here means reordering WebViewTokenOrder too.
        AddWebViewEvent(0, &ICoreWebView2::add_NavigationStarting, Iid::NavigationStartingEventHandler,
                        &TImpl::NavigationStarting);
        AddWebViewEvent(1, &ICoreWebView2::add_NavigationCompleted, Iid::NavigationCompletedEventHandler,
                        &TImpl::NavigationCompleted);
        AddWebViewEvent(2, &ICoreWebView2::add_SourceChanged, Iid::SourceChangedEventHandler, &TImpl::SourceChanged);
        AddWebViewEvent(3, &ICoreWebView2::add_HistoryChanged, Iid::HistoryChangedEventHandler,
                        &TImpl::HistoryChanged);
        AddWebViewEvent(4, &ICoreWebView2::add_ContentLoading, Iid::ContentLoadingEventHandler,
                        &TImpl::ContentLoading);
        AddWebViewEvent(5, &ICoreWebView2::add_DocumentTitleChanged, Iid::DocumentTitleChangedEventHandler,
                        &TImpl::DocumentTitleChanged);
        AddWebViewEvent(6, &ICoreWebView2::add_NewWindowRequested, Iid::NewWindowRequestedEventHandler,
                        &TImpl::NewWindowRequested);
        // Frame navigation events use the same handler interfaces, and so the same IIDs, as page
        // navigation.
        AddWebViewEvent(7, &ICoreWebView2::add_FrameNavigationStarting, Iid::NavigationStartingEventHandler,
                        &TImpl::FrameNavigationStarting);
        AddWebViewEvent(8, &ICoreWebView2::add_FrameNavigationCompleted, Iid::NavigationCompletedEventHandler,
                        &TImpl::FrameNavigationCompleted);
        AddWebViewEvent(9, &ICoreWebView2::add_WebResourceRequested, Iid::WebResourceRequestedEventHandler,
                        &TImpl::WebResourceRequested);
        AddWebViewEvent(10, &ICoreWebView2::add_ScriptDialogOpening, Iid::ScriptDialogOpeningEventHandler,
                        &TImpl::ScriptDialogOpening);
        AddWebViewEvent(11, &ICoreWebView2::add_PermissionRequested, Iid::PermissionRequestedEventHandler,
                        &TImpl::PermissionRequested);
        AddWebViewEvent(12, &ICoreWebView2::add_ProcessFailed, Iid::ProcessFailedEventHandler, &TImpl::ProcessFailed);
        AddWebViewEvent(13, &ICoreWebView2::add_WebMessageReceived, Iid::WebMessageReceivedEventHandler,
                        &TImpl::WebMessageReceived);
        AddWebViewEvent(14, &ICoreWebView2::add_ContainsFullScreenElementChanged,
                        Iid::ContainsFullScreenElementChangedEventHandler, &TImpl::ContainsFullScreenElementChanged);
        AddWebViewEvent(15, &ICoreWebView2::add_WindowCloseRequested, Iid::WindowCloseRequestedEventHandler,
                        &TImpl::WindowCloseRequested);
        AddControllerEvent(0, &ICoreWebView2Controller::add_ZoomFactorChanged, Iid::ZoomFactorChangedEventHandler,
                           &TImpl::ZoomFactorChanged);
        AddControllerEvent(1, &ICoreWebView2Controller::add_MoveFocusRequested, Iid::MoveFocusRequestedEventHandler,
                           &TImpl::MoveFocusRequested);
        AddControllerEvent(2, &ICoreWebView2Controller::add_AcceleratorKeyPressed,
                           Iid::AcceleratorKeyPressedEventHandler, &TImpl::AcceleratorKeyPressed);
        // Both focus events share one handler interface.
        AddControllerEvent(3, &ICoreWebView2Controller::add_GotFocus, Iid::FocusChangedEventHandler,
                           &TImpl::GotFocus);
        AddControllerEvent(4, &ICoreWebView2Controller::add_LostFocus, Iid::FocusChangedEventHandler,
                           &TImpl::LostFocus);
    }

    // Removes the browser's events in subscription order but the last two
    // swapped, then the controller's: accelerator keys, got focus, lost
    // focus, move focus, zoom.
    void Unsubscribe()
    {
        using W = ICoreWebView2;
        // The removal functions in the order they run. Here WindowCloseRequested comes before
        // ContainsFullScreenElementChanged, the reverse of Subscribe.
        static constexpr HRESULT (STDMETHODCALLTYPE W::*WebViewRemovals[16])(EventRegistrationToken) = {
            &W::remove_NavigationStarting,       &W::remove_NavigationCompleted,
            &W::remove_SourceChanged,            &W::remove_HistoryChanged,
            &W::remove_ContentLoading,           &W::remove_DocumentTitleChanged,
            &W::remove_NewWindowRequested,       &W::remove_FrameNavigationStarting,
            &W::remove_FrameNavigationCompleted, &W::remove_WebResourceRequested,
            &W::remove_ScriptDialogOpening,      &W::remove_PermissionRequested,
            &W::remove_ProcessFailed,            &W::remove_WebMessageReceived,
            &W::remove_WindowCloseRequested,     &W::remove_ContainsFullScreenElementChanged,
        };
        // Maps each removal to the token slot its event was given. Removal 14
        // (WindowCloseRequested) takes token 15, and removal 15 takes token 14.
        static constexpr int WebViewTokenOrder[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 14};
        for (int i = 0; i < 16; ++i)
            (WebView.Get()->*WebViewRemovals[i])(WebViewTokens[WebViewTokenOrder[i]]);
    }

    void UnsubscribeController()
    {
        // Each removal takes the slot Subscribe gave that event: 2 for accelerator keys, 3 and 4
        // for focus, 1 for move focus and 0 for zoom.
        Controller->remove_AcceleratorKeyPressed(ControllerTokens[2]);
        Controller->remove_GotFocus(ControllerTokens[3]);
        Controller->remove_LostFocus(ControllerTokens[4]);
        Controller->remove_MoveFocusRequested(ControllerTokens[1]);
        Controller->remove_ZoomFactorChanged(ControllerTokens[0]);
    }

    void Close()
    {
        if (WebView) {
            // Events are removed while the browser reference is still held, before it is released.
            Unsubscribe();
            WebView.Reset();
        }
        if (Controller) {
            UnsubscribeController();
            // Closing the controller shuts down the browser it hosts. Environment and Settings
            // stay until the next creation replaces them.
            Controller->Close();
            Controller.Reset();
        }
        // The next document starts with no error page assumed.
        ShowingErrorPage = false;
    }

    // ---- forwarding -------------------------------------------------------------

    void StartingNavigation(ICoreWebView2NavigationStartingEventArgs* args, const TNavigationStartingEvent& event)
    {
        // With no owner handler, the URI is never read.
        if (!event)
            return;
        LPWSTR uri = nullptr;
        args->get_Uri(&uri);
        TNavigationStartingEventArgs ownerArgs{TakeString(uri)};
        event(Owner, ownerArgs);
        // Only a cancel is written back; leaving Cancel false keeps the engine's own decision.
        if (ownerArgs.Cancel)
            args->put_Cancel(TRUE);
    }
    void NavigationStarting(ICoreWebView2NavigationStartingEventArgs* args)
    {
        StartingNavigation(args, Owner.OnNavigationStarting);
    }
    void FrameNavigationStarting(ICoreWebView2NavigationStartingEventArgs* args)
    {
        StartingNavigation(args, Owner.OnFrameNavigationStarting);
    }

    void CompletedNavigation(ICoreWebView2NavigationCompletedEventArgs* args, const TNavigationCompletedEvent& event)
    {
        if (!event)
            return;
        // A getter that fails reads as an unsuccessful navigation with status 0.
        BOOL success = FALSE;
        COREWEBVIEW2_WEB_ERROR_STATUS status = 0;
        if (FAILED(args->get_IsSuccess(&success)))
            success = FALSE;
        if (FAILED(args->get_WebErrorStatus(&status)))
            status = 0;
        event(Owner, success != FALSE, status);
    }
    void NavigationCompleted(ICoreWebView2NavigationCompletedEventArgs* args)
    {
        CompletedNavigation(args, Owner.OnNavigationCompleted);
    }
    void FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventArgs* args)
    {
        CompletedNavigation(args, Owner.OnFrameNavigationCompleted);
    }

    void SourceChanged(ICoreWebView2SourceChangedEventArgs* args)
    {
        if (!Owner.OnSourceChanged)
            return;
        BOOL isNew = FALSE;
        // A getter that fails reads as the same document.
        if (FAILED(args->get_IsNewDocument(&isNew)))
            isNew = FALSE;
        Owner.OnSourceChanged(Owner, isNew != FALSE);
    }

    void HistoryChanged(IUnknown*)
    {
        if (Owner.OnHistoryChanged)
            Owner.OnHistoryChanged(Owner);
    }

    // The error page is remembered whoever listens: no bridge reaches it.
    void ContentLoading(ICoreWebView2ContentLoadingEventArgs* args)
    {
        AwaitedReplies.clear(); // a new document
        BOOL isErrorPage = FALSE;
        UINT64 navigation = 0;
        if (FAILED(args->get_IsErrorPage(&isErrorPage)))
            isErrorPage = FALSE;
        ShowingErrorPage = isErrorPage != FALSE;
        if (!Owner.OnContentLoading)
            return;
        // The navigation id is 0 when it cannot be read.
        if (FAILED(args->get_NavigationId(&navigation)))
            navigation = 0;
        Owner.OnContentLoading(Owner, ShowingErrorPage, navigation);
    }

    void DocumentTitleChanged(IUnknown*)
    {
        // The title is read afresh from the browser, not taken from the event.
        if (Owner.OnDocumentTitleChanged)
            Owner.OnDocumentTitleChanged(Owner, Owner.DocumentTitle());
    }

    void NewWindowRequested(ICoreWebView2NewWindowRequestedEventArgs* args)
    {
        if (!Owner.OnNewWindowRequested)
            return;
        LPWSTR uri = nullptr;
        BOOL userInitiated = FALSE;
        args->get_Uri(&uri);
        if (FAILED(args->get_IsUserInitiated(&userInitiated)))
            userInitiated = FALSE;
        TNewWindowRequestedEventArgs ownerArgs{TakeString(uri)};
        // FromAppDocument describes the document that asks to open the window, read from the
        // browser's current source.
        ownerArgs.FromAppDocument = IsAppDocument();
        ownerArgs.IsUserInitiated = userInitiated != FALSE;
        Owner.OnNewWindowRequested(Owner, ownerArgs);
        // Only Handled is written back; otherwise the engine proceeds as it would without a
        // handler.
        if (ownerArgs.Handled)
            args->put_Handled(TRUE);
    }

    // The owner's answer goes back as a response made by the environment; a
    // request the owner cannot serve gets "500 Internal Server Error" with
    // what failed, never an exception into the engine.
    void WebResourceRequested(ICoreWebView2WebResourceRequestedEventArgs* args)
    {
        if (!Owner.OnWebResourceRequested)
            return;
        TComPtr<ICoreWebView2WebResourceRequest> request;
        LPWSTR uri = nullptr;
        // A request or URI that cannot be read is left unanswered, for the engine to deal with.
        if (FAILED(args->get_Request(request.Put())) || !request || FAILED(request->get_Uri(&uri)))
            return;
        TWebResourceRequestedEventArgs ownerArgs{TakeString(uri), std::nullopt};
        try {
            Owner.OnWebResourceRequested(Owner, ownerArgs);
        } catch (const std::exception& e) {
            // OneLine keeps the URI and the exception text on a single header line. For example
            // "bad\r\nthing" becomes "bad  thing", so it cannot start a header of its own.
            Respond(args, nullptr, 500, "Internal Server Error",
                    "Content-Type: text/plain; charset=utf-8\r\nX-Twk-Error: " + OneLine(ownerArgs.Uri + ": " + e.what()));
            return;
        }
        // When no response is set, the owner has let the request through to the engine.
        if (!ownerArgs.Response)
            return;
        const TWebResourceResponse& response = *ownerArgs.Response;
        // Attach takes over the new stream's reference, so the stream is released when it goes out
        // of scope after Respond.
        TComPtr<IStream> stream = TComPtr<IStream>::Attach(NewByteSourceStream(response.Content));
        // Only Content-Type is sent as a header; status, reason and body come from the owner's
        // response.
        Respond(args, stream.Get(), response.StatusCode, response.ReasonPhrase,
                "Content-Type: " + response.ContentType);
    }

    static std::string OneLine(std::string text)
    {
        for (char& c : text)
            if (c == '\r' || c == '\n')
                c = ' ';
        return text;
    }

    void Respond(ICoreWebView2WebResourceRequestedEventArgs* args, IStream* content, int status,
                 const std::string& reason, const std::string& headers)
    {
        // Without an environment, or when building the response fails, the request gets no
        // response.
        if (!Environment)
            return;
        TComPtr<ICoreWebView2WebResourceResponse> response;
        const HRESULT made = Environment->CreateWebResourceResponse(content, status, Wide(reason).c_str(),
                                                                    Wide(headers).c_str(), response.Put());
        if (SUCCEEDED(made) && response)
            args->put_Response(response.Get());
    }

    void ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventArgs* args)
    {
        if (!Owner.OnScriptDialogOpening)
            return;
        LPWSTR message = nullptr;
        args->get_Message(&message);
        TScriptDialogOpeningEventArgs ownerArgs{TakeString(message)};
        Owner.OnScriptDialogOpening(Owner, ownerArgs);
    }

    void PermissionRequested(ICoreWebView2PermissionRequestedEventArgs* args)
    {
        if (!Owner.OnPermissionRequested)
            return;
        COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
        // A getter that fails leaves the kind unknown.
        args->get_PermissionKind(&kind);
        TPermissionRequestedEventArgs ownerArgs{PermissionKindName(kind)};
        Owner.OnPermissionRequested(Owner, ownerArgs);
        // Default keeps the engine's decision. Any other state is cast by value, so
        // TPermissionState must number its states the way the engine does.
        if (ownerArgs.State != TPermissionState::Default)
            args->put_State(static_cast<COREWEBVIEW2_PERMISSION_STATE>(ownerArgs.State));
    }

    void ProcessFailed(ICoreWebView2ProcessFailedEventArgs* args)
    {
        if (!Owner.OnProcessFailed)
            return;
        COREWEBVIEW2_PROCESS_FAILED_KIND kind = 0;
        // A getter that fails reports kind 0.
        if (FAILED(args->get_ProcessFailedKind(&kind)))
            kind = 0;
        Owner.OnProcessFailed(Owner, kind);
    }

    // Only app documents reach the bridge: a message of any other document
    // (a web page the app navigated to, the engine's error page) is dropped.
    void WebMessageReceived(ICoreWebView2WebMessageReceivedEventArgs* args)
    {
        if (!Owner.OnWebMessageReceived)
            return;
        LPWSTR source = nullptr;
        LPWSTR json = nullptr;
        args->get_Source(&source);
        TWebMessageReceivedEventArgs ownerArgs{std::string(), std::nullopt, TakeString(source)};
        // The source is read first so the check can use it. The body is read only when the message
        // will be delivered.
        if (!IsAppDocumentUri(ownerArgs.Source) || ShowingErrorPage || FAILED(args->get_WebMessageAsJson(&json)))
            return;
        ownerArgs.WebMessageAsJson = TakeString(json);
        ownerArgs.WebMessageAsString = WebMessageStringValue(ownerArgs.WebMessageAsJson);
        // Each call counts one awaited reply. A uuid sent twice lets two replies through and drops
        // a third.
        if (const std::optional<std::string> uuid = CallUuid(ownerArgs.WebMessageAsJson))
            ++AwaitedReplies[*uuid];
        Owner.OnWebMessageReceived(Owner, ownerArgs);
    }

    void ContainsFullScreenElementChanged(IUnknown*)
    {
        BOOL contains = FALSE;
        // The flag is read from the browser, not from the event, and is stored in the owner before
        // the handler sees it.
        if (!WebView || !Owner.RecordHResult(WebView->get_ContainsFullScreenElement(&contains)))
            return;
        Owner.FContainsFullScreenElement = contains != FALSE;
        if (Owner.OnContainsFullScreenElementChanged)
            Owner.OnContainsFullScreenElementChanged(Owner, Owner.FContainsFullScreenElement);
    }

    void WindowCloseRequested(IUnknown*)
    {
        if (Owner.OnWindowCloseRequested)
            Owner.OnWindowCloseRequested(Owner);
    }

    void ZoomFactorChanged(IUnknown*)
    {
        if (Owner.OnZoomFactorChanged)
            Owner.OnZoomFactorChanged(Owner, Owner.ZoomFactor());
    }

    // The user tabbed out of the page: the next or previous tab stop of the
    // window gets the focus. Never marked handled.
    void MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventArgs* args)
    {
        COREWEBVIEW2_MOVE_FOCUS_REASON reason = COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC;
        // Programmatic moves, and a reason that cannot be read, leave focus where the engine put
        // it.
        if (!Owner.RecordHResult(args->get_Reason(&reason)) || reason == COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC)
            return;
        HWND dialog = GetAncestor(Window, GA_ROOT);
        // PREVIOUS walks the tab order backwards from this control; any other reason walks
        // forwards.
        HWND next = dialog ? GetNextDlgTabItem(dialog, Window, reason == COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS)
                           : nullptr;
        // When this control is the only tab stop, focus stays in the page.
        if (next && next != Window)
            ::SetFocus(next);
    }

    // A key pressed in the page that is a shortcut of the top-level window
    // runs there and never reaches the page.
    void AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventArgs* args)
    {
        COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
        UINT key = 0;
        INT keyData = 0;
        // If any part of the key cannot be read, the key goes to the page.
        if (!Owner.RecordHResult(args->get_KeyEventKind(&kind)) || !Owner.RecordHResult(args->get_VirtualKey(&key)) ||
            !Owner.RecordHResult(args->get_KeyEventLParam(&keyData)))
            return;
        HWND form = GetAncestor(Window, GA_ROOT);
        // A control still under the parking window has no form whose shortcuts apply.
        if (!form || form == ParkingWindow())
            return;
        const UINT message = KeyMessageOf(kind);
        // The key is marked handled only when the form ran it; otherwise the page gets it.
        if (message && IsShortCut(form, message, key, keyData))
            args->put_Handled(TRUE);
    }

    void GotFocus(IUnknown*)
    {
        // The flag lets OnEnter fire without DoEnter moving focus into a browser that already has
        // it.
        WebViewFocusEventActive = true;
        DoEnter();
        WebViewFocusEventActive = false;
    }

    void LostFocus(IUnknown*)
    {
        if (Owner.OnExit)
            Owner.OnExit(Owner);
    }

    // ---- the control's window -----------------------------------------------------

    void DoEnter()
    {
        if (Owner.OnEnter)
            Owner.OnEnter(Owner);
        // Entering the host window passes focus on into the browser.
        if (!WebViewFocusEventActive && Controller)
            Owner.RecordHResult(Controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC));
    }

    // The browser takes the share of the client area that SizeRatio gives it.
    void ApplyBounds()
    {
        if (!Controller)
            return;
        RECT area{};
        GetClientRect(Window, &area);
        // Width and height are scaled from the top-left corner and truncated. An 800 by 600 client
        // area with SizeRatio 0.5 gives bounds (0, 0, 400, 300).
        area.right = static_cast<LONG>(std::trunc((area.right - area.left) * Owner.FSizeRatio + area.left));
        area.bottom = static_cast<LONG>(std::trunc((area.bottom - area.top) * Owner.FSizeRatio + area.top));
        Owner.RecordHResult(Controller->put_Bounds(area));
    }

    // Does nothing before the controller exists.
    void ShowBrowser(bool visible)
    {
        if (Controller)
            Owner.RecordHResult(Controller->put_IsVisible(visible ? TRUE : FALSE));
    }

    void SystemCommand(WPARAM command)
    {
        // Minimising hides the browser and restoring shows it again; other commands change nothing
        // here.
        if (command == SC_MINIMIZE)
            ShowBrowser(false);
        else if (command == SC_RESTORE)
            ShowBrowser(true);
    }

    // Whether the reply answers a call of the document shown that awaits
    // it; it then awaits one reply less.
    bool TakeAwaitedReply(const std::string& json)
    {
        const std::optional<std::string> uuid = ReplyUuid(json);
        // A reply with no readable uuid, or one that answers no awaited call, is refused.
        const auto awaited = uuid ? AwaitedReplies.find(*uuid) : AwaitedReplies.end();
        if (awaited == AwaitedReplies.end())
            return false;
        // A uuid is erased when its count reaches zero, so the map holds only calls still waiting.
        if (--awaited->second == 0)
            AwaitedReplies.erase(awaited);
        return true;
    }

    bool IsAppDocument() const
    {
        LPWSTR source = nullptr;
        // Reads the browser's current source each time; any URI starting with file:, in any case,
        // counts as an app document.
        return WebView && SUCCEEDED(WebView->get_Source(&source)) && IsAppDocumentUri(TakeString(source));
    }
};

// ---- TEdgeBrowser ---------------------------------------------------------------

TEdgeBrowser::TEdgeBrowser(TEngineOptions options)
    : FEngineOptions(std::move(options)), FImpl(std::make_unique<TImpl>(*this))
{
}

// The engine is closed while FImpl still exists. FImpl's own destructor then clears the link and
// destroys the window.
TEdgeBrowser::~TEdgeBrowser()
{
    CloseWebView();
}

void* TEdgeBrowser::Widget() const
{
    // The HWND of the host window, as an opaque pointer.
    return FImpl->Window;
}

void TEdgeBrowser::SetParent(void* parentContainer)
{
    // A null parent is ignored, and the control stays parked.
    if (!parentContainer)
        return;
    ::SetParent(FImpl->Window, static_cast<HWND>(parentContainer));
    // SW_SHOWNA shows the control without activating it.
    ShowWindow(FImpl->Window, SW_SHOWNA);
    CreateWebView();
}

void TEdgeBrowser::CreateWebView()
{
    // A second call while creation is under way, or after it has succeeded, does nothing.
    if (FImpl->WebView || FBrowserControlState == TBrowserControlState::Creating)
        return;
    FBrowserControlState = TBrowserControlState::Creating;
    // Creation starts from the message loop: the owner finishes its own
    // set-up first.
    FImpl->Queue([this] { InitializeWebView(); });
}

// Runs at once rather than through the queue, and does not check the Creating state.
void TEdgeBrowser::ReinitializeWebView()
{
    InitializeWebView();
}

void TEdgeBrowser::InitializeWebView()
{
    // Any existing browser is closed and the size ratio reset before a new environment is
    // requested.
    CloseWebView();
    FSizeRatio = 1.0;
    FImpl->WebViewFocusEventActive = false;
    FImpl->CreateEnvironment();
}

void TEdgeBrowser::CloseWebView()
{
    FImpl->Close();
}

bool TEdgeBrowser::WebViewCreated() const
{
    // All four engine objects must be present. After CloseWebView the browser reference is gone,
    // which is enough to answer false.
    return FImpl->Environment && FImpl->Controller && FImpl->WebView && FImpl->Settings;
}

bool TEdgeBrowser::Navigate(const std::string& AUrl)
{
    if (!FImpl->WebView) {
        // Before creation, a non-blank URL is kept in FLastURL for ControllerCompleted to open. A
        // blank URL leaves the earlier one in place.
        if (!Text::IsBlank(AUrl))
            FLastURL = AUrl;
        return false;
    }
    RecordHResult(FImpl->WebView->Navigate(Wide(AUrl).c_str()));
    // Returns false whether or not the navigation started; failures are only recorded.
    return false;
}

bool TEdgeBrowser::NavigateToString(const std::string& AHTMLContent)
{
    // Unlike Navigate, HTML given before creation is not kept.
    if (FImpl->WebView)
        RecordHResult(FImpl->WebView->NavigateToString(Wide(AHTMLContent).c_str()));
    return false;
}

void TEdgeBrowser::GoBack()
{
    if (FImpl->WebView)
        RecordHResult(FImpl->WebView->GoBack());
}

void TEdgeBrowser::GoForward()
{
    if (FImpl->WebView)
        RecordHResult(FImpl->WebView->GoForward());
}

void TEdgeBrowser::Refresh()
{
    if (FImpl->WebView)
        RecordHResult(FImpl->WebView->Reload());
}

void TEdgeBrowser::Stop()
{
    if (FImpl->WebView)
        RecordHResult(FImpl->WebView->Stop());
}

void TEdgeBrowser::ExecuteScript(const std::string& JavaScript)
{
    if (!FImpl->WebView)
        return;
    // The result handler is tied to the current creation, so its result is dropped once the
    // control is recreated or destroyed.
    const std::shared_ptr<TImpl*> link = FImpl->Link;
    auto* handler = MakeHandler<ICoreWebView2ExecuteScriptCompletedHandler>(
        Iid::ExecuteScriptCompletedHandler, [link](HRESULT result, LPCWSTR json) {
            TImpl* impl = *link;
            if (impl && impl->Owner.OnExecuteScript)
                impl->Owner.OnExecuteScript(impl->Owner, result, json ? Utf8::FromWide(json) : std::string());
        });
    // The call's own result is not recorded.
    FImpl->WebView->ExecuteScript(Wide(JavaScript).c_str(), handler);
    handler->Release();
}

bool TEdgeBrowser::DocumentHasBridge() const
{
    // A bridge exists only for an app document that is not the engine's error page.
    return FImpl->IsAppDocument() && !FImpl->ShowingErrorPage;
}

void TEdgeBrowser::ExecutePageScript(const std::string& JavaScript)
{
    // Runs only while an app document is shown; AppDocumentScript is given the file: scheme
    // together with the script.
    if (FImpl->IsAppDocument())
        ExecuteScript(AppDocumentScript("file:", JavaScript));
}

// The document check comes first, so a reply while a non-app page is shown does not use up an
// awaited count.
void TEdgeBrowser::PostWebMessageAsJson(const std::string& json)
{
    // Only app documents have the bridge; a web page never receives what
    // the runtime posts, nor does an app document the replies to another.
    if (FImpl->IsAppDocument() && FImpl->TakeAwaitedReply(json))
        RecordHResult(FImpl->WebView->PostWebMessageAsJson(Wide(json).c_str()));
}

void TEdgeBrowser::SetFocus()
{
    ::SetFocus(FImpl->Window);
    // Window focus comes first, and its WM_SETFOCUS runs DoEnter. The move here then focuses the
    // browser as well.
    if (FImpl->Controller)
        RecordHResult(FImpl->Controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC));
}

void TEdgeBrowser::AddScriptToExecuteOnDocumentCreated(const std::string& script)
{
    // No id for the script is asked for, and the result is not recorded.
    if (FImpl->WebView)
        FImpl->WebView->AddScriptToExecuteOnDocumentCreated(Wide(script).c_str(), nullptr);
}

void TEdgeBrowser::AddWebResourceRequestedFilter(const std::string& URL, int ResourceContext)
{
    // The context goes to the engine as its numeric value. Before creation the filter is not kept.
    if (FImpl->WebView)
        RecordHResult(FImpl->WebView->AddWebResourceRequestedFilter(
            Wide(URL).c_str(), static_cast<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(ResourceContext)));
}

void TEdgeBrowser::RemoveWebResourceRequestedFilter(const std::string& URL, int ResourceContext)
{
    if (FImpl->WebView)
        RecordHResult(FImpl->WebView->RemoveWebResourceRequestedFilter(
            Wide(URL).c_str(), static_cast<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(ResourceContext)));
}

namespace {

// A string property of an engine object: recorded, empty on failure.
template <typename T>
std::string ReadString(const TEdgeBrowser& browser, T* object, HRESULT (STDMETHODCALLTYPE T::*getter)(LPWSTR*))
{
    LPWSTR text = nullptr;
    // On failure any string the getter returned is still freed, since CoTaskMemFree accepts null.
    // The const_cast lets const getters record their errors.
    if (!object || !const_cast<TEdgeBrowser&>(browser).RecordHResult((object->*getter)(&text))) {
        CoTaskMemFree(text);
        return {};
    }
    return TakeString(text);
}

template <typename T>
bool ReadBool(const TEdgeBrowser& browser, T* object, HRESULT (STDMETHODCALLTYPE T::*getter)(BOOL*))
{
    BOOL value = FALSE;
    // False when there is no object, when the getter fails, or when the value is FALSE.
    return object && const_cast<TEdgeBrowser&>(browser).RecordHResult((object->*getter)(&value)) && value != FALSE;
}

} // namespace

std::string TEdgeBrowser::DocumentTitle() const
{
    return ReadString(*this, FImpl->WebView.Get(), &ICoreWebView2::get_DocumentTitle);
}

std::string TEdgeBrowser::LocationURL() const
{
    const std::string uri = ReadString(*this, FImpl->WebView.Get(), &ICoreWebView2::get_Source);
    // about:blank, in any ASCII case, is reported as no location.
    return Text::SameTextAscii(uri, "about:blank") ? std::string() : uri;
}

std::string TEdgeBrowser::BrowserVersionInfo() const
{
    // With a browser, this is the running environment's version. Without one, the loader is asked,
    // which may bind the library before any control is created.
    if (FImpl->WebView)
        return ReadString(*this, FImpl->Environment.Get(), &ICoreWebView2Environment::get_BrowserVersionString);
    auto& self = const_cast<TEdgeBrowser&>(*this);
    // A library that cannot be bound or lacks the export records E_FAIL_T and gives an empty
    // string.
    if (!BindLoaderLibrary(FEngineOptions.LoaderPath) || !Loader().GetVersion) {
        self.RecordHResult(E_FAIL_T);
        return {};
    }
    LPWSTR version = nullptr;
    // Null as the first argument leaves the lookup of the runtime to the loader's default.
    if (!self.RecordHResult(Loader().GetVersion(nullptr, &version))) {
        CoTaskMemFree(version);
        return {};
    }
    return TakeString(version);
}

bool TEdgeBrowser::CanGoBack() const
{
    return ReadBool(*this, FImpl->WebView.Get(), &ICoreWebView2::get_CanGoBack);
}

bool TEdgeBrowser::CanGoForward() const
{
    return ReadBool(*this, FImpl->WebView.Get(), &ICoreWebView2::get_CanGoForward);
}

double TEdgeBrowser::ZoomFactor() const
{
    double zoom = 0.0;
    // 0.0 is returned when there is no controller or when the read fails.
    if (!FImpl->Controller || !const_cast<TEdgeBrowser&>(*this).RecordHResult(FImpl->Controller->get_ZoomFactor(&zoom)))
        return 0.0;
    return zoom;
}

void TEdgeBrowser::SetZoomFactor(double value)
{
    if (FImpl->Controller)
        RecordHResult(FImpl->Controller->put_ZoomFactor(value));
}

void TEdgeBrowser::SetSizeRatio(double value)
{
    // Applied at once when a controller exists; InitializeWebView later resets it to 1.0.
    FSizeRatio = value;
    FImpl->ApplyBounds();
}

void TEdgeBrowser::RequireSettings() const
{
    // Settings exist only after a successful creation, so each setter throws before then instead
    // of doing nothing.
    if (!FImpl->Settings)
        throw EEdgeError("WebView2 not instantiated", E_FAIL_T);
}

namespace {

void PutSetting(TEdgeBrowser& browser, ICoreWebView2Settings* settings,
                HRESULT (STDMETHODCALLTYPE ICoreWebView2Settings::*setter)(BOOL), bool value)
{
    // Engine failures are recorded, not thrown.
    browser.RecordHResult((settings->*setter)(value ? TRUE : FALSE));
}

} // namespace

void TEdgeBrowser::SetScriptEnabled(bool value)
{
    RequireSettings();
    PutSetting(*this, FImpl->Settings.Get(), &ICoreWebView2Settings::put_IsScriptEnabled, value);
}

void TEdgeBrowser::SetStatusBarEnabled(bool value)
{
    RequireSettings();
    PutSetting(*this, FImpl->Settings.Get(), &ICoreWebView2Settings::put_IsStatusBarEnabled, value);
}

void TEdgeBrowser::SetWebMessageEnabled(bool value)
{
    RequireSettings();
    PutSetting(*this, FImpl->Settings.Get(), &ICoreWebView2Settings::put_IsWebMessageEnabled, value);
}

void TEdgeBrowser::SetBuiltInErrorPageEnabled(bool value)
{
    RequireSettings();
    PutSetting(*this, FImpl->Settings.Get(), &ICoreWebView2Settings::put_IsBuiltInErrorPageEnabled, value);
}

void TEdgeBrowser::SetZoomControlEnabled(bool value)
{
    RequireSettings();
    PutSetting(*this, FImpl->Settings.Get(), &ICoreWebView2Settings::put_IsZoomControlEnabled, value);
}

void TEdgeBrowser::SetDevToolsEnabled(bool value)
{
    RequireSettings();
    PutSetting(*this, FImpl->Settings.Get(), &ICoreWebView2Settings::put_AreDevToolsEnabled, value);
}

bool TEdgeBrowser::DevToolsEnabled() const
{
    // Reading this throws before creation too, unlike CanGoBack and CanGoForward, which answer
    // false.
    RequireSettings();
    return ReadBool(*this, FImpl->Settings.Get(), &ICoreWebView2Settings::get_AreDevToolsEnabled);
}

void TEdgeBrowser::SetDefaultContextMenusEnabled(bool value)
{
    RequireSettings();
    PutSetting(*this, FImpl->Settings.Get(), &ICoreWebView2Settings::put_AreDefaultContextMenusEnabled, value);
}

void TEdgeBrowser::SetDefaultScriptDialogsEnabled(bool value)
{
    RequireSettings();
    PutSetting(*this, FImpl->Settings.Get(), &ICoreWebView2Settings::put_AreDefaultScriptDialogsEnabled, value);
}

} // namespace Tarnwick::Shared
