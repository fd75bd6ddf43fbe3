// The web view on the real engine, in the runtime's configuration: its
// web-process extension loaded, app files served through OnAppFileRequest.
// Needs a display (run under a virtual one) and WebKitGTK.
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

#include "platform/WebView.h"
#include "platform/gtk/WebKitFunctions.h"
#include "shared/payload/AppFiles.h"
#include "unit/TestSupport.h"

namespace {
using Tarnwick::Platform::CreateWebView;
using Tarnwick::Platform::IWebView;
using Tarnwick::Platform::TAppFileResponse;
using Tarnwick::Platform::TEngineOptions;

// Runs the main loop until `done` holds or the time is up.
bool RunUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

// The view's progress marquee, found among the widgets of its form.
GtkWidget* FindProgressBar(GtkWidget* form)
{
    GList* children = gtk_container_get_children(GTK_CONTAINER(form));
    GtkWidget* found = nullptr;
    for (GList* child = children; child; child = child->next)
        if (GTK_IS_PROGRESS_BAR(child->data))
            found = static_cast<GtkWidget*>(child->data);
    g_list_free(children);
    return found;
}

// Without a usable engine the creation reports failure once, the view never
// exists and its marquee keeps running. The engine stays bound once a
// process has bound it, so the check runs in a fresh process: the
// "threadsafe" death test style starts this program anew for it, whatever
// ran before. Library: the engine library to try; exits 0 when all held.
void CreateWithEngineAndExit(const char* library)
{
    setenv("TWK_TEST_ENGINE_LIBRARY", library, 1);
    if (!gtk_init_check(nullptr, nullptr))
        _exit(10);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    std::unique_ptr<IWebView> view = CreateWebView({});
    gtk_container_add(GTK_CONTAINER(window), static_cast<GtkWidget*>(view->Widget()));
    std::vector<bool> results;
    view->OnCreated = [&](bool ok) { results.push_back(ok); };
    view->Navigate("file:///start.html");
    if (!RunUntil([&] { return !results.empty(); }))
        _exit(11);
    // A second report would come from the main loop like the first.
    RunUntil([] { return g_main_context_pending(nullptr) == FALSE; });
    GtkWidget* marquee = FindProgressBar(static_cast<GtkWidget*>(view->Widget()));
    const bool ok = results == std::vector<bool>{false} && !view->Created() && view->Zoom() == 0.0 && marquee &&
                    gtk_widget_get_visible(marquee);
    if (!ok)
        _exit(12);
    const bool unloaded = dlopen(library, RTLD_LAZY | RTLD_NOLOAD) == nullptr;
    _exit(unloaded ? 0 : 13);
}

TEST(WebViewWithoutEngine, CreationReportsFailureOnceAndTheMarqueeKeepsRunning)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CreateWithEngineAndExit("/nonexistent/libengine.so"), ::testing::ExitedWithCode(0), "");
}

// An engine library that lacks functions the view needs: the creation
// fails as without an engine, and the library is not left loaded.
TEST(WebViewWithoutEngine, AnIncompleteEngineFailsTheCreationAndIsUnloaded)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CreateWithEngineAndExit(TWK_PARTIAL_ENGINE_LIBRARY), ::testing::ExitedWithCode(0), "");
}

class WebViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

    void SetUp() override
    {
        FWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(FWindow), 800, 600);
        gtk_widget_show(FWindow);
    }

    void TearDown() override
    {
        FView.reset();
        gtk_widget_destroy(FWindow);
    }

    // A page of the app, served from the app folder as the runtime serves it.
    void WritePage(const std::string& name, const std::string& html)
    {
        std::ofstream(FApp.Path() / name) << html;
    }

    // Makes the view in the runtime's configuration (its own website data,
    // the web-process extension, app files answered from the app folder),
    // lets `setUp` give what comes before creation, places it in `parent`
    // (the window when none) and waits for the creation to complete.
    void Create(const std::function<void(IWebView&)>& setUp = {}, GtkWidget* parent = nullptr)
    {
        FView = CreateWebView(TEngineOptions{FData.Path().string(), "", TWK_WEB_EXTENSION_DIR, ""});
        const std::string appDir = FApp.Path().string() + "/";
        FView->OnAppFileRequest = [appDir](const std::string& uri) -> std::optional<TAppFileResponse> {
            ++AppFileRequests();
            auto found = Tarnwick::Shared::FindAppResource(uri, "", nullptr, appDir);
            if (!found)
                return std::nullopt;
            return TAppFileResponse{found->Content, 200, "OK", Tarnwick::Shared::ResponseContentType(found->MimeType)};
        };
        if (setUp)
            setUp(*FView);
        gtk_box_pack_start(GTK_BOX(parent ? parent : Content()), ViewWidget(), TRUE, TRUE, 0);
        ASSERT_TRUE(RunUntil([&] { return FView->Created(); }));
    }

    // A box filling the window.
    GtkWidget* Content()
    {
        if (!FContent) {
            FContent = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
            gtk_container_add(GTK_CONTAINER(FWindow), FContent);
            gtk_widget_show(FContent);
        }
        return FContent;
    }

    GtkWidget* ViewWidget() const { return static_cast<GtkWidget*>(FView->Widget()); }

    // The engine's own widget inside the view's form.
    GtkWidget* EngineWidget() const
    {
        GList* children = gtk_container_get_children(GTK_CONTAINER(ViewWidget()));
        GtkWidget* found = nullptr;
        for (GList* child = children; child; child = child->next)
            if (!GTK_IS_PROGRESS_BAR(child->data))
                found = static_cast<GtkWidget*>(child->data);
        g_list_free(children);
        return found;
    }

    // Navigates and waits for the page's title.
    void Open(const std::string& url, const std::string& title)
    {
        FView->Navigate(url);
        ASSERT_TRUE(RunUntil([&] { return Evaluate("document.title") == "\"" + title + "\""; }))
            << url << " did not load";
    }

    // The result of a script as JSON; none when it failed or did not come back.
    std::optional<std::string> Evaluate(const std::string& script)
    {
        std::optional<std::optional<std::string>> result;
        FView->RunScript(script, [&result](bool ok, const std::string& json) {
            result = ok ? std::optional<std::string>(json) : std::nullopt;
        });
        if (!RunUntil([&] { return result.has_value(); }, 5000))
            return std::nullopt;
        return *result;
    }

    static int& AppFileRequests()
    {
        static int count = 0;
        return count;
    }

    GtkWidget* FWindow = nullptr;
    GtkWidget* FContent = nullptr;
    Tarnwick::Test::TTempDir FData;
    Tarnwick::Test::TTempDir FApp;
    std::unique_ptr<IWebView> FView;
};

// What the runtime gives before the engine exists (settings, its document
// script, the start page) takes effect once it does; a blank address is not
// remembered.
TEST_F(WebViewTest, SettingsDocumentScriptsAndTheStartPageGivenBeforeCreationApply)
{
    WritePage("start.html", "<!doctype html><title>start</title><p>start</p>");
    std::vector<std::string> events;
    Create([&](IWebView& view) {
        EXPECT_FALSE(view.Created());
        EXPECT_EQ(view.Zoom(), 0.0);
        view.SetInspectorEnabled(true);
        view.AddDocumentScript("window.fromDocumentScript = 'yes';");
        view.Navigate("file:///start.html");
        view.Navigate(" \t ");
        view.OnCreated = [&](bool ok) { events.push_back(ok ? "created" : "failed"); };
        view.OnNavigationCompleted = [&](bool ok) { events.push_back(ok ? "completed" : "failed"); };
        view.OnTitleChanged = [&](const std::string& title) {
            if (!title.empty())
                events.push_back("title " + title);
        };
    });
    auto seen = [&](const char* event) { return std::find(events.begin(), events.end(), event) != events.end(); };
    ASSERT_TRUE(RunUntil([&] { return seen("completed") && seen("title start"); })) << "the start page did not load";
    EXPECT_EQ(events.front(), "created");
    EXPECT_EQ(std::count(events.begin(), events.end(), "created"), 1);
    EXPECT_EQ(Evaluate("window.fromDocumentScript"), "\"yes\"");
    EXPECT_EQ(Evaluate("location.href"), "\"twk:///start.html\"") << "app documents live under the app scheme";
    EXPECT_TRUE(FView->DocumentHasBridge());
    WebKitSettings* settings =
        Tarnwick::Platform::Engine.webkit_web_view_get_settings(reinterpret_cast<WebKitWebView*>(EngineWidget()));
    gboolean inspector = FALSE;
    g_object_get(settings, "enable-developer-extras", &inspector, nullptr);
    EXPECT_TRUE(inspector);
}

TEST_F(WebViewTest, ScriptsReportWhetherTheyRanAndTheirResultAsJson)
{
    WritePage("page.html", "<!doctype html><title>p</title><p>x</p>");
    Create();
    Open("file:///page.html", "p");
    // An array: the engine does not promise an order for an object's members.
    EXPECT_EQ(Evaluate("[1 + 2, 'a\"b']"), "[3,\"a\\\"b\"]");
    bool ran = true;
    bool reported = false;
    FView->RunScript("throw new Error('no');", [&](bool ok, const std::string&) {
        ran = ok;
        reported = true;
    });
    ASSERT_TRUE(RunUntil([&] { return reported; }));
    EXPECT_FALSE(ran);
}

// The page's web messages reach OnMessage as the JSON text it posted, a
// plain string as well (the view reports no clicks of its own); a reply the
// runtime posts reaches the document that made the call.
TEST_F(WebViewTest, WebMessagesComeAsJsonTextAndRepliesReachTheCallingDocument)
{
    WritePage("bridge.html", "<!doctype html><title>b</title><script>"
                             "window.chrome.webview.addEventListener('message', function (e) {"
                             "  document.title = 'reply ' + e.data.uuid + ' ' + e.data.result; });"
                             "</script>");
    std::vector<std::string> messages;
    Create([&](IWebView& view) { view.OnMessage = [&](std::string_view json) { messages.emplace_back(json); }; });
    Open("file:///bridge.html", "b");
    FView->RunPageScript("window.chrome.webview.postMessage('twk-webbrowser-clicked');"
                         "window.chrome.webview.postMessage({id: 10001, uuid: 'u1', data: {}});");
    ASSERT_TRUE(RunUntil([&] { return messages.size() == 2; })) << "the page's messages did not arrive";
    EXPECT_EQ(messages, (std::vector<std::string>{R"("twk-webbrowser-clicked")", R"({"id":10001,"uuid":"u1","data":{}})"}));
    FView->PostJson(R"({"uuid": "u1", "success": true, "result": 7})");
    EXPECT_TRUE(RunUntil([&] { return Evaluate("document.title") == "\"reply u1 7\""; }));
}

// The view fills what its window gives it, once the marquee has gone with
// the first navigation, and follows every size of the window.
TEST_F(WebViewTest, TheViewFillsItsWindowAndFollowsItsSize)
{
    WritePage("page.html", "<!doctype html><title>p</title><p>x</p>");
    Create();
    Open("file:///page.html", "p");
    const auto allocated = [](GtkWidget* widget, int width, int height) {
        GtkAllocation a;
        gtk_widget_get_allocation(widget, &a);
        return a.width == width && a.height == height;
    };
    GtkWidget* marquee = FindProgressBar(ViewWidget());
    ASSERT_NE(marquee, nullptr);
    // The title is there before the load has finished: the marquee ends with the load.
    EXPECT_TRUE(RunUntil([marquee] { return !gtk_widget_get_visible(marquee); }))
        << "the first navigation ends the marquee";
    for (const auto& [width, height] : {std::pair{803, 603}, std::pair{801, 601}}) {
        gtk_window_resize(GTK_WINDOW(FWindow), width, height);
        ASSERT_TRUE(RunUntil([&] { return allocated(Content(), width, height); }))
            << "the client area reaches " << width << " x " << height;
        EXPECT_TRUE(RunUntil([&] { return allocated(EngineWidget(), width, height); }))
            << "the engine's view fills " << width << " x " << height;
    }
}

TEST_F(WebViewTest, ZoomIsReadAndWrittenAndZeroIsIgnored)
{
    Create();
    EXPECT_DOUBLE_EQ(FView->Zoom(), 1.0);
    FView->SetZoom(1.5);
    EXPECT_DOUBLE_EQ(FView->Zoom(), 1.5);
    FView->SetZoom(0);
    EXPECT_DOUBLE_EQ(FView->Zoom(), 1.5);
}

// Ctrl with + zooms the page only where the app allows the user to zoom;
// the setting is given before the view exists, as the runtime gives it.
TEST_F(WebViewTest, ZoomKeysFollowTheZoomControlSetting)
{
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        Create([allowed](IWebView& view) { view.SetZoomControlEnabled(allowed); });
        GtkWidget* engine = EngineWidget();
        ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_realized(engine); }));
        GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(engine)));
        event->key.keyval = GDK_KEY_plus;
        event->key.state = GDK_CONTROL_MASK;
        gtk_widget_event(engine, event);
        gdk_event_free(event);
        EXPECT_DOUBLE_EQ(FView->Zoom(), allowed ? 1.1 : 1.0);
        FView.reset();
    }
}

// A failed load is reported once, as a failure: neither the end of the
// failed load nor the engine's error page that follows it counts as a
// completed navigation, and the error page has no bridge.
TEST_F(WebViewTest, AFailedNavigationCompletesOnceAsAFailure)
{
    WritePage("next.html", "<!doctype html><title>next</title>");
    std::vector<std::string> events;
    Create([&](IWebView& view) {
        view.OnNavigationCompleted = [&](bool ok) { events.push_back(ok ? "completed" : "failed"); };
    });
    FView->Navigate("file:///missing.html");
    ASSERT_TRUE(RunUntil([&] { return !events.empty(); }));
    // The engine's error page has loaded, saying what was not found.
    std::optional<std::string> shown;
    ASSERT_TRUE(RunUntil([&] {
        shown = Evaluate("document.readyState + ' ' + document.body.textContent");
        return shown == "\"complete file:///missing.html was not found\"";
    })) << "no error page: " << shown.value_or("<no result>");
    EXPECT_FALSE(FView->DocumentHasBridge()) << "the error page";
    EXPECT_EQ(events, std::vector<std::string>{"failed"});
    // A later navigation completes as a success, once.
    FView->Navigate("file:///next.html");
    ASSERT_TRUE(RunUntil([&] { return events.size() >= 2; }));
    EXPECT_TRUE(RunUntil([&] { return Evaluate("document.readyState") == "\"complete\""; }));
    EXPECT_EQ(events, (std::vector<std::string>{"failed", "completed"}));
}

// A page that comes through the app scheme's stream while this loop leaves
// the main context unowned between iterations (the case that used to stall
// the stream's worker) loads; Focus then brings the keyboard focus from
// another widget of the window into the view.
TEST_F(WebViewTest, AStreamedAppPageLoadsAndFocusMovesTheKeyboardFocusIntoTheView)
{
    WritePage("page.html", "<!doctype html><title>p</title><body style='height:100vh'>page</body>");
    GtkWidget* entry = gtk_entry_new();
    gtk_box_pack_start(GTK_BOX(Content()), entry, FALSE, FALSE, 0);
    gtk_widget_show(entry);
    gtk_widget_grab_focus(entry);
    const int requestsBefore = AppFileRequests();
    Create();
    Open("file:///page.html", "p");
    EXPECT_GT(AppFileRequests(), requestsBefore) << "the page came through OnAppFileRequest";
    ASSERT_TRUE(gtk_widget_is_focus(entry));

    FView->Focus();
    EXPECT_TRUE(RunUntil([&] {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(FWindow));
        return focus && gtk_widget_is_ancestor(focus, ViewWidget());
    })) << "the keyboard focus stayed outside the view";
}

} // namespace
