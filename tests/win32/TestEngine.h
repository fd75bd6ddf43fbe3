// The test engine: a loader library (WebView2LoaderWin64.dll) that exports
// the loader functions and plays the engine's side of the interfaces the
// runtime declares. It is a stand-in for the WebView2 runtime, which Wine
// does not have: it renders nothing and runs no script, it only raises the
// engine's events and records what the runtime asks of it.
// Tests in the same process reach it through the ITestEngine its
// "TwkTestEngine" export returns: they choose how the next creation goes,
// read what the runtime asked of it, and make it raise events. A packed app
// run under Wine with it as its engine is driven from a command file
// instead (TestEngineLoader.cpp, "the page played from a file").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

namespace Tarnwick::Test {

// How the engine answers the next creation; each a result code.
struct TCreationScript {
    HRESULT EnvironmentCall = S_OK;       // the loader's CreateCoreWebView2EnvironmentWithOptions
    HRESULT EnvironmentCompletion = S_OK; // its completion
    HRESULT ControllerCompletion = S_OK;
    HRESULT GetCoreWebView2 = S_OK;
    HRESULT GetSettings = S_OK;
};

// What the engine got back for a resource request it raised.
struct TServedResource {
    bool Answered = false; // a response was put
    int StatusCode = 0;
    std::string ReasonPhrase;
    std::string Headers;
    std::string Body; // read whole from the response's stream
};

struct TNewWindowOutcome {
    bool Handled = false;
};

// What the runtime did with the last download the engine started.
struct TDownloadOutcome {
    bool Handled = false;   // the engine's own download notice hidden
    bool Cancelled = false;
    bool Deferred = false;  // a deferral was taken
    bool Completed = false; // that deferral completed
    std::string ResultFilePath;
};

// What the runtime answered to the last script dialog the engine opened.
struct TScriptDialogOutcome {
    bool Deferred = false;  // a deferral was taken
    bool Completed = false; // that deferral completed
    bool Accepted = false;  // OK, or leave the page
    std::optional<std::string> ResultText; // as the runtime put it
};

class ITestEngine {
public:
    // Forgets everything recorded; the next creation follows `script`.
    virtual void Reset(const TCreationScript& script) = 0;

    // Every call the runtime made, in order, as "Method argument...".
    virtual std::vector<std::string> Calls() const = 0;
    // Calls the runtime made that break the engine's rules (a slot nobody
    // declared, a call from another thread or apartment, a handler that does
    // not answer for its interface).
    virtual std::vector<std::string> Faults() const = 0;
    // Engine objects alive, and references the engine holds on the runtime's
    // handlers and streams.
    virtual int LiveEngineObjects() const = 0;
    virtual int HeldRuntimeObjects() const = 0;
    // Whether a browser exists whose events are subscribed.
    virtual bool BrowserReady() const = 0;
    // Names of the events with a subscribed handler.
    virtual std::vector<std::string> SubscribedEvents() const = 0;
    // The user-data folder the environment was created with.
    virtual std::wstring UserDataFolder() const = 0;
    // Bounds, visibility and zoom as the controller has them.
    virtual RECT Bounds() const = 0;
    virtual bool Visible() const = 0;

    // The page's side. Each raises the engine's event on the calling thread
    // (the UI thread), as the engine does, and returns what the runtime did.
    // `range`: the request's Range header, none when empty.
    virtual TServedResource RequestResource(const std::string& uri, int resourceContext,
                                            const std::string& range = {}) = 0;
    virtual void PostFromPage(const std::string& source, const std::string& json) = 0;
    // What the runtime posted to the page with PostWebMessageAsJson.
    virtual std::vector<std::string> PostedToPage() const = 0;
    virtual TNewWindowOutcome RequestNewWindow(const std::string& uri, bool userInitiated) = 0;
    virtual int RequestPermission(int kind) = 0; // the state the runtime put
    // A download whose proposed path is `resultFilePath`; the runtime may
    // answer later, through LastDownload.
    virtual TDownloadOutcome StartDownload(const std::string& resultFilePath) = 0;
    virtual TDownloadOutcome LastDownload() const = 0;
    virtual void ChangeTitle(const std::string& title) = 0;
    // A script dialog of `kind` (alert 0, confirm 1, prompt 2, the question
    // before leaving a page 3); the runtime may answer later, through
    // LastScriptDialog.
    virtual TScriptDialogOutcome OpenScriptDialog(int kind, const std::string& message,
                                                  const std::string& defaultText) = 0;
    virtual TScriptDialogOutcome LastScriptDialog() const = 0;
    virtual void RequestWindowClose() = 0;
    virtual void FailProcess(int kind) = 0;
    virtual void ChangeFullScreen(bool contains) = 0;
    virtual void ChangeZoom(double factor) = 0;
    virtual void TakeFocus() = 0;
    virtual void LoseFocus() = 0;
    virtual void RequestMoveFocus(int reason) = 0;
    virtual bool PressAcceleratorKey(int kind, unsigned key, int keyData) = 0; // handled
    // A navigation of a frame, raised as the engine raises it.
    virtual void NavigateFrame(const std::string& uri) = 0;
    // The next navigation fails with this web error status (0: succeeds);
    // `failingErrorStatusGetter` makes its getter fail.
    virtual void FailNextNavigation(int webErrorStatus, bool failingErrorStatusGetter) = 0;
    // The result the next ExecuteScript completes with.
    virtual void SetScriptResult(HRESULT result, const std::string& json) = 0;

protected:
    ~ITestEngine() = default;
};

using TTestEngineExport = ITestEngine*(__cdecl*)();
inline constexpr const char* TestEngineExport = "TwkTestEngine";

} // namespace Tarnwick::Test
