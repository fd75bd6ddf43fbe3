// The web view on WebKitGTK 4.1. The engine library is bound at run time
// (WebKitFunctions.h); a missing engine is a missing web runtime. Engine
// types and declarations come from the installed headers, but nothing links
// to the engine: no cast macros or type macros of the engine are used here,
// since those would call the engine's functions directly.
//
// App documents live under the app scheme: the web-process extension sends
// every file:// request of a page there, and the scheme's handler asks the
// owner for the file (OnAppFileRequest), which speaks of it as a file:///
// address.
#include "platform/WebView.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/Resources.h"
#include "platform/gtk/ScriptDialog_gtk.h"
#include "platform/gtk/SourceInputStream_linux.h"
#include "platform/gtk/WebKitFunctions.h"
#include "shared/payload/ByteRange.h"
#include "shared/text/TextHelpers.h"

TWK_DECLARE_RESOURCE(twk_bridge_webview_shim)
TWK_DECLARE_RESOURCE(twk_bridge_world)

namespace Tarnwick::Platform {

namespace {

using Shared::Text::StartsWithNoCase;

constexpr const char* AppScheme = "twk";
constexpr const char* AppSchemePrefix = "twk://";
constexpr const char* AppProtocol = "twk:";
constexpr const char* FileSchemePrefix = "file://";
constexpr const char* BridgeWorld = "twk-bridge";
constexpr const char* BridgeHandler = "twk";
// Carries the app file URLs that app documents ask to open in a new window.
constexpr const char* NewWindowHandler = "twk-open";
// The parts of a long web message before its last part (see the bridge's
// world script).
constexpr const char* PartHandler = "twk-part";
// A longer reply goes to the page in parts of at most this many bytes: the
// engine makes several copies of each script call's arguments, and so
// holds them for one part at a time instead of the whole reply.
constexpr std::size_t ReplyPartBytes = 1 << 20;
constexpr const char* DeliverPartScript = "if (typeof twkDeliverPart === 'function') twkDeliverPart(text);";
constexpr const char* DeliverReplyScript = "if (typeof twkDeliverReply === 'function') twkDeliverReply(text);";
// How long after the user's click or key press a new window counts as asked
// for by the user (the web process may take a while on a loaded machine).
constexpr gint64 UserGestureLifetimeUs = 5 * G_USEC_PER_SEC;
// Document scripts and the bridge reach app documents only.
const gchar* const AppDocuments[] = {"twk://*/*", nullptr};
constexpr int ProgressBarHeight = 4;
constexpr guint PulseIntervalMs = 80;

// Pages see app files under the app scheme; the owner and the page speak
// of them as file:/// URLs.
std::string ToFileScheme(const std::string& uri)
{
    return StartsWithNoCase(uri, AppSchemePrefix) ? FileSchemePrefix + uri.substr(std::strlen(AppSchemePrefix)) : uri;
}

std::string TextOf(const char* text)
{
    return text ? text : "";
}

// A string variant over the text itself, which it keeps until the variant
// is freed: no copy of a large reply. Not trusted, so that text that is no
// UTF-8 reads as empty rather than reaching the engine.
GVariant* StringVariant(std::string text)
{
    auto* kept = new std::string(std::move(text));
    return g_variant_new_from_data(
        G_VARIANT_TYPE_STRING, kept->c_str(), kept->size() + 1, FALSE,
        +[](gpointer data) { delete static_cast<std::string*>(data); }, kept);
}

// The text of a web message of the bridge's world, as the engine's UTF-8
// copy of the string, taken over; nothing for any other value.
std::optional<TWebMessage> EngineMessageText(JSCValue* value)
{
    if (!Engine.jsc_value_is_string(value))
        return std::nullopt;
    gchar* text = Engine.jsc_value_to_string(value);
    if (!text)
        return std::nullopt;
    return TWebMessage::Take(text, std::strlen(text), text, &g_free);
}

// The end of a reply part that starts at start: at most limit bytes on,
// moved back to the start of a UTF-8 sequence so that no character is split.
std::size_t ReplyPartEnd(const std::string& text, std::size_t start, std::size_t limit)
{
    const std::size_t end = start + limit;
    for (std::size_t at = end; at > start; --at)
        if ((static_cast<unsigned char>(text[at]) & 0xC0u) != 0x80u)
            return at;
    return end; // no UTF-8: the page drops the reply anyway
}

// The parts of a long web message that came before its last one, gathered
// in one buffer. It grows by reallocation: a large block grows by having its
// pages remapped, not copied, so the parts take about the size of the text
// at any time. Handed over with the last part as the whole message.
class TMessageParts {
public:
    TMessageParts() = default;
    TMessageParts(const TMessageParts&) = delete;
    TMessageParts& operator=(const TMessageParts&) = delete;
    ~TMessageParts() { g_free(FData); }

    bool Empty() const { return FSize == 0; }

    void Append(const char* text, std::size_t size)
    {
        if (FSize + size + 1 > FCapacity) {
            FCapacity = std::max(FSize + size + 1, FCapacity * 2);
            FData = static_cast<char*>(g_realloc(FData, FCapacity));
        }
        std::memcpy(FData + FSize, text, size);
        FSize += size;
        FData[FSize] = '\0';
    }

    void Clear()
    {
        g_free(std::exchange(FData, nullptr));
        FSize = FCapacity = 0;
    }

    // The parts followed by the last part, as one message; the parts are
    // then empty.
    TWebMessage Complete(const TWebMessage& last)
    {
        Append(last.Data(), last.Size());
        TWebMessage message = TWebMessage::Take(FData, FSize, FData, &g_free);
        FData = nullptr;
        FSize = FCapacity = 0;
        return message;
    }

private:
    char* FData = nullptr;
    std::size_t FSize = 0;
    std::size_t FCapacity = 0;
};

std::string RequestUri(WebKitNavigationAction* action)
{
    return ToFileScheme(TextOf(Engine.webkit_uri_request_get_uri(Engine.webkit_navigation_action_get_request(action))));
}

bool IsAppFileUri(const std::string& uri)
{
    return StartsWithNoCase(uri, FileSchemePrefix) || StartsWithNoCase(uri, AppSchemePrefix);
}

// A failed load after which the engine shows no error page: the load was
// stopped or replaced by another one.
bool IsInterruption(const GError* error)
{
    if (!error)
        return false;
    return (error->domain == g_quark_from_static_string("WebKitNetworkError") &&
            error->code == WEBKIT_NETWORK_ERROR_CANCELLED) ||
           (error->domain == g_quark_from_static_string("WebKitPolicyError") &&
            error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
}

bool HasArgument(const std::string& arguments, const char* flag)
{
    return arguments.find(flag) != std::string::npos;
}

GtkWidget* AsWidget(WebKitWebView* view)
{
    return reinterpret_cast<GtkWidget*>(view);
}

// F12 and Ctrl+Shift+I open the web inspector where debugging is allowed.
bool IsInspectorKey(const GdkEventKey& event)
{
    const auto modifiers = event.state & gtk_accelerator_get_default_mod_mask();
    return (event.keyval == GDK_KEY_F12 && modifiers == 0) ||
           ((event.keyval == GDK_KEY_I || event.keyval == GDK_KEY_i) &&
            modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK));
}

// The zoom step of Ctrl with + - 0: a factor, or 0 for the original size;
// nothing for any other key.
std::optional<double> ZoomStepOfKey(guint keyval)
{
    switch (keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
        return 1.1;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
        return 1 / 1.1;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
        return 0.0;
    default:
        return std::nullopt;
    }
}

void FinishWithError(WebKitURISchemeRequest* request, GIOErrorEnum code, const std::string& message)
{
    GError* error = g_error_new_literal(G_IO_ERROR, code, message.c_str());
    Engine.webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

std::string RangeHeaderOf(WebKitURISchemeRequest* request)
{
    SoupMessageHeaders* headers = Engine.webkit_uri_scheme_request_get_http_headers(request);
    return headers ? TextOf(Engine.soup_message_headers_get_one(headers, "Range")) : std::string();
}

// The content (or the part of it the request's Range asks for): small
// content read at once, larger content by a worker as the engine takes it,
// never whole in memory. Content that fails while read at once fails the
// request.
void Respond(WebKitURISchemeRequest* request, const TAppFileResponse& response)
{
    const bool ok = response.StatusCode == 200;
    const Shared::TRangeAnswer part =
        ok ? Shared::AnswerRange(response.Content, RangeHeaderOf(request)) : Shared::TRangeAnswer{};
    const std::shared_ptr<Shared::TByteSource>& content = ok ? part.Content : response.Content;
    GInputStream* stream = nullptr;
    try {
        stream = NewContentInputStream(content);
    } catch (const std::exception& e) {
        FinishWithError(request, G_IO_ERROR_FAILED, e.what());
        return;
    }
    WebKitURISchemeResponse* answer =
        Engine.webkit_uri_scheme_response_new(stream, static_cast<gint64>(content->Size()));
    const std::string& contentType = response.ContentType;
    Engine.webkit_uri_scheme_response_set_content_type(answer, contentType.c_str());
    Engine.webkit_uri_scheme_response_set_status(answer, static_cast<guint>(ok ? part.StatusCode : response.StatusCode),
                                                 (ok ? part.ReasonPhrase : response.ReasonPhrase).c_str());
    SoupMessageHeaders* headers = Engine.soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    Engine.soup_message_headers_append(headers, "Content-Type", contentType.c_str());
    if (part.AcceptsRanges)
        Engine.soup_message_headers_append(headers, "Accept-Ranges", "bytes");
    if (!part.ContentRange.empty())
        Engine.soup_message_headers_append(headers, "Content-Range", part.ContentRange.c_str());
    Engine.webkit_uri_scheme_response_set_http_headers(answer, headers);
    Engine.webkit_uri_scheme_request_finish_with_response(request, answer);
    g_object_unref(answer);
    g_object_unref(stream);
}

// A download waiting for its destination. One that is never decided (its
// decision dropped unanswered) is cancelled: nothing is saved.
class TPendingDownload {
public:
    explicit TPendingDownload(WebKitDownload* download) : FDownload(g_object_ref(download)) {}
    ~TPendingDownload()
    {
        Decide(std::nullopt);
        g_object_unref(FDownload);
    }
    TPendingDownload(const TPendingDownload&) = delete;
    TPendingDownload& operator=(const TPendingDownload&) = delete;

    // The user chose where the file goes (a file there is replaced: the
    // dialog asked), or cancelled. The first answer counts.
    void Decide(const std::optional<std::string>& path)
    {
        if (std::exchange(FDecided, true))
            return;
        gchar* uri = path ? g_filename_to_uri(path->c_str(), nullptr, nullptr) : nullptr;
        if (uri) {
            Engine.webkit_download_set_allow_overwrite(FDownload, TRUE);
            Engine.webkit_download_set_destination(FDownload, uri);
            g_free(uri);
        } else {
            Engine.webkit_download_cancel(FDownload);
        }
    }

private:
    WebKitDownload* FDownload;
    bool FDecided = false;
};

// The inspector (from its keys or the context menu) moves to a window of its
// own once the engine has put it into the view, which has no room for it
// beside the page.
gboolean OnInspectorAttach(WebKitWebInspector* inspector, gpointer)
{
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer data) -> gboolean {
            Engine.webkit_web_inspector_detach(static_cast<WebKitWebInspector*>(data));
            return G_SOURCE_REMOVE;
        },
        g_object_ref(inspector), g_object_unref);
    return FALSE;
}

} // namespace

class TWebView final : public IWebView {
public:
    explicit TWebView(TEngineOptions options);
    ~TWebView() override;
    TWebView(const TWebView&) = delete;
    TWebView& operator=(const TWebView&) = delete;

    void* Widget() const override { return FForm; }
    bool Created() const override { return FView != nullptr; }
    void Navigate(const std::string& url) override;
    void Reload() override;
    void RunScript(const std::string& script, TScriptDone done) override;
    void RunPageScript(const std::string& script) override;
    void PostJson(std::string json) override;
    bool DocumentHasBridge() const override { return IsAppDocument() && !FShowingErrorPage; }
    void Focus() override;
    void AddDocumentScript(const std::string& script) override;
    void SetZoomControlEnabled(bool value) override { FZoomControlEnabled = value; }
    void SetInspectorEnabled(bool value) override;
    void SetContextMenuEnabled(bool value) override { FContextMenuEnabled = value; }
    double Zoom() const override;
    void SetZoom(double factor) override;
    void SetScriptDialogTitle(const std::string& title) override { FScriptDialogTitle = title; }

private:
    void StartCreation();
    void Create();
    void CreateContext();
    void CreateBrowser();
    void AddScript(const std::string& source, const char* world);
    void ApplySettings();
    void Subscribe();
    bool IsAppDocument() const;
    void HideProgressBar();
    void CompleteNavigation(bool ok);
    void RaiseNewWindow(const std::string& uri, bool fromAppDocument, bool userGesture);
    void RaiseAppFileDownload(const std::string& uri);
    bool TakeGestureOf(WebKitNavigationAction* action);
    gboolean DecideResponse(WebKitResponsePolicyDecision* decision);
    void NoteUserGesture();
    bool TakeUserGesture();
    void ZoomBy(double factor);
    bool ZoomKey(const GdkEventKey& event);

    template <typename F> void Connect(gpointer instance, const char* signal, F handler)
    {
        g_signal_connect(instance, signal, G_CALLBACK(handler), this);
    }

    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
    static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
    static void OnNewWindowMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static void OnScriptMessagePart(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    void CallBridgeWorld(const char* script, GVariant* text);
    static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer self);
    static void OnTitleNotify(GObject*, GParamSpec*, gpointer self);
    static gboolean OnPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer);
    static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer self);
    static gboolean OnUserInput(GtkWidget*, GdkEvent* event, gpointer self);
    static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer self);
    static void OnAppSchemeRequest(WebKitURISchemeRequest* request, gpointer self);
    static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
    static void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer alive);
    static gboolean OnDecideDestination(WebKitDownload* download, gchar* suggestedName, gpointer alive);

    TEngineOptions FOptions;
    GtkWidget* FForm = nullptr; // the view above the progress marquee
    GtkWidget* FProgressBar = nullptr;
    guint FPulseSource = 0;
    guint FCreationSource = 0;
    WebKitWebContext* FContext = nullptr;
    WebKitUserContentManager* FContent = nullptr;
    WebKitWebView* FView = nullptr;
    WebKitSettings* FSettings = nullptr;
    GCancellable* FCancellable = g_cancellable_new();
    // Given before the view exists; applied when it does.
    std::vector<std::string> FPendingScripts;
    // The parts of the web message being posted, before its last part.
    TMessageParts FMessageParts;
    std::string FPendingUrl;
    bool FZoomControlEnabled = true;
    bool FInspectorEnabled = false;
    bool FContextMenuEnabled = true;
    // The engine follows a failed load with its own load-finished event and
    // then with the load of its error page; the owner hears of the failure once.
    bool FFailedLoadFinishing = false;
    bool FErrorPagePending = false;
    bool FLoadingErrorPage = false;
    bool FShowingErrorPage = false;
    // Set by Navigate: the runtime itself asked for the next navigation.
    bool FOwnerNavigation = false;
    // The user's last click or key press in the view, and whether a new
    // window has already been opened for it.
    gint64 FUserGestureTime = 0;
    bool FUserGestureUsed = true;
    std::string FScriptDialogTitle;
    // Downloads may outlive the view: they reach it through this, which ends
    // with the view.
    std::shared_ptr<TWebView*> FAlive = std::make_shared<TWebView*>(this);
};

// ---- creation ---------------------------------------------------------------

TWebView::TWebView(TEngineOptions options) : FOptions(std::move(options))
{
    FForm = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    g_object_ref_sink(FForm);
    gtk_widget_set_name(FForm, "WebView");
    // A marquee until the first navigation completes.
    FProgressBar = gtk_progress_bar_new();
    gtk_widget_set_name(FProgressBar, "ProgressBar");
    gtk_widget_set_size_request(FProgressBar, -1, ProgressBarHeight);
    gtk_box_pack_end(GTK_BOX(FForm), FProgressBar, FALSE, FALSE, 0);
    FPulseSource = g_timeout_add(
        PulseIntervalMs,
        +[](gpointer bar) -> gboolean {
            gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar));
            return G_SOURCE_CONTINUE;
        },
        FProgressBar);
    gtk_widget_show_all(FForm);
    StartCreation();
}

TWebView::~TWebView()
{
    g_cancellable_cancel(FCancellable);
    g_object_unref(FCancellable);
    if (FCreationSource)
        g_source_remove(FCreationSource);
    if (FPulseSource)
        g_source_remove(FPulseSource);
    if (FView) {
        g_signal_handlers_disconnect_by_data(FView, this);
        g_signal_handlers_disconnect_by_data(FContent, this);
        gtk_widget_destroy(AsWidget(FView));
        g_object_unref(FView);
        g_object_unref(FContent);
    }
    if (FContext) {
        g_signal_handlers_disconnect_by_func(FContext, reinterpret_cast<gpointer>(OnDownloadStarted), this);
        g_object_unref(FContext);
    }
    g_object_unref(FForm);
}

// Creation completes through the main loop, as an asynchronous engine
// creation would: the owner finishes its own set-up first.
void TWebView::StartCreation()
{
    FCreationSource = g_idle_add(
        +[](gpointer self) -> gboolean {
            auto* view = static_cast<TWebView*>(self);
            view->FCreationSource = 0;
            view->Create();
            return G_SOURCE_REMOVE;
        },
        this);
}

void TWebView::Create()
{
    if (!BindEngineLibrary()) {
        if (OnCreated)
            OnCreated(false); // nothing to show; the marquee keeps running
        return;
    }
    CreateContext();
    CreateBrowser();
    Subscribe();
    if (OnCreated)
        OnCreated(true);
    if (!FPendingUrl.empty())
        Navigate(std::exchange(FPendingUrl, {}));
}

void TWebView::CreateContext()
{
    // The engine keeps all its website data in the user data folder that
    // start-up prepared; without one it uses its own default folders.
    std::string data = FOptions.UserDataFolder;
    if (!data.empty() && data.back() != '/')
        data += '/';
    auto* manager = data.empty()
                        ? Engine.webkit_website_data_manager_new(nullptr)
                        : Engine.webkit_website_data_manager_new("base-data-directory", (data + "data").c_str(),
                                                                 "base-cache-directory", (data + "cache").c_str(),
                                                                 nullptr);
    FContext = Engine.webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    if (!FOptions.ExtensionFolder.empty())
        Engine.webkit_web_context_set_web_extensions_directory(FContext, FOptions.ExtensionFolder.c_str());
    // App documents may load other app files and local files; pages of
    // other origins can never load app-scheme resources.
    WebKitSecurityManager* security = Engine.webkit_web_context_get_security_manager(FContext);
    Engine.webkit_security_manager_register_uri_scheme_as_local(security, AppScheme);
    Engine.webkit_security_manager_register_uri_scheme_as_secure(security, AppScheme);
    Engine.webkit_security_manager_register_uri_scheme_as_cors_enabled(security, AppScheme);
    Engine.webkit_web_context_register_uri_scheme(FContext, AppScheme, OnAppSchemeRequest, this, nullptr);
    Connect(FContext, "download-started", OnDownloadStarted);
}

// The transport of web messages (app documents only), then the owner's
// document scripts, then the view in the form above the marquee.
void TWebView::CreateBrowser()
{
    FContent = Engine.webkit_user_content_manager_new();
    Engine.webkit_user_content_manager_register_script_message_handler_in_world(FContent, BridgeHandler,
                                                                                BridgeWorld);
    Engine.webkit_user_content_manager_register_script_message_handler_in_world(FContent, NewWindowHandler,
                                                                                BridgeWorld);
    Engine.webkit_user_content_manager_register_script_message_handler_in_world(FContent, PartHandler,
                                                                                BridgeWorld);
    AddScript(std::string(TWK_RESOURCE_VIEW(twk_bridge_world)), BridgeWorld);
    AddScript(std::string(TWK_RESOURCE_VIEW(twk_bridge_webview_shim)), nullptr);
    for (const std::string& script : std::exchange(FPendingScripts, {}))
        AddScript(script, nullptr);
    FView = static_cast<WebKitWebView*>(g_object_new(Engine.webkit_web_view_get_type(), "web-context", FContext,
                                                     "user-content-manager", FContent, nullptr));
    g_object_ref_sink(FView);
    FSettings = Engine.webkit_web_view_get_settings(FView);
    ApplySettings();
    GtkWidget* widget = AsWidget(FView);
    gtk_widget_set_hexpand(widget, TRUE);
    gtk_widget_set_vexpand(widget, TRUE);
    gtk_box_pack_start(GTK_BOX(FForm), widget, TRUE, TRUE, 0);
    gtk_widget_show(widget);
}

void TWebView::AddScript(const std::string& source, const char* world)
{
    WebKitUserScript* script =
        world ? Engine.webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                                        AppDocuments, nullptr)
              : Engine.webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, AppDocuments, nullptr);
    Engine.webkit_user_content_manager_add_script(FContent, script);
    Engine.webkit_user_script_unref(script);
}

// Engine arguments keep their intent where the engine has a setting.
void TWebView::ApplySettings()
{
    const std::string& arguments = FOptions.AdditionalArguments;
    g_object_set(FSettings, "enable-javascript", TRUE, "allow-file-access-from-file-urls", TRUE,
                 "enable-developer-extras", FInspectorEnabled ? TRUE : FALSE, nullptr);
    if (HasArgument(arguments, "--disable-web-security"))
        g_object_set(FSettings, "allow-universal-access-from-file-urls", TRUE, nullptr);
    if (HasArgument(arguments, "--autoplay-policy=no-user-gesture-required"))
        g_object_set(FSettings, "media-playback-requires-user-gesture", FALSE, nullptr);
}

void TWebView::Subscribe()
{
    Connect(FView, "decide-policy", OnDecidePolicy); // new windows, app files a web page asks for
    Connect(FView, "load-changed", OnLoadChanged);
    Connect(FView, "load-failed", OnLoadFailed);
    Connect(FView, "notify::title", OnTitleNotify);
    Connect(FView, "create", OnCreate); // window.open
    Connect(FView, "permission-request", OnPermissionRequest);
    Connect(FView, "context-menu", OnContextMenu);
    Connect(FView, "scroll-event", OnScroll);
    Connect(FView, "key-press-event", OnKeyPress);
    Connect(FView, "button-press-event", OnUserInput);
    Connect(FView, "touch-event", OnUserInput);
    Connect(FView, "script-dialog", OnScriptDialog);
    g_signal_connect(Engine.webkit_web_view_get_inspector(FView), "attach", G_CALLBACK(OnInspectorAttach), nullptr);
    Connect(FContent, "script-message-received::twk", OnScriptMessage);
    Connect(FContent, "script-message-received::twk-open", OnNewWindowMessage);
    Connect(FContent, "script-message-received::twk-part", OnScriptMessagePart);
    // A web process that ends while it posts a message leaves its parts.
    Connect(FView, "web-process-terminated",
            +[](WebKitWebView*, int, gpointer self) { static_cast<TWebView*>(self)->FMessageParts.Clear(); });
}

// ---- calls ------------------------------------------------------------------

void TWebView::Navigate(const std::string& url)
{
    if (!FView) {
        if (!Shared::Text::IsBlank(url))
            FPendingUrl = url;
        return;
    }
    // App files are asked for as file URLs: the engine then lets app
    // documents navigate to other file URLs (the web-process extension sends
    // every such request to the app scheme, so the page lands on the app
    // scheme's document).
    FOwnerNavigation = true;
    Engine.webkit_web_view_load_uri(FView, url.c_str());
}

void TWebView::Reload()
{
    if (FView)
        Engine.webkit_web_view_reload(FView);
}

void TWebView::RunScript(const std::string& script, TScriptDone done)
{
    if (!FView)
        return;
    Engine.webkit_web_view_evaluate_javascript(
        FView, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, FCancellable,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<TScriptDone> whenDone(static_cast<TScriptDone*>(data));
            GError* error = nullptr;
            JSCValue* value = Engine.webkit_web_view_evaluate_javascript_finish(reinterpret_cast<WebKitWebView*>(view),
                                                                                result, &error);
            std::string json = "null";
            if (value) {
                gchar* text = Engine.jsc_value_to_json(value, 0);
                json = TextOf(text);
                g_free(text);
                g_object_unref(value);
            }
            const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            const bool ok = !error;
            if (error)
                g_error_free(error);
            if (!cancelled && *whenDone) // cancelled: the view is gone
                (*whenDone)(ok, json);
        },
        new TScriptDone(std::move(done)));
}

void TWebView::RunPageScript(const std::string& script)
{
    if (IsAppDocument())
        RunScript(AppDocumentScript(AppProtocol, script), {});
}

void TWebView::PostJson(std::string json)
{
    // Only app documents have the channel. The message goes to the bridge's
    // isolated world, out of the reach of page scripts: the document shown
    // when it arrives may no longer be the one that was shown when it was
    // posted, and that world hands the page only the replies to its own
    // calls. In any other document the world has nothing to hand it to.
    if (!IsAppDocument())
        return;
    // A long reply goes in parts, all posted here in one go, so that nothing
    // comes between them; only the part being posted is copied.
    std::size_t start = 0;
    while (json.size() - start > ReplyPartBytes) {
        const std::size_t end = ReplyPartEnd(json, start, ReplyPartBytes);
        CallBridgeWorld(DeliverPartScript, StringVariant(json.substr(start, end - start)));
        start = end;
    }
    CallBridgeWorld(DeliverReplyScript, StringVariant(start == 0 ? std::move(json) : json.substr(start)));
}

// Calls a function body of the bridge's isolated world with the argument text.
void TWebView::CallBridgeWorld(const char* script, GVariant* text)
{
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, "text", text);
    Engine.webkit_web_view_call_async_javascript_function(
        FView, script, -1, g_variant_dict_end(&arguments), BridgeWorld, nullptr, FCancellable,
        +[](GObject* view, GAsyncResult* result, gpointer) {
            GError* error = nullptr;
            JSCValue* value = Engine.webkit_web_view_call_async_javascript_function_finish(
                reinterpret_cast<WebKitWebView*>(view), result, &error);
            if (value)
                g_object_unref(value);
            if (error)
                g_error_free(error);
        },
        nullptr);
}

// The keyboard focus goes to the window that holds the view, then to the view.
void TWebView::Focus()
{
    GtkWidget* toplevel = gtk_widget_get_toplevel(FForm);
    if (gtk_widget_is_toplevel(toplevel) && GTK_IS_WINDOW(toplevel))
        gtk_window_present(GTK_WINDOW(toplevel));
    if (FView)
        gtk_widget_grab_focus(AsWidget(FView));
}

void TWebView::AddDocumentScript(const std::string& script)
{
    if (FContent)
        AddScript(script, nullptr);
    else
        FPendingScripts.push_back(script);
}

void TWebView::SetInspectorEnabled(bool value)
{
    FInspectorEnabled = value;
    if (FSettings)
        g_object_set(FSettings, "enable-developer-extras", value ? TRUE : FALSE, nullptr);
}

double TWebView::Zoom() const
{
    if (!FView)
        return 0.0;
    double zoom = 1.0;
    g_object_get(FView, "zoom-level", &zoom, nullptr);
    return zoom;
}

void TWebView::SetZoom(double factor)
{
    if (FView && factor > 0)
        g_object_set(FView, "zoom-level", factor, nullptr);
}

bool TWebView::IsAppDocument() const
{
    return FView && StartsWithNoCase(TextOf(Engine.webkit_web_view_get_uri(FView)), AppSchemePrefix);
}

void TWebView::HideProgressBar()
{
    if (FPulseSource)
        g_source_remove(FPulseSource);
    FPulseSource = 0;
    gtk_widget_hide(FProgressBar);
}

// ---- new windows and user gestures ------------------------------------------

void TWebView::RaiseNewWindow(const std::string& uri, bool fromAppDocument, bool userGesture)
{
    if (OnNewWindow)
        OnNewWindow(TNewWindowRequest{uri, fromAppDocument, userGesture});
}

bool TWebView::TakeGestureOf(WebKitNavigationAction* action)
{
    return Engine.webkit_navigation_action_is_user_gesture(action) && TakeUserGesture();
}

void TWebView::NoteUserGesture()
{
    FUserGestureTime = g_get_monotonic_time();
    FUserGestureUsed = false;
}

// True once per click or key press, shortly after it: what one user action
// may open.
bool TWebView::TakeUserGesture()
{
    if (FUserGestureUsed || g_get_monotonic_time() - FUserGestureTime > UserGestureLifetimeUs)
        return false;
    FUserGestureUsed = true;
    return true;
}

gboolean TWebView::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer self)
{
    auto* view = static_cast<TWebView*>(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return view->DecideResponse(reinterpret_cast<WebKitResponsePolicyDecision*>(decision));
    auto* navigation = reinterpret_cast<WebKitNavigationPolicyDecision*>(decision);
    WebKitNavigationAction* action = Engine.webkit_navigation_policy_decision_get_navigation_action(navigation);
    const std::string uri = RequestUri(action);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // A link with a target that names no frame: the owner decides, the
        // engine opens no window of its own.
        view->RaiseNewWindow(uri, false, view->TakeGestureOf(action));
        Engine.webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    const bool ownerNavigation = std::exchange(view->FOwnerNavigation, false);
    // App files open in the view only when the runtime or an app document
    // asks, or on the way back through the history: a file dropped on a web
    // page stays out.
    if (IsAppFileUri(uri) && !ownerNavigation && !view->IsAppDocument() &&
        Engine.webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_BACK_FORWARD) {
        Engine.webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

// An app file the engine cannot show is saved as a download; the engine
// decides every other response (and downloads what it cannot show).
gboolean TWebView::DecideResponse(WebKitResponsePolicyDecision* decision)
{
    const std::string uri =
        TextOf(Engine.webkit_uri_request_get_uri(Engine.webkit_response_policy_decision_get_request(decision)));
    if (!StartsWithNoCase(uri, AppSchemePrefix) || Engine.webkit_response_policy_decision_is_mime_type_supported(decision))
        return FALSE;
    Engine.webkit_policy_decision_ignore(reinterpret_cast<WebKitPolicyDecision*>(decision));
    RaiseAppFileDownload(ToFileScheme(uri));
    return TRUE;
}

// window.open of any document, app documents' app files excepted (those come
// as messages, below). The engine opens no window of its own.
GtkWidget* TWebView::OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self)
{
    auto* view = static_cast<TWebView*>(self);
    view->RaiseNewWindow(RequestUri(action), false, view->TakeGestureOf(action));
    return nullptr;
}

// An app document asks for an app file in a new window. Only app documents
// have the world that posts these messages.
void TWebView::OnNewWindowMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self)
{
    auto* view = static_cast<TWebView*>(self);
    JSCValue* value = Engine.webkit_javascript_result_get_js_value(result);
    if (!view->IsAppDocument() || !Engine.jsc_value_is_string(value))
        return;
    gchar* text = Engine.jsc_value_to_string(value);
    const std::string uri = ToFileScheme(TextOf(text));
    g_free(text);
    if (IsAppFileUri(uri))
        view->RaiseNewWindow(uri, true, view->TakeUserGesture());
}

// ---- engine events ----------------------------------------------------------

// A web message from the bridge's isolated world of an app document: the JSON
// text the page posted, handed over as it is.
void TWebView::OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self)
{
    auto* view = static_cast<TWebView*>(self);
    JSCValue* value = Engine.webkit_javascript_result_get_js_value(result);
    if (!view->OnMessage || !view->IsAppDocument()) {
        view->FMessageParts.Clear();
        return;
    }
    std::optional<TWebMessage> message = EngineMessageText(value);
    if (!view->FMessageParts.Empty()) {
        if (message)
            message = view->FMessageParts.Complete(*message);
        else
            view->FMessageParts.Clear();
    }
    if (!message)
        return;
    // A copy: the handler may end its subscriber (app.close), which clears
    // the callback while it runs.
    const auto handler = view->OnMessage;
    handler(std::move(*message));
}

// A part of a long web message, kept until its last part comes.
void TWebView::OnScriptMessagePart(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self)
{
    auto* view = static_cast<TWebView*>(self);
    std::optional<TWebMessage> part;
    if (view->OnMessage && view->IsAppDocument())
        part = EngineMessageText(Engine.webkit_javascript_result_get_js_value(result));
    if (part)
        view->FMessageParts.Append(part->Data(), part->Size());
    else
        view->FMessageParts.Clear();
}

void TWebView::CompleteNavigation(bool ok)
{
    HideProgressBar();
    if (OnNavigationCompleted)
        OnNavigationCompleted(ok);
}

void TWebView::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self)
{
    auto* view = static_cast<TWebView*>(self);
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        view->FLoadingErrorPage = std::exchange(view->FErrorPagePending, false);
        break;
    case WEBKIT_LOAD_COMMITTED:
        view->FShowingErrorPage = view->FLoadingErrorPage;
        break;
    case WEBKIT_LOAD_FINISHED:
        // The end of a failed load, or of the error page that shows it, was
        // already reported as the failure.
        if (std::exchange(view->FFailedLoadFinishing, false) || std::exchange(view->FLoadingErrorPage, false))
            break;
        view->CompleteNavigation(true);
        break;
    default:
        break;
    }
}

gboolean TWebView::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer self)
{
    auto* view = static_cast<TWebView*>(self);
    view->FFailedLoadFinishing = true;
    view->FErrorPagePending = !IsInterruption(error);
    view->CompleteNavigation(false);
    return FALSE; // the engine shows its error page
}

void TWebView::OnTitleNotify(GObject*, GParamSpec*, gpointer self)
{
    auto* view = static_cast<TWebView*>(self);
    if (view->OnTitleChanged)
        view->OnTitleChanged(TextOf(Engine.webkit_web_view_get_title(view->FView)));
}

// Every permission a page asks for is granted.
gboolean TWebView::OnPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer)
{
    Engine.webkit_permission_request_allow(request);
    return TRUE;
}

gboolean TWebView::OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer self)
{
    return !static_cast<TWebView*>(self)->FContextMenuEnabled;
}

gboolean TWebView::OnUserInput(GtkWidget*, GdkEvent* event, gpointer self)
{
    const GdkEventType type = gdk_event_get_event_type(event);
    if (type == GDK_BUTTON_PRESS || type == GDK_TOUCH_BEGIN)
        static_cast<TWebView*>(self)->NoteUserGesture();
    return FALSE;
}

// Ctrl with the wheel or with + - 0 zooms, where the app allows it.
void TWebView::ZoomBy(double factor)
{
    SetZoom(factor == 0 ? 1.0 : Zoom() * factor);
}

bool TWebView::ZoomKey(const GdkEventKey& event)
{
    if (!FZoomControlEnabled || !(event.state & GDK_CONTROL_MASK))
        return false;
    const std::optional<double> step = ZoomStepOfKey(event.keyval);
    if (step)
        ZoomBy(*step);
    return step.has_value();
}

gboolean TWebView::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self)
{
    auto* view = static_cast<TWebView*>(self);
    view->NoteUserGesture();
    if (IsInspectorKey(*event) && view->FInspectorEnabled) {
        Engine.webkit_web_inspector_show(Engine.webkit_web_view_get_inspector(view->FView));
        return TRUE;
    }
    return view->ZoomKey(*event);
}

gboolean TWebView::OnScroll(GtkWidget*, GdkEventScroll* event, gpointer self)
{
    auto* view = static_cast<TWebView*>(self);
    if (!view->FZoomControlEnabled || !(event->state & GDK_CONTROL_MASK))
        return FALSE;
    if (event->direction == GDK_SCROLL_UP || event->direction == GDK_SCROLL_DOWN) {
        view->ZoomBy(event->direction == GDK_SCROLL_UP ? 1.1 : 1 / 1.1);
        return TRUE;
    }
    return FALSE;
}

// Every app-scheme request: the owner answers it, or the engine reports the
// file as not found (its error page). No exception leaves the engine's
// callback: a request that fails is answered with the error.
void TWebView::OnAppSchemeRequest(WebKitURISchemeRequest* request, gpointer self)
{
    auto* view = static_cast<TWebView*>(self);
    const std::string uri = ToFileScheme(TextOf(Engine.webkit_uri_scheme_request_get_uri(request)));
    try {
        if (view->OnAppFileRequest) {
            if (const std::optional<TAppFileResponse> response = view->OnAppFileRequest(uri)) {
                Respond(request, *response);
                return;
            }
        }
        FinishWithError(request, G_IO_ERROR_NOT_FOUND, uri + " was not found");
    } catch (const std::exception& e) {
        FinishWithError(request, G_IO_ERROR_FAILED, uri + " cannot be served: " + e.what());
    } catch (...) {
        FinishWithError(request, G_IO_ERROR_FAILED, uri + " cannot be served");
    }
}

// alert, confirm, prompt and the question before leaving a page, under the
// app's heading; the engine's own dialog where the owner set none.
gboolean TWebView::OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self)
{
    auto* view = static_cast<TWebView*>(self);
    if (view->FScriptDialogTitle.empty())
        return FALSE;
    GtkWidget* toplevel = gtk_widget_get_toplevel(view->FForm);
    GtkWindow* owner = gtk_widget_is_toplevel(toplevel) && GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
    ShowScriptDialog(dialog, owner, view->FScriptDialogTitle);
    return TRUE;
}

// ---- downloads ----------------------------------------------------------------

// An app file to save: the owner asks where and writes it.
void TWebView::RaiseAppFileDownload(const std::string& uri)
{
    if (OnDownloadStarting)
        OnDownloadStarting(TDownloadRequest{uri, {}, true}, [](std::optional<std::string>) {});
}

// Every download of the view's context waits for the owner to choose where
// it goes. The engine cannot fetch app files for a download: the owner saves
// those itself.
void TWebView::OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer self)
{
    auto* view = static_cast<TWebView*>(self);
    const std::string uri = TextOf(Engine.webkit_uri_request_get_uri(Engine.webkit_download_get_request(download)));
    if (StartsWithNoCase(uri, AppSchemePrefix)) {
        Engine.webkit_download_cancel(download);
        view->RaiseAppFileDownload(ToFileScheme(uri));
        return;
    }
    auto* alive = new std::weak_ptr<TWebView*>(view->FAlive);
    g_signal_connect_data(
        download, "decide-destination", G_CALLBACK(OnDecideDestination), alive,
        +[](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<TWebView*>*>(data); },
        static_cast<GConnectFlags>(0));
}

// Decided later: the download waits until the owner answers (or is
// cancelled when no owner is there to ask).
gboolean TWebView::OnDecideDestination(WebKitDownload* download, gchar* suggestedName, gpointer alive)
{
    const std::shared_ptr<TWebView*> self = static_cast<std::weak_ptr<TWebView*>*>(alive)->lock();
    auto pending = std::make_shared<TPendingDownload>(download);
    TWebView* view = self ? *self : nullptr;
    if (!view || !view->OnDownloadStarting)
        return TRUE; // `pending` goes now: cancelled
    const std::string uri = ToFileScheme(TextOf(Engine.webkit_uri_request_get_uri(
        Engine.webkit_download_get_request(download))));
    view->OnDownloadStarting(TDownloadRequest{uri, TextOf(suggestedName)},
                             [pending](std::optional<std::string> path) { pending->Decide(path); });
    return TRUE;
}

std::unique_ptr<IWebView> CreateWebView(TEngineOptions options)
{
    return std::make_unique<TWebView>(std::move(options));
}

} // namespace Tarnwick::Platform
