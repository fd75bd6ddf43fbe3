// Our declarations of the WebView2 1.0 interfaces the runtime uses: the
// environment, controller, browser and settings, the event-args interfaces,
// the handler interfaces, their identifiers, the enumerations, and the
// loader library's exports (resolved at run time with GetProcAddress; MinGW
// cannot link the vendor's static loader).
//
// Every interface lists all its methods up to the last one we call, in the
// engine's slot order: a method missing or out of place would send every
// later call to the wrong slot. Slots 0-2 are IUnknown's.
#pragma once

#include <windows.h>
#include <eventtoken.h>
#include <objidl.h>
#include <unknwn.h>

namespace Tarnwick::WebView2 {

// ---- enumerations (32-bit, as the engine passes them) -----------------------

enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : int {
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT = 1,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET = 2,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE = 3,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA = 4,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT = 5,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT = 6,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST = 7,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH = 8,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER = 16,
};

// The view's PermissionRequested handler writes ALLOW for every request, whatever its kind;
// DEFAULT and DENY are never written.
enum COREWEBVIEW2_PERMISSION_STATE : int {
    COREWEBVIEW2_PERMISSION_STATE_DEFAULT = 0,
    COREWEBVIEW2_PERMISSION_STATE_ALLOW = 1,
    COREWEBVIEW2_PERMISSION_STATE_DENY = 2,
};

enum COREWEBVIEW2_PERMISSION_KIND : int {
    COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION = 0,
    COREWEBVIEW2_PERMISSION_KIND_MICROPHONE = 1,
    COREWEBVIEW2_PERMISSION_KIND_CAMERA = 2,
    COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION = 3,
    COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS = 4,
    COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS = 5,
    COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ = 6,
};

// FocusBrowser passes PROGRAMMATIC to MoveFocus when the engine window gets WM_SETFOCUS, and
// MoveFocusRequested returns at once on it. For the other two, PREVIOUS makes GetNextDlgTabItem
// search backwards from the engine window and NEXT searches forwards.
enum COREWEBVIEW2_MOVE_FOCUS_REASON : int {
    COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
    COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
    COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
};

// KeyMessageOf uses these values as indexes into {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN,
// WM_SYSKEYUP}, so the order must stay as it is: SYSTEM_KEY_DOWN, value 2, picks WM_SYSKEYDOWN. A
// value of 4 or more maps to 0, and that key is never offered to the top-level window as a
// shortcut.
enum COREWEBVIEW2_KEY_EVENT_KIND : int {
    COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN = 0,
    COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP = 1,
    COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN = 2,
    COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP = 3,
};

enum COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT : int {
    COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG = 0,
    COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_JPEG = 1,
};

// KindOf maps CONFIRM, PROMPT and BEFOREUNLOAD to the view's own dialog kinds. Everything else,
// ALERT or an unknown value, becomes Alert. Only a PROMPT has its default text read from the
// event.
enum COREWEBVIEW2_SCRIPT_DIALOG_KIND : int {
    COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT = 0,
    COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM = 1,
    COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT = 2,
    COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD = 3,
};

using COREWEBVIEW2_PROCESS_FAILED_KIND = int;
using COREWEBVIEW2_WEB_ERROR_STATUS = int;

// The engine fills this block through get_PhysicalKeyStatus, so the fields must keep this order
// and their 32-bit width.
struct COREWEBVIEW2_PHYSICAL_KEY_STATUS {
    UINT32 RepeatCount;
    UINT32 ScanCode;
    BOOL IsExtendedKey;
    BOOL IsMenuKeyDown;
    BOOL WasKeyDown;
    BOOL IsKeyReleased;
};
// Six 4-byte fields give 24 bytes, since BOOL is an int. A different size or added padding would
// no longer match the block the engine writes into.
static_assert(sizeof(COREWEBVIEW2_PHYSICAL_KEY_STATUS) == 24);

// ---- interfaces -------------------------------------------------------------

struct ICoreWebView2;
// These are declared ahead because the handler aliases and the browser's methods name them before
// their bodies appear below.
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2WebResourceResponse;

// Interfaces the runtime only passes on or never calls: declared as
// IUnknown, reached only through pointers.
struct ICoreWebView2HttpRequestHeaders : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) = 0;
};
struct ICoreWebView2HttpResponseHeaders : IUnknown {};
struct ICoreWebView2WindowFeatures : IUnknown {};
struct ICoreWebView2EnvironmentOptions : IUnknown {};
// Complete takes slot 3 and ends the engine's wait on a deferred event. TPendingDownload calls it
// once, after writing either a path or a cancel. TPendingScriptDialog calls it from its
// destructor, after any answer has been written.
struct ICoreWebView2Deferral : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Complete() = 0;
};

// A handler with one Invoke (slot 3).
template <typename... TArgs> struct IHandler : IUnknown {
    // Every completion and event handler shares this one layout; the aliases below differ only in
    // argument types. For example, the environment completion receives (HRESULT,
    // ICoreWebView2Environment*). The interface a handler stands for is told apart only by the IID
    // handed to MakeHandler with it.
    virtual HRESULT STDMETHODCALLTYPE Invoke(TArgs... args) = 0;
};

using ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler = IHandler<HRESULT, ICoreWebView2Environment*>;
using ICoreWebView2CreateCoreWebView2ControllerCompletedHandler = IHandler<HRESULT, ICoreWebView2Controller*>;
using ICoreWebView2ExecuteScriptCompletedHandler = IHandler<HRESULT, LPCWSTR>;
using ICoreWebView2CapturePreviewCompletedHandler = IHandler<HRESULT>;
using ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler = IHandler<HRESULT, LPCWSTR>;
// Browser events pass the ICoreWebView2 that raised them as the first argument. The view's Handler
// template ignores that sender and forwards only the args to the bound TImpl method.
template <typename TArgs> using IWebViewEventHandler = IHandler<ICoreWebView2*, TArgs*>;
// Controller events pass the controller as sender instead. The view subscribes MoveFocusRequested
// and AcceleratorKeyPressed through this form.
template <typename TArgs> using IControllerEventHandler = IHandler<ICoreWebView2Controller*, TArgs*>;

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
    // Getters that fill an LPWSTR hand over text the engine allocated. The view takes each one
    // with TakeString or TakeWide, which free it with CoTaskMemFree, including when the pointer is
    // null.
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) = 0;
};

struct ICoreWebView2NavigationCompletedEventArgs : IUnknown {
    // NavigationCompleted reads this at slot 3. A failed read counts as an unsuccessful
    // navigation. The marquee is hidden before the read in either case.
    virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) = 0;
};

struct ICoreWebView2SourceChangedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_IsNewDocument(BOOL* value) = 0;
};

struct ICoreWebView2ContentLoadingEventArgs : IUnknown {
    // ContentLoading reads this at slot 3, after clearing the awaited replies. While it reports
    // TRUE, web messages are dropped and DocumentHasBridge answers false.
    virtual HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) = 0;
};

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) = 0;
};

struct ICoreWebView2WebResourceRequest : IUnknown {
    // If the request or its address cannot be read, WebResourceRequested returns without putting
    // any response.
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
    // get_Headers is slot 9; RangeHeaderOf reads the Range header through it.
    virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) = 0;
};

struct ICoreWebView2WebResourceResponse : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_StatusCode(int* statusCode) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_StatusCode(int statusCode) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reasonPhrase) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reasonPhrase) = 0;
};

struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
    // WebResourceRequested reads the request first; the owner's OnAppFileRequest sees only its
    // address.
    virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) = 0;
    // Respond puts a response at slot 5 only when CreateWebResourceResponse succeeded and returned
    // an object; otherwise nothing is put.
    virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) = 0;
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
    // NewWindowRequested reads the address here at slot 3 and whether the user started it at slot
    // 8. It then writes put_Handled, slot 6, as TRUE only when OnNewWindow returns true.
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* newWindow) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** newWindow) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** features) = 0;
};

struct ICoreWebView2PermissionRequestedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* state) = 0;
    // This is slot 7, the only method of these args the view calls.
    virtual HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
    // WebMessageReceived reads the source first. A source that does not start with "file:" (case
    // ignored) drops the message before its JSON is read.
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
    // The JSON text is what CallUuid scans. Each uuid found there adds one to AwaitedReplies,
    // which PostJson later takes down one per reply.
    virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;
    virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) = 0;
};

struct ICoreWebView2ScriptDialogOpeningEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    // The kind variable starts as ALERT, so a failed read still shows an alert.
    virtual HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* message) = 0;
    // TPendingScriptDialog::Answer writes put_ResultText first and then calls Accept, so a
    // prompt's text is in place before it is accepted; a refused dialog writes no Accept.
    virtual HRESULT STDMETHODCALLTYPE Accept() = 0;
    // This is read only for PROMPT. For the other kinds the null pointer passes through TakeWide
    // and gives an empty string.
    virtual HRESULT STDMETHODCALLTYPE get_DefaultText(LPWSTR* text) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ResultText(LPWSTR* text) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ResultText(LPCWSTR text) = 0;
    // This is slot 10. The deferral is held by TPendingScriptDialog until the queued dialog step
    // ends or the step is dropped.
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
};

// Passed on only.
struct ICoreWebView2DownloadOperation : IUnknown {};

struct ICoreWebView2DownloadStartingEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** operation) = 0; // 3
    virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
    // This is slot 5. TPendingDownload::Decide writes TRUE when its decision is empty, which
    // includes the destructor's call for a download never decided or one with no
    // OnDownloadStarting.
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
    // The proposed path is cut after its last slash or backslash before the owner sees it:
    // "C:\Downloads\report.pdf" becomes "report.pdf".
    virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) = 0; // 6
    // This is slot 7; Decide writes the owner's chosen path here, converted to UTF-16.
    virtual HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
    // DownloadStarting writes TRUE here before anything else, so the engine's own download notice
    // stays hidden.
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0; // 9
    // This is slot 10. If it yields no deferral, Decide still writes its answer but skips
    // Complete.
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
};

struct ICoreWebView2MoveFocusRequestedEventArgs : IUnknown {
    // MoveFocusRequested reads only this. It never calls put_Handled, whose slot stays declared in
    // its place.
    virtual HRESULT STDMETHODCALLTYPE get_Reason(COREWEBVIEW2_MOVE_FOCUS_REASON* reason) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};

struct ICoreWebView2AcceleratorKeyPressedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* kind) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) = 0;
    // The value goes unchanged into the lParam of the key message that IsShortCut sends to the
    // top-level window.
    virtual HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* lParam) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
    // This is slot 8, written TRUE only when the top-level window's shortcut message returns
    // nonzero, so the page never sees that key.
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};

struct ICoreWebView2DevToolsProtocolEventReceivedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_ParameterObjectAsJson(LPWSTR* json) = 0;
};

using ICoreWebView2NavigationStartingEventHandler = IWebViewEventHandler<ICoreWebView2NavigationStartingEventArgs>;
using ICoreWebView2NavigationCompletedEventHandler = IWebViewEventHandler<ICoreWebView2NavigationCompletedEventArgs>;
using ICoreWebView2SourceChangedEventHandler = IWebViewEventHandler<ICoreWebView2SourceChangedEventArgs>;
using ICoreWebView2HistoryChangedEventHandler = IWebViewEventHandler<IUnknown>;
using ICoreWebView2ContentLoadingEventHandler = IWebViewEventHandler<ICoreWebView2ContentLoadingEventArgs>;
using ICoreWebView2DocumentTitleChangedEventHandler = IWebViewEventHandler<IUnknown>;
using ICoreWebView2NewWindowRequestedEventHandler = IWebViewEventHandler<ICoreWebView2NewWindowRequestedEventArgs>;
using ICoreWebView2WebResourceRequestedEventHandler =
    IWebViewEventHandler<ICoreWebView2WebResourceRequestedEventArgs>;
using ICoreWebView2ScriptDialogOpeningEventHandler = IWebViewEventHandler<ICoreWebView2ScriptDialogOpeningEventArgs>;
using ICoreWebView2PermissionRequestedEventHandler =
    IWebViewEventHandler<ICoreWebView2PermissionRequestedEventArgs>;
using ICoreWebView2ProcessFailedEventHandler = IWebViewEventHandler<ICoreWebView2ProcessFailedEventArgs>;
using ICoreWebView2WebMessageReceivedEventHandler = IWebViewEventHandler<ICoreWebView2WebMessageReceivedEventArgs>;
using ICoreWebView2ContainsFullScreenElementChangedEventHandler = IWebViewEventHandler<IUnknown>;
using ICoreWebView2WindowCloseRequestedEventHandler = IWebViewEventHandler<IUnknown>;
using ICoreWebView2DevToolsProtocolEventReceivedEventHandler =
    IWebViewEventHandler<ICoreWebView2DevToolsProtocolEventReceivedEventArgs>;
using ICoreWebView2DownloadStartingEventHandler = IWebViewEventHandler<ICoreWebView2DownloadStartingEventArgs>;
using ICoreWebView2ZoomFactorChangedEventHandler = IControllerEventHandler<IUnknown>;
using ICoreWebView2MoveFocusRequestedEventHandler = IControllerEventHandler<ICoreWebView2MoveFocusRequestedEventArgs>;
using ICoreWebView2AcceleratorKeyPressedEventHandler =
    IControllerEventHandler<ICoreWebView2AcceleratorKeyPressedEventArgs>;
using ICoreWebView2FocusChangedEventHandler = IControllerEventHandler<IUnknown>;

struct ICoreWebView2DevToolsProtocolEventReceiver : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE add_DevToolsProtocolEventReceived(
        ICoreWebView2DevToolsProtocolEventReceivedEventHandler* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_DevToolsProtocolEventReceived(EventRegistrationToken token) = 0;
};

// ApplySettings writes eight of these setters through PutSetting, each as a pointer to member
// taking BOOL: script, status bar, web messages, built-in error page, zoom control, dev tools,
// context menus and default script dialogs. The host-object pair is never written.
struct ICoreWebView2Settings : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* value) = 0;
    // The view writes FALSE here, so the engine raises ScriptDialogOpening and the view shows the
    // dialog itself.
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* value) = 0;
    // Slot 20 is the last setting written, so the table ends here.
    virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL value) = 0;
};

// Each event takes two consecutive slots, add_ then remove_. Four events after slot 7 therefore
// bring NavigationCompleted to slot 15.
#define TWK_WEBVIEW2_EVENT(Name, Handler)                                                                              \
    virtual HRESULT STDMETHODCALLTYPE add_##Name(Handler* handler, EventRegistrationToken* token) = 0;                 \
    virtual HRESULT STDMETHODCALLTYPE remove_##Name(EventRegistrationToken token) = 0;

struct ICoreWebView2 : IUnknown {
    // ObtainBrowser fails the creation when this call fails or yields no settings object.
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0; // 3
    // IsAppDocument reads this on each call. PostJson, RunPageScript, DocumentHasBridge and
    // NewWindowRequested all depend on the answer starting with "file:".
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
    // Before the browser exists, TWebView::Navigate keeps a non-blank address in PendingUrl, and
    // ControllerCompleted navigates to it after subscribing and setting the bounds.
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR htmlContent) = 0;
    TWK_WEBVIEW2_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler) // 7
    TWK_WEBVIEW2_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler)
    TWK_WEBVIEW2_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler)
    TWK_WEBVIEW2_EVENT(HistoryChanged, ICoreWebView2HistoryChangedEventHandler)
    TWK_WEBVIEW2_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler) // 15
    TWK_WEBVIEW2_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler)
    TWK_WEBVIEW2_EVENT(FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
    TWK_WEBVIEW2_EVENT(ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler)
    TWK_WEBVIEW2_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler)
    TWK_WEBVIEW2_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler) // 25
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0; // 27
    virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;
    // The completion receives the HRESULT and the result as JSON text; RunScript hands them to its
    // callback only while the view's link is set.
    virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR javaScript,
                                                    ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT format,
                                                     IStream* imageStream,
                                                     ICoreWebView2CapturePreviewCompletedHandler* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reload() = 0; // 31
    // PostJson calls this only for an app document and only when the reply's uuid is still
    // awaited, after converting to UTF-16 and releasing the UTF-8 copy.
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR webMessageAsJson) = 0;
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR webMessageAsString) = 0;
    TWK_WEBVIEW2_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler) // 34
    virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR methodName, LPCWSTR parametersAsJson,
                                                                 IUnknown* handler) = 0; // 36
    virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GoBack() = 0; // 40
    virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(
        LPCWSTR eventName, ICoreWebView2DevToolsProtocolEventReceiver** receiver) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0; // 43
    TWK_WEBVIEW2_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler) // 44
    TWK_WEBVIEW2_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler)
    virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0; // 48
    virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, VARIANT* object) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0; // 51
    TWK_WEBVIEW2_EVENT(ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler)
    virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) = 0; // 54
    TWK_WEBVIEW2_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler) // 55
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0; // 57
    virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0;
    // With remove_WindowCloseRequested at slot 60 the browser's table ends, so the first entry of
    // ICoreWebView2_4 falls at 61.
    TWK_WEBVIEW2_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler) // 59
};

// The later browser interfaces up to the download event: ICoreWebView2_2
// (slots 61-67) and ICoreWebView2_3 (68-72) in their order, none called
// here, then ICoreWebView2_4's own.
struct ICoreWebView2_4 : ICoreWebView2 {
    // SubscribeDownloads obtains this interface by QueryInterface with Iid::WebView4. Because it
    // derives from ICoreWebView2, its table repeats slots 3 to 60 first. The handler parameters
    // here are typed IUnknown because only the slots they take matter.
    TWK_WEBVIEW2_EVENT(WebResourceResponseReceived, IUnknown) // 61
    virtual HRESULT STDMETHODCALLTYPE NavigateWithWebResourceRequest(IUnknown* request) = 0;
    TWK_WEBVIEW2_EVENT(DOMContentLoaded, IUnknown) // 64
    virtual HRESULT STDMETHODCALLTYPE get_CookieManager(IUnknown** manager) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** environment) = 0; // 67
    virtual HRESULT STDMETHODCALLTYPE TrySuspend(IUnknown* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE Resume() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL* suspended) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(LPCWSTR host, LPCWSTR folder,
                                                                        int access) = 0;
    virtual HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR host) = 0; // 72
    // FrameCreated takes 73 and 74, which puts add_DownloadStarting at 75 and its remove at 76.
    // Close calls that remove only when WebView4 was obtained.
    TWK_WEBVIEW2_EVENT(FrameCreated, IUnknown) // 73
    TWK_WEBVIEW2_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler) // 75
};

// The view drives the browser's placement through this: ApplyBounds after WM_SIZE, ShowBrowser,
// MoveFocus, the zoom, and Close when the view goes.
struct ICoreWebView2Controller : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) = 0; // 3
    // ShowBrowser writes this on WM_SHOWWINDOW and on the SC_MINIMIZE and SC_RESTORE system
    // commands, which the engine window handles itself once a controller exists.
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0; // by value, as the engine takes it
    // TWebView::Zoom returns 0.0 when this fails or when no controller exists yet.
    virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoomFactor) = 0;
    // SetZoom before the controller exists stores the factor in Settings.Zoom, and ApplySettings
    // writes it here once the browser is obtained.
    virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoomFactor) = 0;
    TWK_WEBVIEW2_EVENT(ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler) // 9
    virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoomFactor) = 0; // 11
    virtual HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0;
    TWK_WEBVIEW2_EVENT(MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler) // 13
    TWK_WEBVIEW2_EVENT(GotFocus, ICoreWebView2FocusChangedEventHandler)
    TWK_WEBVIEW2_EVENT(LostFocus, ICoreWebView2FocusChangedEventHandler)
    TWK_WEBVIEW2_EVENT(AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler) // 19
    virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parentWindow) = 0; // 21
    virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parentWindow) = 0;
    virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
    // Close runs after both controller subscriptions have been removed, and then the controller
    // pointer is reset.
    virtual HRESULT STDMETHODCALLTYPE Close() = 0; // 24
    // At slot 25 this is the last controller method; ObtainBrowser reads the browser through it.
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;
};

struct ICoreWebView2Environment : IUnknown {
    // The parent passed is the engine window, not the host. The completion reaches
    // ControllerCompleted only while the view's link is still set.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0; // 3
    // The headers go as one CRLF-joined string, such as "Content-Type: text/plain;
    // charset=utf-8\r\nX-Twk-Error: …". A null stream is passed for the 500 answer, which has no
    // body.
    virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int statusCode,
                                                                LPCWSTR reasonPhrase, LPCWSTR headers,
                                                                ICoreWebView2WebResourceResponse** response) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* versionInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(IUnknown* handler,
                                                                     EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken token) = 0;
};

#undef TWK_WEBVIEW2_EVENT

// ---- interface identifiers --------------------------------------------------

namespace Iid {
inline constexpr IID Environment = {0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
inline constexpr IID Controller = {0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
inline constexpr IID WebView = {0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
// This goes to QueryInterface in SubscribeDownloads. If the query fails, the view simply runs
// without download events.
inline constexpr IID WebView4 = {0x20d02d59, 0x6df2, 0x42dc, {0xbd, 0x06, 0xf9, 0x8a, 0x69, 0x4b, 0x13, 0x02}};
inline constexpr IID Settings = {0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};

// Each handler identifier goes to MakeHandler together with its matching alias; Subscribe pairs
// every add_ method with one of them.
inline constexpr IID EnvironmentCompletedHandler = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
inline constexpr IID ControllerCompletedHandler = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
inline constexpr IID ExecuteScriptCompletedHandler = {
    0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};
inline constexpr IID CapturePreviewCompletedHandler = {
    0x697e05e9, 0x3d8f, 0x45fa, {0x96, 0xf4, 0x8f, 0xfe, 0x1e, 0xde, 0xda, 0xf5}};
// The same handler type serves NavigationStarting and FrameNavigationStarting, so one identifier
// covers both.
inline constexpr IID NavigationStartingEventHandler = {
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
inline constexpr IID NavigationCompletedEventHandler = {
    0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}};
inline constexpr IID SourceChangedEventHandler = {
    0x3c067f9f, 0x5388, 0x4772, {0x8b, 0x48, 0x79, 0xf7, 0xef, 0x1a, 0xb3, 0x7c}};
inline constexpr IID HistoryChangedEventHandler = {
    0xc79a420c, 0xefd9, 0x4058, {0x92, 0x95, 0x3e, 0x8b, 0x4b, 0xca, 0xb6, 0x45}};
inline constexpr IID ContentLoadingEventHandler = {
    0x364471e7, 0xf2be, 0x4910, {0xbd, 0xba, 0xd7, 0x20, 0x77, 0xd5, 0x1c, 0x4b}};
inline constexpr IID DocumentTitleChangedEventHandler = {
    0xf5f2b923, 0x953e, 0x4042, {0x9f, 0x95, 0xf3, 0xa1, 0x18, 0xe1, 0xaf, 0xd4}};
inline constexpr IID NewWindowRequestedEventHandler = {
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
inline constexpr IID WebResourceRequestedEventHandler = {
    0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x6d, 0x34, 0x1a, 0x8d, 0x71}};
inline constexpr IID ScriptDialogOpeningEventHandler = {
    0xef381bf9, 0xafa8, 0x4e37, {0x91, 0xc4, 0x8a, 0xc4, 0x85, 0x24, 0xbd, 0xfb}};
inline constexpr IID PermissionRequestedEventHandler = {
    0x15e1c6a3, 0xc72a, 0x4df3, {0x91, 0xd7, 0xd0, 0x97, 0xfe, 0xbe, 0xc6, 0xbd}};
inline constexpr IID ProcessFailedEventHandler = {
    0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
inline constexpr IID WebMessageReceivedEventHandler = {
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
inline constexpr IID ContainsFullScreenElementChangedEventHandler = {
    0xe45d98b1, 0xafef, 0x45be, {0x8b, 0xaf, 0x6c, 0x77, 0x28, 0x86, 0x7f, 0x73}};
inline constexpr IID WindowCloseRequestedEventHandler = {
    0x5c19e9e0, 0x092f, 0x486b, {0xaf, 0xfa, 0xca, 0x82, 0x31, 0x91, 0x30, 0x39}};
inline constexpr IID DownloadStartingEventHandler = {
    0xefedc989, 0xc396, 0x41ca, {0x83, 0xf7, 0x07, 0xf8, 0x45, 0xa5, 0x57, 0x24}};
inline constexpr IID ZoomFactorChangedEventHandler = {
    0xb52d71d6, 0xc4df, 0x4543, {0xa9, 0x0c, 0x64, 0xa3, 0xe6, 0x0f, 0x38, 0xcb}};
inline constexpr IID MoveFocusRequestedEventHandler = {
    0x69035451, 0x6dc7, 0x4cb8, {0x9b, 0xce, 0xb2, 0xbd, 0x70, 0xad, 0x28, 0x9f}};
inline constexpr IID AcceleratorKeyPressedEventHandler = {
    0xb29c7e28, 0xfa79, 0x41a8, {0x8e, 0x44, 0x65, 0x81, 0x1c, 0x76, 0xdc, 0xb2}};
// GotFocus and LostFocus share one handler type, and so share this identifier.
inline constexpr IID FocusChangedEventHandler = {
    0x05ea24bd, 0x6452, 0x4926, {0x9f, 0x14, 0x4b, 0x82, 0xb4, 0x98, 0x13, 0x5d}};
inline constexpr IID DevToolsProtocolEventReceivedEventHandler = {
    0xe2fda4be, 0x5456, 0x406c, {0xa2, 0x61, 0x3d, 0x45, 0x21, 0x38, 0x36, 0x2c}};
} // namespace Iid

// ---- loader library exports -------------------------------------------------

using TCreateCoreWebView2EnvironmentWithOptions = HRESULT(STDMETHODCALLTYPE*)(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);
using TGetAvailableCoreWebView2BrowserVersionString = HRESULT(STDMETHODCALLTYPE*)(PCWSTR browserExecutableFolder,
                                                                                  LPWSTR* versionInfo);

// BindLoaderLibrary resolves this name with GetProcAddress after loading the library. A null
// result leaves CreateEnvironmentEntry null, so CreateEnvironment records E_FAIL and reports that
// creation failed.
inline constexpr const char* CreateEnvironmentWithOptionsExport = "CreateCoreWebView2EnvironmentWithOptions";
// This names the export whose signature is TGetAvailableCoreWebView2BrowserVersionString.
inline constexpr const char* GetAvailableBrowserVersionExport = "GetAvailableCoreWebView2BrowserVersionString";

} // namespace Tarnwick::WebView2
