// The browser view's widgets on GTK 3: the web view and the progress
// marquee below it.
#include "shared/BrowserForm.h"

#include <utility>

#include <gtk/gtk.h>

#include "platform/Resources.h"
#include "shared/ExeUtils.h"
#include "shared/InstanceLaunch.h"
#include "shared/SysUtils.h"

TWK_DECLARE_RESOURCE(TWK_EXTERNAL_JAVASCRIPT)

namespace Tarnwick::Shared {
namespace {

constexpr int ProgressBarHeight = 4;
constexpr guint PulseIntervalMs = 80;

// The page script of the bridge, stored as UTF-8 with a byte-order mark.
std::string_view ExternalJavascript()
{
    std::string_view script = TWK_RESOURCE_VIEW(TWK_EXTERNAL_JAVASCRIPT);
    if (script.substr(0, 3) == "\xEF\xBB\xBF")
        script.remove_prefix(3);
    return script;
}

} // namespace

struct TBrowserForm::TWidgets {
    GtkWidget* Form = nullptr;
    GtkWidget* ProgressBar = nullptr;
    guint PulseSource = 0;

    ~TWidgets()
    {
        if (PulseSource)
            g_source_remove(PulseSource);
        g_object_unref(Form);
    }

    void HideProgressBar()
    {
        if (PulseSource)
            g_source_remove(PulseSource);
        PulseSource = 0;
        gtk_widget_hide(ProgressBar);
    }
};

TBrowserForm::TBrowserForm(TEngineOptions engineOptions) : FWidgets(std::make_unique<TWidgets>())
{
    FWidgets->Form = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    g_object_ref_sink(FWidgets->Form);
    gtk_widget_set_name(FWidgets->Form, "BrowserForm");
    // A marquee until the first navigation completes.
    FWidgets->ProgressBar = gtk_progress_bar_new();
    gtk_widget_set_name(FWidgets->ProgressBar, "ProgressBar");
    gtk_widget_set_size_request(FWidgets->ProgressBar, -1, ProgressBarHeight);
    gtk_box_pack_end(GTK_BOX(FWidgets->Form), FWidgets->ProgressBar, FALSE, FALSE, 0);
    FWidgets->PulseSource = g_timeout_add(
        PulseIntervalMs,
        +[](gpointer bar) -> gboolean {
            gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar));
            return G_SOURCE_CONTINUE;
        },
        FWidgets->ProgressBar);
    gtk_widget_show_all(FWidgets->Form);
    FormCreate(std::move(engineOptions));
}

TBrowserForm::~TBrowserForm()
{
    FEdgeBrowser.reset(); // closes the browser
}

void* TBrowserForm::Widget() const
{
    return FWidgets->Form;
}

bool TBrowserForm::ProgressBarVisible() const
{
    return gtk_widget_get_visible(FWidgets->ProgressBar);
}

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
    GtkWidget* host = static_cast<GtkWidget*>(browser.Widget());
    gtk_widget_set_hexpand(host, TRUE);
    gtk_widget_set_vexpand(host, TRUE);
    gtk_box_pack_start(GTK_BOX(FWidgets->Form), host, TRUE, TRUE, 0);
    gtk_widget_show(host);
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
    Sender.AddWebResourceRequestedFilter("*", 0);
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
    FWidgets->HideProgressBar();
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

void TBrowserForm::FocusHost()
{
    GtkWidget* toplevel = gtk_widget_get_toplevel(FWidgets->Form);
    if (gtk_widget_is_toplevel(toplevel) && GTK_IS_WINDOW(toplevel))
        gtk_window_present(GTK_WINDOW(toplevel));
}

} // namespace Tarnwick::Shared
