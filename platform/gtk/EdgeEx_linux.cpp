// The web view control (TEdgeBrowser) on WebKitGTK 4.1. The engine library is
// bound at run time (WebKitFunctions.h); a missing engine is a missing web
// runtime. Engine types and
// declarations come from the installed headers, but nothing links to the
// engine: no cast macros or type macros of the engine are used here, since
// those would call the engine's functions directly.
#include "shared/EdgeEx.h"
#include "shared/TextHelpers.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/Resources.h"
#include "shared/Json.h"
#include "platform/gtk/SourceInputStream_linux.h"
#include "platform/gtk/WebKitFunctions.h"
#include "shared/SysUtils.h"

TWK_DECLARE_RESOURCE(twk_bridge_webview_shim)
TWK_DECLARE_RESOURCE(twk_bridge_world)

namespace Tarnwick::Shared {

namespace {

using Platform::Engine;
using Platform::BindEngineLibrary;

constexpr const char* AppScheme = "twk";
constexpr const char* AppSchemePrefix = "twk://";
constexpr const char* FileSchemePrefix = "file://";
constexpr const char* BridgeWorld = "twk-bridge";
constexpr const char* BridgeHandler = "twk";
// Carries the app file URLs that app documents ask to open in a new window.
constexpr const char* NewWindowHandler = "twk-open";
// How long after the user's click or key press a new window counts as asked
// for by the user (the web process may take a while on a loaded machine).
constexpr gint64 UserGestureLifetimeUs = 5 * G_USEC_PER_SEC;
// Document scripts and the bridge reach app documents only.
const gchar* const AppDocuments[] = {"twk://*/*", nullptr};

using Text::StartsWithNoCase;

// Pages see app files under the app scheme; the runtime and the page speak
// of them as file:/// URLs.
std::string ToFileScheme(const std::string& uri)
{
    return StartsWithNoCase(uri, AppSchemePrefix) ? FileSchemePrefix + uri.substr(std::strlen(AppSchemePrefix)) : uri;
}

std::string TextOf(const char* text)
{
    return text ? text : "";
}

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

} // namespace

struct TEdgeBrowser::TImpl {
    TEdgeBrowser& Owner;
    GtkWidget* Host = nullptr; // the control's own widget
    WebKitWebContext* Environment = nullptr;
    WebKitUserContentManager* Content = nullptr;
    WebKitWebView* WebView = nullptr; // stands for the controller and the browser
    WebKitSettings* Settings = nullptr;
    std::vector<gulong> WebViewTokens;
    std::vector<gulong> ControllerTokens;
    std::vector<gulong> ContentTokens;
    gulong InspectorToken = 0;
    gulong HistoryToken = 0;
    std::string DocumentScript;
    bool RequestsFiltered = false;
    guint CreationSource = 0;
    // The engine follows a failed load with its own load-finished event and
    // then with the load of its error page; the owner hears of the failure once.
    bool FailedLoadFinishing = false;
    bool ErrorPagePending = false;
    bool LoadingErrorPage = false;
    bool ShowingErrorPage = false;
    // Set by Navigate: the runtime itself asked for the next navigation.
    bool OwnerNavigation = false;
    // The user's last click or key press in the view, and whether a new
    // window has already been opened for it.
    gint64 UserGestureTime = 0;
    bool UserGestureUsed = true;
    GCancellable* Cancellable = g_cancellable_new();

    explicit TImpl(TEdgeBrowser& owner) : Owner(owner)
    {
        Host = gtk_fixed_new();
        g_object_ref_sink(Host);
        g_signal_connect_after(Host, "size-allocate", G_CALLBACK(OnHostAllocated), this);
    }

    ~TImpl()
    {
        g_cancellable_cancel(Cancellable);
        g_object_unref(Cancellable);
        if (CreationSource)
            g_source_remove(CreationSource);
        g_object_unref(Host);
    }

    static void OnHostAllocated(GtkWidget*, GdkRectangle* area, gpointer self)
    {
        static_cast<TImpl*>(self)->ApplyBounds(*area);
    }

    // The browser takes the share of the client area that SizeRatio gives it.
    void ApplyBounds(const GdkRectangle& area)
    {
        if (!WebView)
            return;
        GdkRectangle bounds{area.x, area.y, static_cast<int>(std::trunc(area.width * Owner.FSizeRatio)),
                            static_cast<int>(std::trunc(area.height * Owner.FSizeRatio))};
        gtk_widget_size_allocate(reinterpret_cast<GtkWidget*>(WebView), &bounds);
        Owner.RecordHResult(S_OK_T);
    }

    void CreateEnvironment()
    {
        if (Environment)
            return;
        // The engine keeps all its website data in the user data folder that
        // start-up prepared; without one it uses its own default folders.
        std::string data = Owner.EngineOptions().UserDataFolder;
        if (!data.empty() && data.back() != '/')
            data += '/';
        auto* manager =
            data.empty()
                ? Engine.webkit_website_data_manager_new(nullptr)
                : Engine.webkit_website_data_manager_new("base-data-directory", (data + "data").c_str(),
                                                         "base-cache-directory", (data + "cache").c_str(), nullptr);
        Environment = Engine.webkit_web_context_new_with_website_data_manager(manager);
        g_object_unref(manager);
        const std::string& extensions = Owner.EngineOptions().ExtensionFolder;
        if (!extensions.empty())
            Engine.webkit_web_context_set_web_extensions_directory(Environment, extensions.c_str());
        // App documents may load other app files and local files; pages of
        // other origins can never load app-scheme resources.
        WebKitSecurityManager* security = Engine.webkit_web_context_get_security_manager(Environment);
        Engine.webkit_security_manager_register_uri_scheme_as_local(security, AppScheme);
        Engine.webkit_security_manager_register_uri_scheme_as_secure(security, AppScheme);
        Engine.webkit_security_manager_register_uri_scheme_as_cors_enabled(security, AppScheme);
        Engine.webkit_web_context_register_uri_scheme(Environment, AppScheme, OnAppSchemeRequest, this, nullptr);
    }

    void CreateBrowser()
    {
        Content = Engine.webkit_user_content_manager_new();
        Engine.webkit_user_content_manager_register_script_message_handler_in_world(Content, BridgeHandler,
                                                                                    BridgeWorld);
        Engine.webkit_user_content_manager_register_script_message_handler_in_world(Content, NewWindowHandler,
                                                                                    BridgeWorld);
        AddBridgeScripts();
        WebView = static_cast<WebKitWebView*>(g_object_new(Engine.webkit_web_view_get_type(), "web-context",
                                                           Environment, "user-content-manager", Content, nullptr));
        g_object_ref_sink(WebView);
        Settings = Engine.webkit_web_view_get_settings(WebView);
        ApplyEngineArguments();
        gtk_fixed_put(GTK_FIXED(Host), reinterpret_cast<GtkWidget*>(WebView), 0, 0);
        gtk_widget_show(reinterpret_cast<GtkWidget*>(WebView));
    }

    // The transport of web messages, in app documents only.
    void AddBridgeScripts()
    {
        AddScript(std::string(TWK_RESOURCE_VIEW(twk_bridge_world)), BridgeWorld);
        AddScript(std::string(TWK_RESOURCE_VIEW(twk_bridge_webview_shim)), nullptr);
    }

    void AddScript(const std::string& source, const char* world)
    {
        WebKitUserScript* script =
            world ? Engine.webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                                            AppDocuments, nullptr)
                  : Engine.webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, AppDocuments, nullptr);
        Engine.webkit_user_content_manager_add_script(Content, script);
        Engine.webkit_user_script_unref(script);
    }

    // Engine arguments keep their intent where the engine has a setting.
    void ApplyEngineArguments()
    {
        const std::string& arguments = Owner.EngineOptions().AdditionalArguments;
        g_object_set(Settings, "allow-file-access-from-file-urls", TRUE, nullptr);
        if (HasArgument(arguments, "--disable-web-security"))
            g_object_set(Settings, "allow-universal-access-from-file-urls", TRUE, nullptr);
        if (HasArgument(arguments, "--autoplay-policy=no-user-gesture-required"))
            g_object_set(Settings, "media-playback-requires-user-gesture", FALSE, nullptr);
    }

    template <typename F> gulong Connect(gpointer instance, const char* signal, F handler)
    {
        return g_signal_connect(instance, signal, G_CALLBACK(handler), this);
    }

    // Subscribes the browser's signals in the order the owner relies on.
    void Subscribe()
    {
        WebViewTokens = {
            Connect(WebView, "decide-policy", OnDecidePolicy), // navigation starting, new window
            Connect(WebView, "load-changed", OnLoadChanged),   // navigation completed, content loading
            Connect(WebView, "load-failed", OnLoadFailed),     // navigation completed (failure)
            Connect(WebView, "notify::uri", OnSourceChanged),
            Connect(WebView, "notify::title", OnTitleChanged),
            Connect(WebView, "create", OnCreate), // window.open
            Connect(WebView, "script-dialog", OnScriptDialog),
            Connect(WebView, "permission-request", OnPermissionRequest),
            Connect(WebView, "web-process-terminated", OnProcessTerminated),
            Connect(WebView, "enter-fullscreen", OnEnterFullScreen),
            Connect(WebView, "leave-fullscreen", OnLeaveFullScreen),
            Connect(WebView, "close", OnCloseRequested),
            Connect(WebView, "context-menu", OnContextMenu),
        };
        InspectorToken = g_signal_connect(Engine.webkit_web_view_get_inspector(WebView), "attach",
                                          G_CALLBACK(OnInspectorAttach), nullptr);
        ContentTokens = {
            g_signal_connect(Content, "script-message-received::twk", G_CALLBACK(OnScriptMessage), this),
            g_signal_connect(Content, "script-message-received::twk-open", G_CALLBACK(OnNewWindowMessage), this),
        };
        HistoryToken = g_signal_connect_swapped(Engine.webkit_web_view_get_back_forward_list(WebView), "changed",
                                                G_CALLBACK(OnHistoryChanged), this);
        ControllerTokens = {
            Connect(WebView, "notify::zoom-level", OnZoomChanged), Connect(WebView, "focus-in-event", OnFocusIn),
            Connect(WebView, "focus-out-event", OnFocusOut),       Connect(WebView, "scroll-event", OnScroll),
            Connect(WebView, "key-press-event", OnKeyPress),
            Connect(WebView, "button-press-event", OnUserInput),
            Connect(WebView, "touch-event", OnUserInput),
        };
    }

    void Unsubscribe()
    {
        for (gulong token : WebViewTokens)
            g_signal_handler_disconnect(WebView, token);
        WebViewTokens.clear();
        g_signal_handler_disconnect(Engine.webkit_web_view_get_inspector(WebView), InspectorToken);
        for (gulong token : ContentTokens)
            g_signal_handler_disconnect(Content, token);
        ContentTokens.clear();
        g_signal_handler_disconnect(Engine.webkit_web_view_get_back_forward_list(WebView), HistoryToken);
        for (gulong token : ControllerTokens)
            g_signal_handler_disconnect(WebView, token);
        ControllerTokens.clear();
    }

    void Close()
    {
        if (!WebView)
            return;
        Unsubscribe();
        gtk_widget_destroy(reinterpret_cast<GtkWidget*>(WebView));
        g_object_unref(WebView);
        g_object_unref(Content);
        WebView = nullptr;
        Content = nullptr;
        Settings = nullptr;
    }

    bool IsAppDocument() const
    {
        return WebView && StartsWithNoCase(TextOf(Engine.webkit_web_view_get_uri(WebView)), AppSchemePrefix);
    }

    // ---- user gestures -----------------------------------------------------

    void NoteUserGesture()
    {
        UserGestureTime = g_get_monotonic_time();
        UserGestureUsed = false;
    }

    // True once per click or key press, shortly after it: what one user
    // action may open.
    bool TakeUserGesture()
    {
        if (UserGestureUsed || g_get_monotonic_time() - UserGestureTime > UserGestureLifetimeUs)
            return false;
        UserGestureUsed = true;
        return true;
    }

    static gboolean OnUserInput(GtkWidget*, GdkEvent* event, gpointer self)
    {
        const GdkEventType type = gdk_event_get_event_type(event);
        if (type == GDK_BUTTON_PRESS || type == GDK_TOUCH_BEGIN)
            static_cast<TImpl*>(self)->NoteUserGesture();
        return FALSE;
    }

    // ---- signal handlers -------------------------------------------------

    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self)
    {
        auto* impl = static_cast<TImpl*>(self);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
            return FALSE;
        auto* navigation = reinterpret_cast<WebKitNavigationPolicyDecision*>(decision);
        WebKitNavigationAction* action = Engine.webkit_navigation_policy_decision_get_navigation_action(navigation);
        const std::string uri = RequestUri(action);
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // A link with a target that names no frame: the owner decides,
            // the engine opens no window of its own.
            impl->RaiseNewWindowRequested(uri, false, impl->TakeGestureOf(action));
            Engine.webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        const bool ownerNavigation = std::exchange(impl->OwnerNavigation, false);
        // App files open in the view only when the runtime or an app
        // document asks, or on the way back through the history: a file
        // dropped on a web page stays out.
        if (IsAppFileUri(uri) && !ownerNavigation && !impl->IsAppDocument() &&
            Engine.webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_BACK_FORWARD) {
            Engine.webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        TEdgeBrowser& owner = impl->Owner;
        if (owner.OnNavigationStarting) {
            TNavigationStartingEventArgs args{uri};
            owner.OnNavigationStarting(owner, args);
            if (args.Cancel) {
                Engine.webkit_policy_decision_ignore(decision);
                return TRUE;
            }
        }
        return FALSE;
    }

    void RaiseNewWindowRequested(const std::string& uri, bool fromAppDocument, bool userGesture)
    {
        TNewWindowRequestedEventArgs args{uri};
        args.FromAppDocument = fromAppDocument;
        args.IsUserInitiated = userGesture;
        if (Owner.OnNewWindowRequested)
            Owner.OnNewWindowRequested(Owner, args);
    }

    bool TakeGestureOf(WebKitNavigationAction* action)
    {
        return Engine.webkit_navigation_action_is_user_gesture(action) && TakeUserGesture();
    }

    // window.open of any document, app documents' app files excepted (those
    // come as messages, below). The engine opens no window of its own.
    static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self)
    {
        auto* impl = static_cast<TImpl*>(self);
        impl->RaiseNewWindowRequested(RequestUri(action), false, impl->TakeGestureOf(action));
        return nullptr;
    }

    // An app document asks for an app file in a new window. Only app
    // documents have the world that posts these messages.
    static void OnNewWindowMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self)
    {
        auto* impl = static_cast<TImpl*>(self);
        JSCValue* value = Engine.webkit_javascript_result_get_js_value(result);
        if (!impl->IsAppDocument() || !Engine.jsc_value_is_string(value))
            return;
        gchar* text = Engine.jsc_value_to_string(value);
        const std::string uri = ToFileScheme(TextOf(text));
        g_free(text);
        if (IsAppFileUri(uri))
            impl->RaiseNewWindowRequested(uri, true, impl->TakeUserGesture());
    }

    static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self)
    {
        auto* impl = static_cast<TImpl*>(self);
        TEdgeBrowser& owner = impl->Owner;
        switch (event) {
        case WEBKIT_LOAD_STARTED:
            impl->LoadingErrorPage = std::exchange(impl->ErrorPagePending, false);
            break;
        case WEBKIT_LOAD_COMMITTED:
            impl->ShowingErrorPage = impl->LoadingErrorPage;
            if (owner.OnContentLoading)
                owner.OnContentLoading(owner, impl->ShowingErrorPage, 0);
            break;
        case WEBKIT_LOAD_FINISHED:
            // The end of a failed load, or of the error page that shows it,
            // was already reported as the failure.
            if (std::exchange(impl->FailedLoadFinishing, false) || std::exchange(impl->LoadingErrorPage, false))
                break;
            if (owner.OnNavigationCompleted)
                owner.OnNavigationCompleted(owner, true, 0);
            break;
        default:
            break;
        }
    }

    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer self)
    {
        auto* impl = static_cast<TImpl*>(self);
        impl->FailedLoadFinishing = true;
        impl->ErrorPagePending = !IsInterruption(error);
        TEdgeBrowser& owner = impl->Owner;
        if (owner.OnNavigationCompleted)
            owner.OnNavigationCompleted(owner, false, error ? error->code : 0);
        return FALSE; // the engine shows its error page
    }

    static void OnSourceChanged(GObject*, GParamSpec*, gpointer self)
    {
        TEdgeBrowser& owner = static_cast<TImpl*>(self)->Owner;
        if (owner.OnSourceChanged)
            owner.OnSourceChanged(owner, true);
    }

    static void OnTitleChanged(GObject*, GParamSpec*, gpointer self)
    {
        TEdgeBrowser& owner = static_cast<TImpl*>(self)->Owner;
        if (owner.OnDocumentTitleChanged)
            owner.OnDocumentTitleChanged(owner, owner.DocumentTitle());
    }

    static void OnHistoryChanged(gpointer self)
    {
        TEdgeBrowser& owner = static_cast<TImpl*>(self)->Owner;
        if (owner.OnHistoryChanged)
            owner.OnHistoryChanged(owner);
    }

    static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self)
    {
        TEdgeBrowser& owner = static_cast<TImpl*>(self)->Owner;
        if (owner.OnScriptDialogOpening) {
            TScriptDialogOpeningEventArgs args{TextOf(Engine.webkit_script_dialog_get_message(dialog))};
            owner.OnScriptDialogOpening(owner, args);
        }
        return FALSE; // the engine's own dialog
    }

    static gboolean OnPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer self)
    {
        TEdgeBrowser& owner = static_cast<TImpl*>(self)->Owner;
        if (!owner.OnPermissionRequested)
            return FALSE;
        TPermissionRequestedEventArgs args{G_OBJECT_TYPE_NAME(request)};
        owner.OnPermissionRequested(owner, args);
        if (args.State == TPermissionState::Allow)
            Engine.webkit_permission_request_allow(request);
        else if (args.State == TPermissionState::Deny)
            Engine.webkit_permission_request_deny(request);
        return args.State != TPermissionState::Default;
    }

    static void OnProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self)
    {
        TEdgeBrowser& owner = static_cast<TImpl*>(self)->Owner;
        if (owner.OnProcessFailed)
            owner.OnProcessFailed(owner, static_cast<std::int32_t>(reason));
    }

    static gboolean OnFullScreen(gpointer self, bool entering)
    {
        TEdgeBrowser& owner = static_cast<TImpl*>(self)->Owner;
        owner.FContainsFullScreenElement = entering;
        if (owner.OnContainsFullScreenElementChanged)
            owner.OnContainsFullScreenElementChanged(owner, entering);
        return FALSE;
    }
    static gboolean OnEnterFullScreen(WebKitWebView*, gpointer self) { return OnFullScreen(self, true); }
    static gboolean OnLeaveFullScreen(WebKitWebView*, gpointer self) { return OnFullScreen(self, false); }

    static void OnCloseRequested(WebKitWebView*, gpointer self)
    {
        TEdgeBrowser& owner = static_cast<TImpl*>(self)->Owner;
        if (owner.OnWindowCloseRequested)
            owner.OnWindowCloseRequested(owner);
    }

    static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer self)
    {
        return !static_cast<TImpl*>(self)->ContextMenusEnabled;
    }

    static void OnZoomChanged(GObject*, GParamSpec*, gpointer self)
    {
        TEdgeBrowser& owner = static_cast<TImpl*>(self)->Owner;
        if (owner.OnZoomFactorChanged)
            owner.OnZoomFactorChanged(owner, owner.ZoomFactor());
    }

    static gboolean OnFocusIn(GtkWidget*, GdkEvent*, gpointer self)
    {
        TEdgeBrowser& owner = static_cast<TImpl*>(self)->Owner;
        if (owner.OnEnter)
            owner.OnEnter(owner);
        return FALSE;
    }

    static gboolean OnFocusOut(GtkWidget*, GdkEvent*, gpointer self)
    {
        TEdgeBrowser& owner = static_cast<TImpl*>(self)->Owner;
        if (owner.OnExit)
            owner.OnExit(owner);
        return FALSE;
    }

    // Ctrl with the wheel or with + - 0 zooms, where the app allows it.
    void ZoomBy(double factor) { Owner.SetZoomFactor(factor == 0 ? 1.0 : Owner.ZoomFactor() * factor); }

    static gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer self)
    {
        auto* impl = static_cast<TImpl*>(self);
        if (!impl->ZoomControlEnabled || !(event->state & GDK_CONTROL_MASK))
            return FALSE;
        if (event->direction == GDK_SCROLL_UP || event->direction == GDK_SCROLL_DOWN) {
            impl->ZoomBy(event->direction == GDK_SCROLL_UP ? 1.1 : 1 / 1.1);
            return TRUE;
        }
        return FALSE;
    }

    // F12 and Ctrl+Shift+I open the web inspector where debugging is allowed.
    static bool IsInspectorKey(const GdkEventKey& event)
    {
        const auto modifiers = event.state & gtk_accelerator_get_default_mod_mask();
        return (event.keyval == GDK_KEY_F12 && modifiers == 0) ||
               ((event.keyval == GDK_KEY_I || event.keyval == GDK_KEY_i) &&
                modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK));
    }

    bool DeveloperExtrasEnabled() const
    {
        gboolean enabled = FALSE;
        g_object_get(Settings, "enable-developer-extras", &enabled, nullptr);
        return enabled;
    }

    void ShowInspector()
    {
        Engine.webkit_web_inspector_show(Engine.webkit_web_view_get_inspector(WebView));
    }

    // The inspector (from its keys or the context menu) moves to a window of
    // its own once the engine has put it into the view, which has no room
    // for it beside the page.
    static gboolean OnInspectorAttach(WebKitWebInspector* inspector, gpointer)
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

    static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self)
    {
        auto* impl = static_cast<TImpl*>(self);
        impl->NoteUserGesture();
        if (IsInspectorKey(*event) && impl->DeveloperExtrasEnabled()) {
            impl->ShowInspector();
            return TRUE;
        }
        if (!impl->ZoomControlEnabled || !(event->state & GDK_CONTROL_MASK))
            return FALSE;
        switch (event->keyval) {
        case GDK_KEY_plus:
        case GDK_KEY_equal:
        case GDK_KEY_KP_Add:
            impl->ZoomBy(1.1);
            return TRUE;
        case GDK_KEY_minus:
        case GDK_KEY_KP_Subtract:
            impl->ZoomBy(1 / 1.1);
            return TRUE;
        case GDK_KEY_0:
        case GDK_KEY_KP_0:
            impl->ZoomBy(0);
            return TRUE;
        default:
            return FALSE;
        }
    }

    // A web message from the bridge's isolated world of an app document.
    static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self)
    {
        auto* impl = static_cast<TImpl*>(self);
        JSCValue* value = Engine.webkit_javascript_result_get_js_value(result);
        if (!impl->IsAppDocument() || !impl->WebMessageEnabled || !Engine.jsc_value_is_string(value))
            return;
        gchar* text = Engine.jsc_value_to_string(value);
        TWebMessageReceivedEventArgs args{TextOf(text), std::nullopt,
                                          ToFileScheme(TextOf(Engine.webkit_web_view_get_uri(impl->WebView)))};
        g_free(text);
        args.WebMessageAsString = WebMessageStringValue(args.WebMessageAsJson);
        TEdgeBrowser& owner = impl->Owner;
        if (owner.OnWebMessageReceived)
            owner.OnWebMessageReceived(owner, args);
    }

    // Every app-scheme request: the owner answers it, or the engine reports
    // the file as not found (its error page). No exception leaves the
    // engine's callback: a request that fails is answered with the error.
    static void OnAppSchemeRequest(WebKitURISchemeRequest* request, gpointer self)
    {
        auto* impl = static_cast<TImpl*>(self);
        TEdgeBrowser& owner = impl->Owner;
        TWebResourceRequestedEventArgs args{ToFileScheme(TextOf(Engine.webkit_uri_scheme_request_get_uri(request))),
                                            std::nullopt};
        try {
            if (impl->RequestsFiltered && owner.OnWebResourceRequested)
                owner.OnWebResourceRequested(owner, args);
            if (args.Response) {
                Respond(request, *args.Response);
                return;
            }
            FinishWithError(request, G_IO_ERROR_NOT_FOUND, args.Uri + " was not found");
        } catch (const std::exception& e) {
            FinishWithError(request, G_IO_ERROR_FAILED, args.Uri + " cannot be served: " + e.what());
        } catch (...) {
            FinishWithError(request, G_IO_ERROR_FAILED, args.Uri + " cannot be served");
        }
    }

    static void FinishWithError(WebKitURISchemeRequest* request, GIOErrorEnum code, const std::string& message)
    {
        GError* error = g_error_new_literal(G_IO_ERROR, code, message.c_str());
        Engine.webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    }

    // The content is read by a worker thread of the stream as the engine
    // takes it, never whole in memory.
    static void Respond(WebKitURISchemeRequest* request, const TWebResourceResponse& response)
    {
        GInputStream* stream = NewSourceInputStream(response.Content);
        WebKitURISchemeResponse* answer =
            Engine.webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.Content->Size()));
        const std::string& contentType = response.ContentType;
        Engine.webkit_uri_scheme_response_set_content_type(answer, contentType.c_str());
        Engine.webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.StatusCode),
                                                     response.ReasonPhrase.c_str());
        SoupMessageHeaders* headers = Engine.soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        Engine.soup_message_headers_append(headers, "Content-Type", contentType.c_str());
        Engine.webkit_uri_scheme_response_set_http_headers(answer, headers);
        Engine.webkit_uri_scheme_request_finish_with_response(request, answer);
        g_object_unref(answer);
        g_object_unref(stream);
    }

    bool WebMessageEnabled = true;
    bool ZoomControlEnabled = true;
    bool ContextMenusEnabled = true;
};

// ---- TEdgeBrowser ---------------------------------------------------------

TEdgeBrowser::TEdgeBrowser(TEngineOptions options)
    : FEngineOptions(std::move(options)), FImpl(std::make_unique<TImpl>(*this))
{
}

TEdgeBrowser::~TEdgeBrowser()
{
    CloseWebView();
}

void* TEdgeBrowser::Widget() const
{
    return FImpl->Host;
}

void TEdgeBrowser::SetParent(void* parentContainer)
{
    if (!parentContainer)
        return;
    gtk_container_add(GTK_CONTAINER(parentContainer), FImpl->Host);
    gtk_widget_show(FImpl->Host);
    CreateWebView();
}

void TEdgeBrowser::CreateWebView()
{
    if (FImpl->WebView || FBrowserControlState == TBrowserControlState::Creating)
        return;
    FBrowserControlState = TBrowserControlState::Creating;
    // Creation completes through the main loop, as an asynchronous engine
    // creation would: the owner finishes its own set-up first.
    FImpl->CreationSource = g_idle_add(
        +[](gpointer self) -> gboolean {
            auto* browser = static_cast<TEdgeBrowser*>(self);
            browser->FImpl->CreationSource = 0;
            browser->InitializeWebView();
            return G_SOURCE_REMOVE;
        },
        this);
}

void TEdgeBrowser::ReinitializeWebView()
{
    InitializeWebView();
}

void TEdgeBrowser::InitializeWebView()
{
    CloseWebView();
    FSizeRatio = 1.0;
    if (!BindEngineLibrary()) {
        RecordHResult(E_FAIL_T);
        if (OnCreateWebViewCompleted)
            OnCreateWebViewCompleted(*this, E_FAIL_T);
        return;
    }
    FImpl->CreateEnvironment();
    FImpl->CreateBrowser();
    RecordHResult(S_OK_T);
    FBrowserControlState = TBrowserControlState::Created;
    if (OnCreateWebViewCompleted)
        OnCreateWebViewCompleted(*this, S_OK_T);
    if (FImpl->WebView) {
        FImpl->Subscribe();
        GtkAllocation area;
        gtk_widget_get_allocation(FImpl->Host, &area);
        FImpl->ApplyBounds(area);
    }
    if (!FLastURL.empty())
        Navigate(FLastURL);
}

void TEdgeBrowser::CloseWebView()
{
    FImpl->Close();
}

bool TEdgeBrowser::WebViewCreated() const
{
    return FImpl->Environment && FImpl->WebView && FImpl->Settings;
}

bool TEdgeBrowser::Navigate(const std::string& AUrl)
{
    if (!FImpl->WebView) {
        if (!Text::IsBlank(AUrl))
            FLastURL = AUrl;
        return false;
    }
    // App files are asked for as file URLs: the engine then lets app
    // documents navigate to other file URLs (the web-process extension sends
    // every such request to the app scheme, so the page lands on the app
    // scheme's document).
    FImpl->OwnerNavigation = true;
    Engine.webkit_web_view_load_uri(FImpl->WebView, AUrl.c_str());
    RecordHResult(S_OK_T);
    return false;
}

bool TEdgeBrowser::NavigateToString(const std::string& AHTMLContent)
{
    if (FImpl->WebView) {
        Engine.webkit_web_view_load_html(FImpl->WebView, AHTMLContent.c_str(), nullptr);
        RecordHResult(S_OK_T);
    }
    return false;
}

void TEdgeBrowser::GoBack()
{
    if (FImpl->WebView)
        Engine.webkit_web_view_go_back(FImpl->WebView);
}

void TEdgeBrowser::GoForward()
{
    if (FImpl->WebView)
        Engine.webkit_web_view_go_forward(FImpl->WebView);
}

void TEdgeBrowser::Refresh()
{
    if (FImpl->WebView)
        Engine.webkit_web_view_reload(FImpl->WebView);
}

void TEdgeBrowser::Stop()
{
    if (FImpl->WebView)
        Engine.webkit_web_view_stop_loading(FImpl->WebView);
}

void TEdgeBrowser::ExecuteScript(const std::string& JavaScript)
{
    if (!FImpl->WebView)
        return;
    Engine.webkit_web_view_evaluate_javascript(
        FImpl->WebView, JavaScript.c_str(), static_cast<gssize>(JavaScript.size()), nullptr, nullptr,
        FImpl->Cancellable,
        +[](GObject* view, GAsyncResult* result, gpointer self) {
            GError* error = nullptr;
            JSCValue* value = Engine.webkit_web_view_evaluate_javascript_finish(reinterpret_cast<WebKitWebView*>(view),
                                                                                result, &error);
            if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                g_error_free(error);
                return; // the browser is gone
            }
            auto* browser = static_cast<TEdgeBrowser*>(self);
            std::string json = "null";
            if (value) {
                gchar* text = Engine.jsc_value_to_json(value, 0);
                json = TextOf(text);
                g_free(text);
                g_object_unref(value);
            }
            const HRESULT_T code = error ? E_FAIL_T : S_OK_T;
            if (error)
                g_error_free(error);
            if (browser->OnExecuteScript)
                browser->OnExecuteScript(*browser, code, json);
        },
        this);
}

bool TEdgeBrowser::DocumentHasBridge() const
{
    return FImpl->IsAppDocument() && !FImpl->ShowingErrorPage;
}

void TEdgeBrowser::ExecutePageScript(const std::string& JavaScript)
{
    if (FImpl->IsAppDocument())
        ExecuteScript(AppDocumentScript("twk:", JavaScript));
}

void TEdgeBrowser::PostWebMessageAsJson(const std::string& json)
{
    // Only app documents have the channel. The message goes to the bridge's
    // isolated world, out of the reach of page scripts: the document shown
    // when it arrives may no longer be the one that was shown when it was
    // posted, and that world hands the page only the replies to its own
    // calls. In any other document the world has nothing to hand it to.
    if (!FImpl->IsAppDocument() || !FImpl->WebMessageEnabled)
        return;
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "text", "s", json.c_str());
    Engine.webkit_web_view_call_async_javascript_function(
        FImpl->WebView, "if (typeof twkDeliverReply === 'function') twkDeliverReply(text);", -1,
        g_variant_dict_end(&arguments), BridgeWorld, nullptr, FImpl->Cancellable,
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
    RecordHResult(S_OK_T);
}

void TEdgeBrowser::SetFocus()
{
    if (FImpl->WebView)
        gtk_widget_grab_focus(reinterpret_cast<GtkWidget*>(FImpl->WebView));
}

void TEdgeBrowser::AddScriptToExecuteOnDocumentCreated(const std::string& script)
{
    if (FImpl->Content)
        FImpl->AddScript(script, nullptr);
}

void TEdgeBrowser::AddWebResourceRequestedFilter(const std::string&, int)
{
    // The app scheme's handler sees every request; the filter lets it tell
    // the owner about them.
    if (FImpl->WebView) {
        FImpl->RequestsFiltered = true;
        RecordHResult(S_OK_T);
    }
}

void TEdgeBrowser::RemoveWebResourceRequestedFilter(const std::string&, int)
{
    if (FImpl->WebView) {
        FImpl->RequestsFiltered = false;
        RecordHResult(S_OK_T);
    }
}

std::string TEdgeBrowser::DocumentTitle() const
{
    return FImpl->WebView ? TextOf(Engine.webkit_web_view_get_title(FImpl->WebView)) : std::string();
}

std::string TEdgeBrowser::LocationURL() const
{
    if (!FImpl->WebView)
        return {};
    const std::string uri = ToFileScheme(TextOf(Engine.webkit_web_view_get_uri(FImpl->WebView)));
    return g_ascii_strcasecmp(uri.c_str(), "about:blank") == 0 ? std::string() : uri;
}

std::string TEdgeBrowser::BrowserVersionInfo() const
{
    return TSysUtils::GetEngineVersion();
}

bool TEdgeBrowser::CanGoBack() const
{
    return FImpl->WebView && Engine.webkit_web_view_can_go_back(FImpl->WebView);
}

bool TEdgeBrowser::CanGoForward() const
{
    return FImpl->WebView && Engine.webkit_web_view_can_go_forward(FImpl->WebView);
}

double TEdgeBrowser::ZoomFactor() const
{
    if (!FImpl->WebView)
        return 0.0;
    double zoom = 1.0;
    g_object_get(FImpl->WebView, "zoom-level", &zoom, nullptr);
    return zoom;
}

void TEdgeBrowser::SetZoomFactor(double value)
{
    if (FImpl->WebView && value > 0) {
        g_object_set(FImpl->WebView, "zoom-level", value, nullptr);
        RecordHResult(S_OK_T);
    }
}

void TEdgeBrowser::SetSizeRatio(double value)
{
    FSizeRatio = value;
    gtk_widget_queue_resize(FImpl->Host);
}

void TEdgeBrowser::RequireSettings() const
{
    if (!FImpl->Settings)
        throw EEdgeError("WebView2 not instantiated", E_FAIL_T);
}

void TEdgeBrowser::SetScriptEnabled(bool value)
{
    RequireSettings();
    g_object_set(FImpl->Settings, "enable-javascript", value ? TRUE : FALSE, nullptr);
}

void TEdgeBrowser::SetStatusBarEnabled(bool)
{
    RequireSettings(); // the engine shows no status bar of its own
}

void TEdgeBrowser::SetWebMessageEnabled(bool value)
{
    RequireSettings();
    FImpl->WebMessageEnabled = value;
}

void TEdgeBrowser::SetBuiltInErrorPageEnabled(bool)
{
    RequireSettings(); // the engine's error page is shown for failed loads
}

void TEdgeBrowser::SetZoomControlEnabled(bool value)
{
    RequireSettings();
    FImpl->ZoomControlEnabled = value;
}

void TEdgeBrowser::SetDevToolsEnabled(bool value)
{
    RequireSettings();
    g_object_set(FImpl->Settings, "enable-developer-extras", value ? TRUE : FALSE, nullptr);
}

bool TEdgeBrowser::DevToolsEnabled() const
{
    RequireSettings();
    gboolean enabled = FALSE;
    g_object_get(FImpl->Settings, "enable-developer-extras", &enabled, nullptr);
    return enabled;
}

void TEdgeBrowser::SetDefaultContextMenusEnabled(bool value)
{
    RequireSettings();
    FImpl->ContextMenusEnabled = value;
}

void TEdgeBrowser::SetDefaultScriptDialogsEnabled(bool)
{
    RequireSettings(); // the engine's own script dialogs stay
}

} // namespace Tarnwick::Shared
