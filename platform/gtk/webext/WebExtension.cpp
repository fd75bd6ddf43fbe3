// Web-process extension of the runtime: every file:// request of a page is
// sent to the app scheme, whose handler in the runtime answers it from the
// payload. Loaded by the web engine from the app's per-user engine folder.
#include <cstring>

#include <webkit2/webkit-web-extension.h>

namespace {

constexpr const char* FileScheme = "file://";
constexpr const char* AppScheme = "twk://";

gboolean OnSendRequest(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer)
{
    const char* uri = webkit_uri_request_get_uri(request);
    if (uri && g_ascii_strncasecmp(uri, FileScheme, std::strlen(FileScheme)) == 0) {
        gchar* rewritten = g_strconcat(AppScheme, uri + std::strlen(FileScheme), nullptr);
        webkit_uri_request_set_uri(request, rewritten);
        g_free(rewritten);
    }
    return FALSE; // let the request go on
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect(page, "send-request", G_CALLBACK(OnSendRequest), nullptr);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension)
{
    g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
}
