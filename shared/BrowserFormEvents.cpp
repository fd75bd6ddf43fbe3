// The browser view's answers to the web engine's events, without a toolkit:
// the engine is set up and bound here; the toolkit half places its widget
// and hides the progress marquee.
#include "shared/BrowserForm.h"

#include <string>
#include <string_view>
#include <utility>

#include "platform/Resources.h"
#include "shared/ExeUtils.h"
#include "shared/InstanceLaunch.h"
#include "shared/SysUtils.h"

TWK_DECLARE_RESOURCE(TWK_EXTERNAL_JAVASCRIPT)

namespace Tarnwick::Shared {
namespace {

// The page script of the bridge, stored as UTF-8 with a byte-order mark.
std::string_view ExternalJavascript()
{
    std::string_view script = TWK_RESOURCE_VIEW(TWK_EXTERNAL_JAVASCRIPT);
    if (script.substr(0, 3) == "\xEF\xBB\xBF")
        script.remove_prefix(3);
    return script;
}

} // namespace

void TBrowserForm::FormCreate(TEngineOptions engineOptions)
{
    FAppDirPath = TExeUtils::GetOwnExePath().parent_path().string() + "/";
    FEdgeBrowser = std::make_unique<TEdgeBrowser>(std::move(engineOptions));
    TEdgeBrowser& browser = *FEdgeBrowser;
    browser.OnCreateWebViewCompleted = [this](TEdgeBrowser& s, HRESULT_T r) {
        EdgeBrowserCreateWebViewCompleted(s, r);
    };
    browser.OnNavigationCompleted = [this](TEdgeBrowser& s, bool ok, std::int32_t e) {
        EdgeBrowserNavigationCompleted(s, ok, e);
    };
    browser.OnNewWindowRequested = [this](TEdgeBrowser& s, TNewWindowRequestedEventArgs& a) {
        EdgeBrowserNewWindowRequested(s, a);
    };
    browser.OnPermissionRequested = [this](TEdgeBrowser& s, TPermissionRequestedEventArgs& a) {
        EdgeBrowserPermissionRequested(s, a);
    };
    browser.OnProcessFailed = [this](TEdgeBrowser& s, std::int32_t k) { EdgeBrowserProcessFailed(s, k); };
    browser.OnWebResourceRequested = [this](TEdgeBrowser& s, TWebResourceRequestedEventArgs& a) {
        EdgeBrowserWebResourceRequested(s, a);
    };
    browser.OnWebMessageReceived = [this](TEdgeBrowser& s, TWebMessageReceivedEventArgs& a) {
        EdgeBrowserWebMessageReceived(s, a);
    };
    PlaceWebView(browser.Widget());
    browser.CreateWebView();
}

void TBrowserForm::EdgeBrowserCreateWebViewCompleted(TEdgeBrowser& Sender, HRESULT_T AResult)
{
    if (AResult < 0)
        return; // nothing to show; the marquee keeps running
    InjectDocumentScripts();
    Sender.SetScriptEnabled(true);
    Sender.SetStatusBarEnabled(false);
    Sender.SetWebMessageEnabled(true);
    Sender.SetBuiltInErrorPageEnabled(true);
    Sender.SetZoomControlEnabled(AllowZoom);
    Sender.SetDevToolsEnabled(AllowDebug);
    Sender.SetDefaultContextMenusEnabled(AllowContextMenu);
    // Only app files are served by the view: requests of web addresses never
    // reach it (the engine raises the event only for matching requests).
    Sender.AddWebResourceRequestedFilter("file://*", 0);
    if (!StartPageURL.empty())
        Sender.Navigate(StartPageURL);
}

void TBrowserForm::InjectDocumentScripts()
{
    FEdgeBrowser->AddScriptToExecuteOnDocumentCreated(
        BuildDocumentScript(WithExternal, IsRuntime, ExternalJavascript(), WebviewJavascript));
}

void TBrowserForm::EdgeBrowserNavigationCompleted(TEdgeBrowser&, bool, std::int32_t)
{
    HideProgressBar();
}

void TBrowserForm::EdgeBrowserNewWindowRequested(TEdgeBrowser&, TNewWindowRequestedEventArgs& Args)
{
    if (!IsRuntime)
        return;
    const TNewWindowAction action = NewWindowAction(Args);
    Args.Handled = action != TNewWindowAction::LeaveToEngine;
    if (action == TNewWindowAction::NewInstance)
        LaunchNewWindow(RuntimeAppID, Args.Uri);
    else if (action == TNewWindowAction::DefaultBrowser)
        TSysUtils::ShellExec(Args.Uri, "");
}

void TBrowserForm::EdgeBrowserPermissionRequested(TEdgeBrowser&, TPermissionRequestedEventArgs& Args)
{
    Args.State = TPermissionState::Allow;
}

void TBrowserForm::EdgeBrowserProcessFailed(TEdgeBrowser&, std::int32_t) {}

void TBrowserForm::EdgeBrowserWebResourceRequested(TEdgeBrowser&, TWebResourceRequestedEventArgs& Args)
{
    if (!HandleRequests)
        return;
    if (auto resource = FindAppResource(Args.Uri, AppDirName, ExeZip, FAppDirPath))
        Args.Response = TWebResourceResponse{resource->Content, 200, "OK", ResponseContentType(resource->MimeType)};
}

} // namespace Tarnwick::Shared
