/* The baseline of the web view benchmarks: a bare GTK program with one
 * 800 x 600 window holding one WebKit web view, no app scheme, no web-process
 * extension, no bridge. It loads the URL it is given (files on disk) and lets
 * file:/// pages fetch other file:/// URLs. The window title follows the
 * document title, so a benchmark reads the page's results from X.
 *
 * Usage: twk-bench-bare-webview URL [--echo] [--scheme DIR]
 *
 * With --echo the page can post text to the script message handler "echo"
 * (window.webkit.messageHandlers.echo.postMessage(text)); the program posts
 * the same text straight back by calling window.__echoDeliver(text) in the
 * page, the same shape of round trip as the runtime's bridge.
 *
 * With --scheme DIR the program reads every file of DIR into memory at start
 * and serves it under the custom scheme "bare" (bare:///NAME) as a memory
 * stream with its length: the engine's own custom-scheme path with nothing
 * to read, decrypt or inflate, the floor of any scheme handler. */
#include <gtk/gtk.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

/* File name -> GBytes of its whole content. */
static GHashTable* scheme_files;

static void load_scheme_files(const char* dir)
{
    scheme_files = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, (GDestroyNotify)g_bytes_unref);
    GError* error = NULL;
    GDir* folder = g_dir_open(dir, 0, &error);
    if (!folder) {
        g_printerr("cannot list %s: %s\n", dir, error->message);
        exit(1);
    }
    for (const gchar* name; (name = g_dir_read_name(folder));) {
        gchar* path = g_build_filename(dir, name, NULL);
        gchar* content = NULL;
        gsize size = 0;
        if (g_file_get_contents(path, &content, &size, NULL))
            g_hash_table_insert(scheme_files, g_strdup(name), g_bytes_new_take(content, size));
        g_free(path);
    }
    g_dir_close(folder);
}

static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data)
{
    (void)data;
    const gchar* path = webkit_uri_scheme_request_get_path(request);
    GBytes* bytes = g_hash_table_lookup(scheme_files, path[0] == '/' ? path + 1 : path);
    if (!bytes) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s was not found", path);
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    const gchar* type = g_str_has_suffix(path, ".html") ? "text/html" : "application/octet-stream";
    webkit_uri_scheme_request_finish(request, stream, (gint64)g_bytes_get_size(bytes), type);
    g_object_unref(stream);
}

static void on_title_changed(WebKitWebView* view, GParamSpec* pspec, gpointer window)
{
    (void)pspec;
    const gchar* title = webkit_web_view_get_title(view);
    gtk_window_set_title(GTK_WINDOW(window), title && *title ? title : "Bare web view");
}

static void on_delivered(GObject* view, GAsyncResult* result, gpointer data)
{
    (void)data;
    GError* error = NULL;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value)
        g_object_unref(value);
    if (error)
        g_error_free(error);
}

static void on_echo(WebKitUserContentManager* manager, WebKitJavascriptResult* message, gpointer view)
{
    (void)manager;
    gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(message));
    GVariantDict arguments;
    g_variant_dict_init(&arguments, NULL);
    g_variant_dict_insert(&arguments, "text", "s", text);
    webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(view), "window.__echoDeliver(text);", -1,
                                                   g_variant_dict_end(&arguments), NULL, NULL, NULL, on_delivered,
                                                   NULL);
    g_free(text);
}

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    const char* url = NULL;
    gboolean echo = FALSE;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--echo") == 0)
            echo = TRUE;
        else if (strcmp(argv[i], "--scheme") == 0 && i + 1 < argc)
            load_scheme_files(argv[++i]);
        else if (!url)
            url = argv[i];
    }
    if (!url) {
        g_printerr("usage: %s URL [--echo] [--scheme DIR]\n", argv[0]);
        return 2;
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Bare web view");
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    if (scheme_files) {
        WebKitWebContext* context = webkit_web_context_get_default();
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
        webkit_security_manager_register_uri_scheme_as_local(security, "bare");
        webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");
        webkit_web_context_register_uri_scheme(context, "bare", on_scheme_request, NULL, NULL);
    }

    WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, TRUE);
    g_signal_connect(view, "notify::title", G_CALLBACK(on_title_changed), window);
    if (echo) {
        WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
        g_signal_connect(manager, "script-message-received::echo", G_CALLBACK(on_echo), view);
        webkit_user_content_manager_register_script_message_handler(manager, "echo");
    }

    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(view, url);
    gtk_main();
    return 0;
}
