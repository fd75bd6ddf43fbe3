// The web view control on the real engine; needs a display (run under
// xvfb-run) and WebKitGTK.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <dlfcn.h>
#include <unistd.h>

#include "shared/BrowserForm.h"
#include "shared/EdgeEx.h"
#include "unit/TestSupport.h"

namespace {
using namespace Tarnwick::Shared;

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

// Without the engine the creation reports E_FAIL, stays Creating, and a
// further CreateWebView does nothing. The engine stays bound once a process
// has bound it, so the check runs in a fresh process: the "threadsafe" death
// test style starts this program anew for it, whatever ran before.
void CreateWithoutEngineAndExit()
{
    setenv("TWK_TEST_ENGINE_LIBRARY", "/nonexistent/libengine.so", 1);
    if (!gtk_init_check(nullptr, nullptr))
        _exit(10);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    TEdgeBrowser browser;
    int completions = 0;
    HRESULT_T result = 0;
    browser.OnCreateWebViewCompleted = [&](TEdgeBrowser&, HRESULT_T r) {
        ++completions;
        result = r;
    };
    browser.SetParent(window);
    if (!RunUntil([&] { return completions == 1; }))
        _exit(11);
    browser.CreateWebView();
    // A second completion would come from an idle source like the first.
    RunUntil([] { return g_main_context_pending(nullptr) == FALSE; });
    const bool ok = result == E_FAIL_T && completions == 1 && browser.LastErrorCode() == E_FAIL_T &&
                    browser.BrowserControlState() == TBrowserControlState::Creating;
    _exit(ok ? 0 : 12);
}

TEST(EdgeBrowserWithoutEngine, CreationReportsFailureAndStaysCreating)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CreateWithoutEngineAndExit(), ::testing::ExitedWithCode(0), "");
}

// An engine library that lacks functions the view needs: the creation
// fails as without an engine, and the library is not left loaded.
void CreateWithPartialEngineAndExit()
{
    setenv("TWK_TEST_ENGINE_LIBRARY", TWK_PARTIAL_ENGINE_LIBRARY, 1);
    if (!gtk_init_check(nullptr, nullptr))
        _exit(10);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    TEdgeBrowser browser;
    HRESULT_T result = 0;
    browser.OnCreateWebViewCompleted = [&](TEdgeBrowser&, HRESULT_T r) { result = r; };
    browser.SetParent(window);
    if (!RunUntil([&] { return result != 0; }))
        _exit(11);
    if (result != E_FAIL_T)
        _exit(12);
    const bool unloaded = dlopen(TWK_PARTIAL_ENGINE_LIBRARY, RTLD_LAZY | RTLD_NOLOAD) == nullptr;
    _exit(unloaded ? 0 : 13);
}

TEST(EdgeBrowserWithoutEngine, AnIncompleteEngineFailsTheCreationAndIsUnloaded)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CreateWithPartialEngineAndExit(), ::testing::ExitedWithCode(0), "");
}

class EdgeBrowserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FDataFolder = std::make_unique<Tarnwick::Test::TTempDir>();
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    }

    static void TearDownTestSuite()
    {
        FDataFolder.reset();
    }

    void SetUp() override
    {
        FWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(FWindow), 800, 600);
        gtk_widget_show(FWindow);
    }

    void TearDown() override
    {
        FBrowser.reset();
        gtk_widget_destroy(FWindow);
    }

    // Creates the control, lets `setUp` assign events before the main loop
    // runs, and waits for the creation to complete.
    void Create(const std::function<void(TEdgeBrowser&)>& setUp = {})
    {
        FBrowser = std::make_unique<TEdgeBrowser>(Tarnwick::Shared::TEngineOptions{FDataFolder->Path().string(), "", "", ""});
        FBrowser->SetParent(FWindow);
        if (setUp)
            setUp(*FBrowser);
        ASSERT_TRUE(RunUntil([&] { return FBrowser->BrowserControlState() == TBrowserControlState::Created; }));
    }

    GtkWidget* FWindow = nullptr;
    std::unique_ptr<TEdgeBrowser> FBrowser;
    static inline std::unique_ptr<Tarnwick::Test::TTempDir> FDataFolder;
};

TEST_F(EdgeBrowserTest, BeforeCreationSettingsRaiseAndNavigateRemembersTheUrl)
{
    TEdgeBrowser browser;
    EXPECT_EQ(browser.BrowserControlState(), TBrowserControlState::None);
    try {
        browser.DevToolsEnabled();
        FAIL() << "no error";
    } catch (const EEdgeError& error) {
        EXPECT_STREQ(error.what(), "WebView2 not instantiated");
        EXPECT_EQ(error.ErrorCode, E_FAIL_T);
    }
    browser.Navigate(" \t ");
    EXPECT_EQ(browser.LastURL(), "");
    browser.Navigate("file:///start.html");
    EXPECT_EQ(browser.LastURL(), "file:///start.html");
    EXPECT_EQ(browser.DocumentTitle(), "");
    EXPECT_EQ(browser.ZoomFactor(), 0.0);
}

TEST_F(EdgeBrowserTest, CreationCompletesAfterTheOwnerAndNavigationStartedThereIsDelivered)
{
    std::vector<std::string> events;
    Create([&](TEdgeBrowser& b) {
        b.OnCreateWebViewCompleted = [&](TEdgeBrowser& sender, HRESULT_T result) {
            events.push_back("created " + std::to_string(result));
            sender.NavigateToString("<title>Hello</title><p>page</p>");
        };
        b.OnNavigationCompleted = [&](TEdgeBrowser&, bool ok, std::int32_t) {
            events.push_back(ok ? "completed" : "failed");
        };
        b.OnDocumentTitleChanged = [&](TEdgeBrowser&, const std::string& title) {
            if (!title.empty())
                events.push_back("title " + title);
        };
    });
    EXPECT_TRUE(FBrowser->WebViewCreated());
    auto seen = [&](const char* event) { return std::find(events.begin(), events.end(), event) != events.end(); };
    ASSERT_TRUE(RunUntil([&] { return seen("completed") && seen("title Hello"); }));
    EXPECT_EQ(events.front(), "created 0");
    EXPECT_EQ(FBrowser->DocumentTitle(), "Hello");
    EXPECT_EQ(FBrowser->LocationURL(), "") << "about:blank reads as empty";
}

TEST_F(EdgeBrowserTest, ScriptsReportTheirResultAsJson)
{
    Create();
    bool loaded = false;
    FBrowser->OnNavigationCompleted = [&](TEdgeBrowser&, bool, std::int32_t) { loaded = true; };
    FBrowser->NavigateToString("<p>x</p>");
    ASSERT_TRUE(RunUntil([&] { return loaded; }));
    std::string result;
    HRESULT_T code = -1;
    FBrowser->OnExecuteScript = [&](TEdgeBrowser&, HRESULT_T c, const std::string& json) {
        code = c;
        result = json;
    };
    // An array: the engine does not promise an order for an object's members.
    FBrowser->ExecuteScript("[1 + 2, 'a\"b']");
    ASSERT_TRUE(RunUntil([&] { return code != -1; }));
    EXPECT_EQ(code, S_OK_T);
    EXPECT_EQ(result, "[3,\"a\\\"b\"]");
}

TEST_F(EdgeBrowserTest, SizeRatioGivesTheBrowserItsShareOfTheClientAreaTruncated)
{
    Create();
    GtkWidget* view = gtk_bin_get_child(GTK_BIN(FWindow));
    GList* children = gtk_container_get_children(GTK_CONTAINER(view));
    ASSERT_NE(children, nullptr);
    GtkWidget* webView = static_cast<GtkWidget*>(children->data);
    g_list_free(children);
    const auto allocated = [](GtkWidget* widget, int width, int height) {
        GtkAllocation a;
        gtk_widget_get_allocation(widget, &a);
        return a.width == width && a.height == height;
    };
    FBrowser->SetSizeRatio(0.5);
    ASSERT_TRUE(RunUntil([&] { return allocated(webView, 400, 300); })) << "the browser takes half of 800 x 600";
    // Each client size is reached first, then the browser's share of it is
    // judged; the two steps give different shares, so the second one shows
    // that the share was computed again. Halves of odd sizes are truncated.
    const struct {
        int Width, Height, BrowserWidth, BrowserHeight;
    } steps[] = {{803, 603, 401, 301}, {801, 601, 400, 300}};
    for (const auto& step : steps) {
        gtk_window_resize(GTK_WINDOW(FWindow), step.Width, step.Height);
        ASSERT_TRUE(RunUntil([&] { return allocated(view, step.Width, step.Height); }))
            << "the client area reaches " << step.Width << " x " << step.Height;
        EXPECT_TRUE(RunUntil([&] { return allocated(webView, step.BrowserWidth, step.BrowserHeight); }))
            << "half of " << step.Width << " x " << step.Height << " is " << step.BrowserWidth << " x "
            << step.BrowserHeight;
    }
}

TEST_F(EdgeBrowserTest, ZoomFactorIsReadAndWritten)
{
    Create();
    double reported = 0;
    FBrowser->OnZoomFactorChanged = [&](TEdgeBrowser&, double zoom) { reported = zoom; };
    EXPECT_DOUBLE_EQ(FBrowser->ZoomFactor(), 1.0);
    FBrowser->SetZoomFactor(1.5);
    EXPECT_DOUBLE_EQ(FBrowser->ZoomFactor(), 1.5);
    EXPECT_DOUBLE_EQ(reported, 1.5);
}

// A failed load is reported once, as a failure: neither the end of the
// failed load nor the engine's error page that follows it counts as a
// completed navigation.
TEST_F(EdgeBrowserTest, AFailedNavigationCompletesOnceAsAFailure)
{
    Create();
    Tarnwick::Test::TTempDir folder;
    std::vector<std::string> events;
    bool errorPageShown = false;
    FBrowser->OnNavigationCompleted = [&](TEdgeBrowser&, bool ok, std::int32_t) {
        events.push_back(ok ? "completed" : "failed");
    };
    FBrowser->OnContentLoading = [&](TEdgeBrowser&, bool isErrorPage, std::uint64_t) {
        errorPageShown = errorPageShown || isErrorPage;
    };
    FBrowser->Navigate("file://" + folder.Path().string() + "/missing.html");
    ASSERT_TRUE(RunUntil([&] { return errorPageShown; }));
    std::string state;
    FBrowser->OnExecuteScript = [&](TEdgeBrowser&, HRESULT_T, const std::string& json) { state = json; };
    ASSERT_TRUE(RunUntil([&] {
        if (state != "\"complete\"")
            FBrowser->ExecuteScript("document.readyState");
        return state == "\"complete\"";
    }));
    EXPECT_FALSE(FBrowser->DocumentHasBridge()) << "the error page";
    // A later navigation completes as a success, once.
    FBrowser->NavigateToString("<title>next</title>");
    ASSERT_TRUE(RunUntil([&] { return events.size() >= 2 && events.back() == "completed"; }));
    EXPECT_EQ(events, (std::vector<std::string>{"failed", "completed"}));
}

// A browser view outside the runtime reports every click in its page, and
// its own handler of that message brings the keyboard focus into the view.
// (Its page comes through the app scheme's stream while this loop leaves the
// main context unowned between iterations: the case that used to stall the
// stream's worker.)
TEST_F(EdgeBrowserTest, AClickInAViewOutsideTheRuntimeFocusesTheView)
{
    Tarnwick::Test::TTempDir pages;
    const std::string page = (pages.Path() / "page.html").string();
    std::ofstream(page) << "<!doctype html><title>p</title><body style='height:100vh'>page</body>";
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* entry = gtk_entry_new();
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(FWindow), box);

    // Website data of its own: an engine context per data folder.
    Tarnwick::Test::TTempDir data;
    TBrowserForm view(TEngineOptions{data.Path().string(), "", "", ""});
    view.IsRuntime = false;
    view.HandleRequests = true;
    // The app scheme directly: no web-process extension rewrites file:// here.
    view.StartPageURL = "twk://" + page;
    auto* viewWidget = static_cast<GtkWidget*>(view.Widget());
    gtk_box_pack_start(GTK_BOX(box), viewWidget, TRUE, TRUE, 0);
    gtk_widget_show(box);
    gtk_widget_show(entry);
    gtk_widget_grab_focus(entry);
    ASSERT_TRUE(RunUntil([&] { return view.EdgeBrowser().DocumentTitle() == "p"; }))
        << "the page did not load: " << view.EdgeBrowser().LocationURL() << " title \"" << view.EdgeBrowser().DocumentTitle() << "\"";
    ASSERT_TRUE(gtk_widget_is_focus(entry));

    view.ExecuteScript("document.body.click();");
    EXPECT_TRUE(RunUntil([&] {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(FWindow));
        return focus && gtk_widget_is_ancestor(focus, viewWidget);
    })) << "the keyboard focus stayed outside the view";
}

} // namespace
