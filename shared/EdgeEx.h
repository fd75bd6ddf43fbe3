// The web view control: the engine-neutral face of the one web view of the
// app (WebKitGTK on Linux, WebView2 on Windows; the engine half lives under
// platform/).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "shared/ByteSource.h"

namespace Tarnwick::Shared {

// Result codes of web view calls, 32-bit signed as the engine interface has them.
using HRESULT_T = std::int32_t;
inline constexpr HRESULT_T S_OK_T = 0;
inline constexpr HRESULT_T E_FAIL_T = static_cast<HRESULT_T>(0x80004005u);
inline constexpr HRESULT_T E_NOTFOUND_T = static_cast<HRESULT_T>(0x80070490u);

enum class TBrowserControlState { None, Creating, Created, Failed };

class EEdgeError : public std::runtime_error {
public:
    EEdgeError(const std::string& message, HRESULT_T errorCode) : std::runtime_error(message), ErrorCode(errorCode) {}
    HRESULT_T ErrorCode;
};

class TEdgeBrowser;

// Event arguments handed to the owner; valid only while its handler runs.
struct TWebMessageReceivedEventArgs {
    std::string WebMessageAsJson;
    std::optional<std::string> WebMessageAsString; // when the page posted a plain string
    std::string Source;                            // URI of the document that posted it
};

struct TWebResourceResponse {
    std::shared_ptr<TByteSource> Content; // read on a worker thread while the engine takes it
    int StatusCode = 200;
    std::string ReasonPhrase = "OK";
    std::string ContentType; // the Content-Type header value, parameters included
};

struct TWebResourceRequestedEventArgs {
    std::string Uri; // as the page asked for it (file:///...)
    std::optional<TWebResourceResponse> Response;
};

struct TNewWindowRequestedEventArgs {
    std::string Uri;
    bool Handled = false;
    bool FromAppDocument = false; // an app document asked (not a web page)
    bool IsUserInitiated = false; // the first request since a click or key press of the user
};

enum class TPermissionState { Default = 0, Allow = 1, Deny = 2 };

struct TPermissionRequestedEventArgs {
    std::string Kind;
    TPermissionState State = TPermissionState::Default;
};

struct TNavigationStartingEventArgs {
    std::string Uri;
    bool Cancel = false;
};

struct TScriptDialogOpeningEventArgs {
    std::string Message;
};

// What the web engine of a control is started with; the owner gives it when
// it creates the control.
struct TEngineOptions {
    // Where the engine keeps its website data (storage, cache, cookies);
    // empty: the engine's own default folders.
    std::string UserDataFolder;
    // Extra arguments in the engine's command-line form; those with a
    // setting of the engine keep their intent.
    std::string AdditionalArguments;
    // The folder of the engine's helper library (our web-process extension);
    // empty: none.
    std::string ExtensionFolder;
    // The full path of the engine's loader library (WebView2's loader on
    // Windows); empty: its usual file name, searched as the system searches
    // libraries.
    std::string LoaderPath;
};

// Script as it runs only in a document whose address has the scheme
// Protocol (as location.protocol gives it, "twk:"): a page of another origin
// cannot change its own location's scheme, nor shadow window.location. One
// line, as the runtime's own scripts are: Script ends in no line comment.
std::string AppDocumentScript(std::string_view Protocol, std::string_view Script);

// The one web view of the app: binds the web engine at run time, creates the
// browser asynchronously (completing on the user-interface thread), wraps
// the operations the rest of the runtime needs and turns the engine's
// signals into owner events, each raised only when assigned.
class TEdgeBrowser {
public:
    using TWebViewStatusEvent = std::function<void(TEdgeBrowser& Sender, HRESULT_T AResult)>;
    using TBoolEvent = std::function<void(TEdgeBrowser& Sender, bool Value)>;
    using TContentLoadingEvent =
        std::function<void(TEdgeBrowser& Sender, bool IsErrorPage, std::uint64_t NavigationID)>;
    using TDocumentTitleChangedEvent = std::function<void(TEdgeBrowser& Sender, const std::string& ADocumentTitle)>;
    using TExecuteScriptEvent =
        std::function<void(TEdgeBrowser& Sender, HRESULT_T AResult, const std::string& AResultObjectAsJson)>;
    using TNotifyEvent = std::function<void(TEdgeBrowser& Sender)>;
    using TNavigationStartingEvent = std::function<void(TEdgeBrowser& Sender, TNavigationStartingEventArgs& Args)>;
    using TNavigationCompletedEvent =
        std::function<void(TEdgeBrowser& Sender, bool IsSuccess, std::int32_t WebErrorStatus)>;
    using TNewWindowRequestedEvent = std::function<void(TEdgeBrowser& Sender, TNewWindowRequestedEventArgs& Args)>;
    using TPermissionRequestedEvent = std::function<void(TEdgeBrowser& Sender, TPermissionRequestedEventArgs& Args)>;
    using TProcessFailedEvent = std::function<void(TEdgeBrowser& Sender, std::int32_t ProcessFailedKind)>;
    using TScriptDialogOpeningEvent = std::function<void(TEdgeBrowser& Sender, TScriptDialogOpeningEventArgs& Args)>;
    using TWebMessageReceivedEvent = std::function<void(TEdgeBrowser& Sender, TWebMessageReceivedEventArgs& Args)>;
    using TWebResourceRequestedEvent = std::function<void(TEdgeBrowser& Sender, TWebResourceRequestedEventArgs& Args)>;
    using TZoomFactorChangedEvent = std::function<void(TEdgeBrowser& Sender, double AZoomFactor)>;

    explicit TEdgeBrowser(TEngineOptions options = {});
    ~TEdgeBrowser();
    TEdgeBrowser(const TEdgeBrowser&) = delete;
    TEdgeBrowser& operator=(const TEdgeBrowser&) = delete;

    // The toolkit widget that hosts the browser; placing it in a parent
    // starts the browser's creation.
    void* Widget() const;
    void SetParent(void* parentContainer);

    void CreateWebView();
    void ReinitializeWebView();
    void CloseWebView();

    bool Navigate(const std::string& AUrl);
    bool NavigateToString(const std::string& AHTMLContent);
    void GoBack();
    void GoForward();
    void Refresh();
    void Stop();
    void ExecuteScript(const std::string& JavaScript);
    // Runs a script of the runtime in the app document shown, without
    // waiting for its result; never in a document that has replaced it by
    // the time the script arrives.
    void ExecutePageScript(const std::string& JavaScript);
    void PostWebMessageAsJson(const std::string& json);
    // Whether the document shown is an app document with the bridge (not a
    // web page, not the engine's error page, not about:blank).
    bool DocumentHasBridge() const;
    void SetFocus();

    // Document scripts (run at the start of every app document) and the
    // settings the browser view applies once the browser exists.
    void AddScriptToExecuteOnDocumentCreated(const std::string& script);
    void AddWebResourceRequestedFilter(const std::string& URL, int ResourceContext);
    void RemoveWebResourceRequestedFilter(const std::string& URL, int ResourceContext);

    TBrowserControlState BrowserControlState() const { return FBrowserControlState; }
    bool WebViewCreated() const;
    HRESULT_T LastErrorCode() const;
    std::string DocumentTitle() const;
    std::string LocationURL() const;
    std::string BrowserVersionInfo() const;
    bool CanGoBack() const;
    bool CanGoForward() const;
    bool ContainsFullScreenElement() const { return FContainsFullScreenElement; }
    double ZoomFactor() const;
    void SetZoomFactor(double value);
    double SizeRatio() const { return FSizeRatio; }
    void SetSizeRatio(double value);
    const TEngineOptions& EngineOptions() const { return FEngineOptions; }
    const std::string& LastURL() const { return FLastURL; }
    void SetLastURL(const std::string& value) { FLastURL = value; }

    // Settings; each raises EEdgeError "WebView2 not instantiated" before the
    // browser exists.
    void SetScriptEnabled(bool value);
    void SetStatusBarEnabled(bool value);
    void SetWebMessageEnabled(bool value);
    void SetBuiltInErrorPageEnabled(bool value);
    void SetZoomControlEnabled(bool value);
    void SetDevToolsEnabled(bool value);
    bool DevToolsEnabled() const;
    void SetDefaultContextMenusEnabled(bool value);
    void SetDefaultScriptDialogsEnabled(bool value);

    // Owner events.
    TWebViewStatusEvent OnCapturePreviewCompleted;
    TBoolEvent OnContainsFullScreenElementChanged;
    TContentLoadingEvent OnContentLoading;
    TWebViewStatusEvent OnCreateWebViewCompleted;
    TDocumentTitleChangedEvent OnDocumentTitleChanged;
    TExecuteScriptEvent OnExecuteScript;
    TNavigationStartingEvent OnFrameNavigationStarting;
    TNavigationCompletedEvent OnFrameNavigationCompleted;
    TNotifyEvent OnHistoryChanged;
    TNavigationStartingEvent OnNavigationStarting;
    TNavigationCompletedEvent OnNavigationCompleted;
    TNewWindowRequestedEvent OnNewWindowRequested;
    TPermissionRequestedEvent OnPermissionRequested;
    TProcessFailedEvent OnProcessFailed;
    TScriptDialogOpeningEvent OnScriptDialogOpening;
    TBoolEvent OnSourceChanged;
    TWebMessageReceivedEvent OnWebMessageReceived;
    TWebResourceRequestedEvent OnWebResourceRequested;
    TNotifyEvent OnWindowCloseRequested;
    TZoomFactorChangedEvent OnZoomFactorChanged;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

    // Records a call's result; true when it is a success.
    bool RecordHResult(HRESULT_T result);

    struct TImpl;

private:
    void InitializeWebView();
    void RequireSettings() const;

    TEngineOptions FEngineOptions;
    std::unique_ptr<TImpl> FImpl;
    TBrowserControlState FBrowserControlState = TBrowserControlState::None;
    double FSizeRatio = 1.0;
    HRESULT_T FLastErrorCode = S_OK_T;
    bool FContainsFullScreenElement = false;
    std::string FLastURL;
    mutable std::mutex FCritSec;
};

} // namespace Tarnwick::Shared
