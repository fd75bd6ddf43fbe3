// The browser view (TBrowserForm): app resources, document scripts, new windows; widgets in platform/.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/ByteSource.h"
#include "shared/EdgeEx.h"
#include "shared/AppFiles.h"
#include "shared/bridge/BridgeHost.h"

namespace Tarnwick::Shared {

// A file of the app as the browser view serves it: found, not yet read.
struct TAppResource {
    std::shared_ptr<TByteSource> Content;
    std::string MimeType;
};

// Finds what a file:/// request of a page asks for: the app file (payload
// entry) under the content folder, then a file beside the executable, then the literal
// path. Query and fragment are cut off; the name is looked up with "%20"
// decoded first and then fully percent-decoded. None when nothing is there
// (the engine then shows its error page). Throws EReadError for a file that
// is there but cannot be served (larger than an app file may be).
std::optional<TAppResource> FindAppResource(const std::string& uri, const std::string& appDirName,
                                            const IAppFiles* files, const std::string& appDirPath);

// The lookup order of app files: the payload entry EntryName (skipped when
// empty), then the file at BesidePath (beside the executable), then the file
// at LiteralPath. An entry or file that cannot be read is passed over like a
// missing one; nullptr when none is there. Throws EReadError for a file
// larger than an app file may be.
std::shared_ptr<TByteSource> FindAppFile(const IAppFiles* files, const std::string& entryName,
                                         const std::string& besidePath, const std::string& literalPath);

// The media type the view sends for a request path.
std::string AppResourceMimeType(const std::string& path);

// The Content-Type header value for a media type: text types get
// "; charset=utf-8", binary ones (images, fonts, WebAssembly) go bare.
std::string ResponseContentType(const std::string& mediaType);

// The one script registered for every document: the bridge's page script,
// the two drop blockers and the app's extra script, each after a CR.
std::string BuildDocumentScript(bool withExternal, bool isRuntime, std::string_view externalScript,
                                const std::string& webviewJavascript);

// What a request for a new window gets: app files a new instance of the
// app, web addresses the user's default browser; each only for an action of
// the user, and app files only when an app document asked.
enum class TNewWindowAction { LeaveToEngine, Refuse, NewInstance, DefaultBrowser };
TNewWindowAction NewWindowAction(const TNewWindowRequestedEventArgs& args);

// The parameters of a new instance that shows `uri` in its own window.
std::string NewWindowParameters(const std::string& appId, const std::string& uri);

// The borderless view that fills the main window: it owns the web view and
// every event of it but the title, serves the app's files from the payload,
// injects the page scripts, opens new-window links in a new instance, grants
// permissions, and is the script bridge's host: the bridge's replies and
// page scripts go to its web view directly.
class TBrowserForm : public IBridgeHost {
public:
    explicit TBrowserForm(TEngineOptions engineOptions = {});
    ~TBrowserForm() override;
    TBrowserForm(const TBrowserForm&) = delete;
    TBrowserForm& operator=(const TBrowserForm&) = delete;

    // Properties set by the main window right after construction.
    const IAppFiles* ExeZip = nullptr;
    bool IsRuntime = false;
    std::string RuntimeAppID;
    bool WithExternal = false;
    std::string AppDirName;
    bool AllowDebug = false;
    bool AllowZoom = false;
    std::string WebviewJavascript;
    bool AllowContextMenu = false;
    std::string StartPageURL;
    bool HandleRequests = false;
    // Where web messages of the page go (the script bridge's dispatcher);
    // unassigned, the view's own click handling is all there is.
    std::function<void(TWebMessageReceivedEventArgs& Args)> OnBridgeMessage;
    // The caption of runtime-only message boxes (the app's name).
    std::string MessageCaption;

    // The app folder: the executable's, or the project folder of an app run
    // unpacked (with a trailing "/").
    const std::string& AppDirPath() const { return FAppDirPath; }
    void SetAppDirPath(std::string path) { FAppDirPath = std::move(path); }
    TEdgeBrowser& EdgeBrowser() { return *FEdgeBrowser; }
    // The toolkit widget of the view, to be placed in the main window.
    void* Widget() const;
    bool ProgressBarVisible() const;

    // The bridge's host.
    void PostWebMessageAsJson(const std::string& json) override;
    void ExecuteScript(const std::string& script) override;
    void ShowRuntimeOnlyMessage(const std::string& text) override;
    void FocusBrowserHost() override;

private:
    void FormCreate(TEngineOptions engineOptions);
    void EdgeBrowserCreateWebViewCompleted(TEdgeBrowser& Sender, HRESULT_T AResult);
    void EdgeBrowserNavigationCompleted(TEdgeBrowser& Sender, bool IsSuccess, std::int32_t WebErrorStatus);
    void EdgeBrowserNewWindowRequested(TEdgeBrowser& Sender, TNewWindowRequestedEventArgs& Args);
    void EdgeBrowserPermissionRequested(TEdgeBrowser& Sender, TPermissionRequestedEventArgs& Args);
    void EdgeBrowserProcessFailed(TEdgeBrowser& Sender, std::int32_t Kind);
    void EdgeBrowserWebResourceRequested(TEdgeBrowser& Sender, TWebResourceRequestedEventArgs& Args);
    void EdgeBrowserWebMessageReceived(TEdgeBrowser& Sender, TWebMessageReceivedEventArgs& Args);
    void InjectDocumentScripts();
    // Toolkit half: gives the keyboard focus to the window hosting the view,
    // puts the engine's widget above the marquee, and hides the marquee.
    void FocusHost();
    void PlaceWebView(void* widget);
    void HideProgressBar();

    struct TWidgets;
    std::unique_ptr<TWidgets> FWidgets;
    std::string FAppDirPath;
    std::unique_ptr<TEdgeBrowser> FEdgeBrowser;
};

} // namespace Tarnwick::Shared
