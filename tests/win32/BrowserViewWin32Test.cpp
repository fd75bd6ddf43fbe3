// The browser view on WebView2, against the test engine: once the browser
// exists it registers the document script, applies the settings, asks for
// every request and opens the start page; the engine's file:/// requests
// are answered from the payload with the right bytes, media types and
// headers; new windows, permissions and web messages get the view's answers.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/ComHandler.h"
#include "shared/BrowserForm.h"
#include "shared/MemoryStream.h"
#include "shared/ZipReader.h"
#include "unit/TestSupport.h"
#include "win32/BrowserViewServices.h"
#include "win32/EngineTestSupport.h"

namespace {

using namespace Tarnwick::Shared;
using namespace Tarnwick::Test;

// Each test gets a freshly reset engine, an empty service record, a password-set zip payload and a
// browser view parented into its own host window; SetUp never waits, so the first test can still
// see the view before its start page has loaded.
class BrowserViewWin32Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // COM is initialised apartment-threaded before any view exists; the result is not checked,
        // and a repeat call on the same thread returns S_FALSE instead of failing.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // Reset and clear happen before the view is built, so the call lists the tests compare
        // exactly hold only this test's calls.
        Engine().Reset(TCreationScript{});
        ServiceCalls().clear();
        FPayload = MakeZip({{"www/index.html", ToBytes("<h1>index</h1>")},
                            {"www/js/app.js", ToBytes("app()")},
                            {"www/a b.js", ToBytes("spaced()")},
                            {"www/img/logo.png", ToBytes("\x89PNG\r\n\x1a\n-png-")},
                            {"www/style.css", ToBytes("h1{}"), 8}});
        FZip.SetPassword("secret");
        FZip.Open(FPayload.data(), FPayload.size());
        FHost = NewHostWindow();
        // The options point the view at the test engine; the fields below are set after
        // construction and still take effect, as the start page and zoom setting checked later
        // show.
        FView = std::make_unique<TBrowserForm>(Options());
        FView->ExeZip = &FZip;
        FView->IsRuntime = true;
        FView->RuntimeAppID = "com.example.app";
        FView->WithExternal = true;
        FView->AppDirName = "www";
        FView->AllowZoom = true;
        FView->WebviewJavascript = "window.extra = 1;";
        FView->StartPageURL = "file:///index.html";
        // Requests are answered only while this is true; the request test turns it off at its end
        // and expects no answer.
        FView->HandleRequests = true;
        SetParent(static_cast<HWND>(FView->Widget()), FHost);
        MoveWindow(static_cast<HWND>(FView->Widget()), 0, 0, 640, 480, TRUE);
    }

    void TearDown() override
    {
        // The view goes first and pending work is drained before its host window is destroyed;
        // engine faults are checked last.
        FView.reset();
        Drain();
        DestroyWindow(FHost);
        // The streamed message is only evaluated when the assertion fails, so front() is never
        // called on an empty list.
        EXPECT_TRUE(Engine().Faults().empty()) << Engine().Faults().front();
    }

    static TEngineOptions Options()
    {
        TEngineOptions options;
        options.LoaderPath = EnginePath();
        return options;
    }

    // Until the start page has loaded.
    void WaitUntilShown()
    {
        // The progress bar being hidden is the sign that the start page has loaded.
        ASSERT_TRUE(RunUntil([this] { return !FView->ProgressBarVisible(); })) << "the start page never loaded";
    }

    TBytes FPayload;
    TZipReader FZip;
    HWND FHost = nullptr;
    std::unique_ptr<TBrowserForm> FView;
};

TEST_F(BrowserViewWin32Test, OnceCreatedItRegistersTheScriptAppliesSettingsFiltersAndOpensTheStartPage)
{
    EXPECT_TRUE(FView->ProgressBarVisible());
    WaitUntilShown();
    const std::vector<std::string> scripts = CallsStartingWith("AddScriptToExecuteOnDocumentCreated");
    ASSERT_EQ(scripts.size(), 1u);
    const std::string& script = scripts.front();
    // The single registered script begins with a carriage return, and each part (bridge script,
    // drag-and-drop handlers, then the extra WebviewJavascript) follows one, in that order.
    const std::string prefix = "AddScriptToExecuteOnDocumentCreated \r";
    ASSERT_EQ(script.rfind(prefix, 0), 0u) << "each part follows a carriage return";
    EXPECT_NE(script.find("window.twk = {"), std::string::npos);
    EXPECT_LT(script.find("window.twk = {"), script.find("\"dragover\"")) << "the bridge's page script comes first";
    EXPECT_LT(script.find("\"drop\""), script.find("\rwindow.extra = 1;"));
    EXPECT_EQ(script.find("(with handler)"), std::string::npos);
    EXPECT_EQ(script.find("chrome.webview ="), std::string::npos) << "the engine has its own chrome.webview";
    // Settings are compared as the put_Is calls in their order followed by the put_Are calls; zoom
    // control is 1 because AllowZoom is true.
    std::vector<std::string> settings = CallsStartingWith("put_Is");
    for (const std::string& call : CallsStartingWith("put_Are"))
        settings.push_back(call);
    const std::vector<std::string> expected = {
        "put_IsScriptEnabled 1", "put_IsStatusBarEnabled 0", "put_IsWebMessageEnabled 1",
        "put_IsBuiltInErrorPageEnabled 1", "put_IsZoomControlEnabled 1", "put_AreDevToolsEnabled 0",
        "put_AreDefaultContextMenusEnabled 0"};
    EXPECT_EQ(settings, expected);
    EXPECT_TRUE(Contains(Engine().Calls(), "AddWebResourceRequestedFilter * 0"));
    EXPECT_EQ(CallsStartingWith("Navigate "), std::vector<std::string>{"Navigate file:///index.html"});
}

TEST_F(BrowserViewWin32Test, FileRequestsAreAnsweredFromThePayloadWithTheirMediaTypes)
{
    WaitUntilShown();
    // One request per case: its address, the context passed to the engine, and whether and how the
    // view should answer it.
    struct TCase {
        const char* Uri;
        int Context;
        bool Answered;
        const char* Type; // the media type, or its start where the system's registry decides it
        bool Charset;
        const char* Body;
    };
    const TCase cases[] = {
        {"file:///index.html?x=1", 1, true, "text/html", true, "<h1>index</h1>"},
        {"file:///js/app.js", 6, true, "application/javascript", true, "app()"},
        {"file:///lib/../js/app.JS", 6, false, "", false, ""},
        {"file:///a%20b.js", 6, true, "application/javascript", true, "spaced()"},
        {"file:///img/logo.png", 3, true, "image/", false, "\x89PNG\r\n\x1a\n-png-"},
        {"file:///style.css", 2, true, "text/css", true, "h1{}"},
        {"file:///missing.txt", 8, false, "", false, ""},
        {"https://example.com/index.html", 1, false, "", false, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Uri);
        const TServedResource served = Engine().RequestResource(c.Uri, c.Context);
        EXPECT_EQ(served.Answered, c.Answered);
        if (!c.Answered)
            continue;
        EXPECT_EQ(served.StatusCode, 200);
        EXPECT_EQ(served.ReasonPhrase, "OK");
        const std::string header = std::string("Content-Type: ") + c.Type;
        // A charset case must match the header exactly; otherwise the header only has to begin
        // with the type and carry no charset.
        if (c.Charset)
            EXPECT_EQ(served.Headers, header + "; charset=utf-8");
        else
            EXPECT_TRUE(served.Headers.rfind(header, 0) == 0 && served.Headers.find("charset") == std::string::npos)
                << served.Headers;
        EXPECT_EQ(served.Body, c.Body);
    }
    FView->HandleRequests = false;
    EXPECT_FALSE(Engine().RequestResource("file:///index.html", 1).Answered);
}

TEST_F(BrowserViewWin32Test, NewWindowsOfAppFilesStartAnInstanceWebAddressesTheUsersBrowser)
{
    WaitUntilShown();
    EXPECT_TRUE(Engine().RequestNewWindow("file:///help.html", true).Handled);
    EXPECT_TRUE(Engine().RequestNewWindow("file:///popup.html", false).Handled) << "refused without the user";
    EXPECT_TRUE(Engine().RequestNewWindow("https://example.com/", true).Handled);
    EXPECT_FALSE(Engine().RequestNewWindow("mailto:someone@example.com", true).Handled);
    const std::vector<std::string> expected = {"LaunchNewWindow com.example.app file:///help.html",
                                               "ShellExec https://example.com/ "};
    EXPECT_EQ(ServiceCalls(), expected);
}

TEST_F(BrowserViewWin32Test, EveryPermissionIsGranted)
{
    WaitUntilShown();
    // Each kind from 0 to 6 must get the same answer, 1.
    for (int kind = 0; kind <= 6; ++kind)
        EXPECT_EQ(Engine().RequestPermission(kind), 1) << "kind " << kind;
}

TEST_F(BrowserViewWin32Test, WebMessagesGoToTheBridgeAndItsRepliesToThePage)
{
    WaitUntilShown();
    std::vector<std::string> dispatched;
    // The handler replies at once, so both the dispatched message and the reply are present as
    // soon as PostFromPage returns.
    FView->OnBridgeMessage = [&](TWebMessageReceivedEventArgs& args) {
        dispatched.push_back(args.WebMessageAsJson);
        FView->PostWebMessageAsJson(R"({"uuid": "u1", "success": true, "result": "2025.1"})");
    };
    Engine().PostFromPage("file:///index.html", R"({"id":10001,"uuid":"u1","data":{}})");
    EXPECT_EQ(dispatched, std::vector<std::string>{R"({"id":10001,"uuid":"u1","data":{}})"});
    EXPECT_EQ(Engine().PostedToPage(), std::vector<std::string>{R"({"uuid": "u1", "success": true, "result": "2025.1"})"});
}

TEST_F(BrowserViewWin32Test, ClosingTheViewLeavesNoEngineObjectAndNoReference)
{
    WaitUntilShown();
    // One request is served first, so the objects made for an answered request are also counted as
    // released after closing.
    Engine().RequestResource("file:///index.html", 1);
    FView.reset();
    Drain();
    EXPECT_EQ(Engine().LiveEngineObjects(), 0);
    EXPECT_EQ(Engine().HeldRuntimeObjects(), 0);
    EXPECT_EQ(Tarnwick::WebView2::LiveComObjects(), 0u);
}

} // namespace
