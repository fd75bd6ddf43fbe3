// Web-process extension of the runtime: every file:// request of a page is
// sent to the app scheme, whose handler in the runtime answers it from the
// payload. Loaded by the web engine from the app's per-user engine folder.
//
// The engine's media player hands its address to a GStreamer pipeline, which
// picks a source element by the address's scheme; the engine's own source
// element (the one that loads http and blob addresses through the page's
// loader) claims no custom scheme, so app-scheme media would find no source
// at all. The extension registers a subclass of the engine's source element
// that claims the app scheme and is otherwise the engine's element: media
// bytes then come through the page's own loader and the app scheme's handler
// (with its byte ranges) and never leave the engine's processes. Only pages
// that may show app-scheme addresses (app documents: the scheme is local)
// get as far as the player; the loader sees the file under an https origin
// with a random host (the engine's element loads nothing else), which the
// request hook turns back into the app scheme for app documents only.
//
// GStreamer is not started here: the engine starts it when a page first uses
// media, and starting it costs every web process time before its first page
// (more on a first run, when GStreamer builds its plugin registry). The
// element is registered once GStreamer runs: a hook on the type system sees
// the first interface set up after that (at the latest the engine's own
// source element, whose registration sets up its address interface).
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include <sys/random.h>

#include <gst/gst.h>
#include <webkit2/webkit-web-extension.h>

namespace {

constexpr const char* FileScheme = "file://";
constexpr const char* AppScheme = "twk://";
// The engine's source element for media loaded through the page's loader.
constexpr const char* EngineSourceElement = "webkitwebsrc";
constexpr const char* AppSourceElement = "twkappsrc";
constexpr const char* AppSourceTypeName = "TwkAppSchemeSrc";
const gchar* const AppSourceProtocols[] = {"twk", nullptr};
// The engine's media player loads only the schemes it knows and those named
// in this variable (comma-separated, added to its own).
constexpr const char* MediaSchemesVariable = "WEBKIT_GST_ALLOWED_URI_PROTOCOLS";
constexpr const char* AppSchemeName = "twk";

bool HasPrefixNoCase(const char* text, const char* prefix)
{
    return text && g_ascii_strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// The origin under which the media player asks the page's loader for app
// files (see "media from the app scheme" below): https with a host made of
// 128 random bits, drawn once per web process.
std::string MediaOrigin;

std::string NewMediaOrigin()
{
    std::array<std::uint8_t, 16> secret{};
    gsize filled = 0;
    while (filled < secret.size()) {
        const ssize_t got = getrandom(secret.data() + filled, secret.size() - filled, 0);
        if (got > 0)
            filled += static_cast<gsize>(got);
        else if (errno != EINTR)
            return {}; // no randomness: no media from the app scheme
    }
    std::string origin = "https://";
    for (const std::uint8_t byte : secret) {
        constexpr const char* Digits = "0123456789abcdef";
        origin += Digits[byte >> 4];
        origin += Digits[byte & 15];
    }
    return origin + ".twk-media.invalid";
}

// Compares the secret without an early exit, so that timing tells nothing
// of how much of it a guess got right.
bool StartsWithMediaOrigin(const char* uri)
{
    const std::size_t size = MediaOrigin.size();
    if (size == 0 || !uri || std::strlen(uri) <= size || uri[size] != '/')
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < size; ++i)
        difference |= static_cast<unsigned char>(g_ascii_tolower(uri[i]) ^ MediaOrigin[i]);
    return difference == 0;
}

void Redirect(WebKitURIRequest* request, const char* scheme, const char* rest)
{
    gchar* rewritten = g_strconcat(scheme, rest, nullptr);
    webkit_uri_request_set_uri(request, rewritten);
    g_free(rewritten);
}

gboolean OnSendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*, gpointer)
{
    const char* uri = webkit_uri_request_get_uri(request);
    if (HasPrefixNoCase(uri, FileScheme))
        Redirect(request, AppScheme, uri + std::strlen(FileScheme));
    // Media of an app document, asked for under the media origin: back to
    // the app scheme. Any other page's request of that origin fails as the
    // unknown host it names.
    else if (StartsWithMediaOrigin(uri) && HasPrefixNoCase(webkit_web_page_get_uri(page), AppScheme))
        Redirect(request, AppScheme, uri + MediaOrigin.size());
    return FALSE; // let the request go on
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect(page, "send-request", G_CALLBACK(OnSendRequest), nullptr);
}

// ---- media from the app scheme ----------------------------------------------

const gchar* const* AppSourceGetProtocols(GType)
{
    return AppSourceProtocols;
}

GstURIHandlerInterface* EngineUriHandler = nullptr;

// The engine's element loads only http, https and blob addresses: an app
// file's address goes to it under the media origin, which the page's
// request hook above turns back into the app scheme.
gboolean AppSourceSetUri(GstURIHandler* handler, const gchar* uri, GError** error)
{
    if (!uri || !HasPrefixNoCase(uri, AppScheme) || uri[std::strlen(AppScheme)] != '/') {
        g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_URI, "Not an app file address: '%s'", uri ? uri : "");
        return FALSE;
    }
    const std::string mediaUri = MediaOrigin + (uri + std::strlen(AppScheme));
    return EngineUriHandler->set_uri(handler, mediaUri.c_str(), error);
}

// The engine element's handling of addresses, with the app scheme as the
// only scheme claimed.
void InitAppSourceUriHandler(gpointer iface, gpointer)
{
    auto* handler = static_cast<GstURIHandlerInterface*>(iface);
    EngineUriHandler = static_cast<GstURIHandlerInterface*>(g_type_interface_peek_parent(iface));
    handler->get_type = EngineUriHandler->get_type;
    handler->get_protocols = AppSourceGetProtocols;
    handler->get_uri = EngineUriHandler->get_uri;
    handler->set_uri = AppSourceSetUri;
}

void RegisterAppSource(GType engineSource)
{
    static std::mutex registering;
    std::lock_guard<std::mutex> lock(registering);
    if (g_type_from_name(AppSourceTypeName))
        return;
    GTypeQuery query{};
    g_type_query(engineSource, &query);
    if (query.type == 0)
        return;
    GTypeInfo info{};
    info.class_size = static_cast<guint16>(query.class_size);
    info.instance_size = static_cast<guint16>(query.instance_size);
    const GType type = g_type_register_static(engineSource, AppSourceTypeName, &info, GTypeFlags(0));
    const GInterfaceInfo uriHandler{InitAppSourceUriHandler, nullptr, nullptr};
    g_type_add_interface_static(type, GST_TYPE_URI_HANDLER, &uriHandler);
    gst_element_register(nullptr, AppSourceElement, GST_RANK_PRIMARY + 100, type);
}

// The engine registers its source element when its media player first runs.
void OnFeatureAdded(GstRegistry*, GstPluginFeature* feature, gpointer)
{
    if (!GST_IS_ELEMENT_FACTORY(feature) || std::strcmp(gst_plugin_feature_get_name(feature), EngineSourceElement) != 0)
        return;
    const GType engineSource = gst_element_factory_get_element_type(GST_ELEMENT_FACTORY(feature));
    if (engineSource)
        RegisterAppSource(engineSource);
}

// Adds the app scheme to the media player's schemes, keeping any the user set.
void AllowAppSchemeMedia()
{
    const char* current = g_getenv(MediaSchemesVariable);
    gchar* schemes = current && *current ? g_strconcat(current, ",", AppSchemeName, nullptr) : g_strdup(AppSchemeName);
    g_setenv(MediaSchemesVariable, schemes, TRUE);
    g_free(schemes);
}

std::atomic<bool> AppSourceWatched{false};

// GStreamer runs: the element is registered now if the engine's is there,
// or as soon as the engine registers its own.
void WatchForEngineSource()
{
    if (AppSourceWatched.exchange(true))
        return;
    GstRegistry* registry = gst_registry_get();
    g_signal_connect(registry, "feature-added", G_CALLBACK(OnFeatureAdded), nullptr);
    if (GstPluginFeature* existing = gst_registry_lookup_feature(registry, EngineSourceElement)) {
        OnFeatureAdded(registry, existing, nullptr);
        gst_object_unref(existing);
    }
}

// Called by the type system after any class has set up an interface.
void OnInterfaceSetUp(gpointer, gpointer)
{
    if (!AppSourceWatched.load(std::memory_order_relaxed) && gst_is_initialized())
        WatchForEngineSource();
}

void PrepareAppSchemeMedia()
{
    MediaOrigin = NewMediaOrigin();
    if (MediaOrigin.empty())
        return;
    AllowAppSchemeMedia();
    if (gst_is_initialized())
        WatchForEngineSource();
    else
        g_type_add_interface_check(nullptr, OnInterfaceSetUp);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension)
{
    g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
    PrepareAppSchemeMedia();
}
