// The web view: the one engine-neutral face of the app's web engine
// (WebKitGTK on Linux, WebView2 on Windows). Each engine implements it in one
// file under platform/<toolkit>/; the runtime wires its callbacks, the
// script bridge subscribes to its messages.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shared/payload/ByteSource.h"

namespace Tarnwick::Platform {

// What the web engine is started with.
struct TEngineOptions {
    // Where the engine keeps its website data (storage, cache, cookies);
    // empty: the engine's own default folders.
    std::string UserDataFolder;
    // Extra arguments in the engine's command-line form; those with a
    // setting of the engine keep their intent.
    std::string AdditionalArguments;
    // The folder of the engine's helper library (our web-process extension);
    // empty: none.
    std::string ExtensionFolder;
    // The full path of the engine's loader library; empty: its usual file
    // name, searched as the system searches libraries.
    std::string LoaderPath;
};

// The answer to a request for an app file; the content is read on a worker
// thread while the engine takes it.
struct TAppFileResponse {
    std::shared_ptr<Shared::TByteSource> Content;
    int StatusCode = 200;
    std::string ReasonPhrase = "OK";
    std::string ContentType; // the Content-Type header value, parameters included
};

// A page's request for a new window.
struct TNewWindowRequest {
    std::string Uri;
    bool FromAppDocument = false; // an app document asked (not a web page)
    bool IsUserInitiated = false; // the first request since a click or key press of the user
};

// A download a page asks for: a link with `download`, or a response the
// engine cannot show.
struct TDownloadRequest {
    std::string Uri;
    std::string SuggestedFileName; // the name the page or the server gives, without a folder
    // An app file (Uri as file:///...), which the engine cannot fetch for a
    // download: the owner saves it itself, and deciding tells the view nothing.
    bool AppFile = false;
};

// Answers a download, once: the full path to save it at (a file there is
// replaced), or nothing to cancel it, leaving no file behind.
using TDownloadDecision = std::function<void(std::optional<std::string> path)>;

// The text of one web message of a page, in a buffer its receiver owns and
// may rewrite: the bridge parses a message in place rather than copying it,
// so that a large call holds as few copies as possible. Data()[Size()] is
// always a NUL character. Move-only; converts to a view of the text as it
// is at the time.
class TWebMessage {
public:
    // Releases what holds a buffer taken over from the engine.
    using TFree = void (*)(void*);

    TWebMessage() = default;
    // A copy of Text (the form of tests and of callers without a buffer of
    // their own).
    TWebMessage(std::string_view Text) : FText(Text) {}
    TWebMessage(const char* Text) : FText(Text) {}
    TWebMessage(const std::string& Text) : FText(Text) {}
    // Takes the string over without a copy.
    TWebMessage(std::string&& Text) : FText(std::move(Text)) {}
    TWebMessage(TWebMessage&& Other) noexcept
        : FText(std::move(Other.FText)), FOwner(std::move(Other.FOwner)),
          FTakenText(std::exchange(Other.FTakenText, nullptr)), FTakenSize(std::exchange(Other.FTakenSize, 0))
    {
    }
    TWebMessage& operator=(TWebMessage&& Other) noexcept
    {
        FText = std::move(Other.FText);
        FOwner = std::move(Other.FOwner);
        FTakenText = std::exchange(Other.FTakenText, nullptr);
        FTakenSize = std::exchange(Other.FTakenSize, 0);
        return *this;
    }

    // Takes over the Size bytes at Text, followed by a NUL, which the
    // engine's Owner holds; Free(Owner) releases them.
    static TWebMessage Take(char* Text, std::size_t Size, void* Owner, TFree Free)
    {
        TWebMessage Message;
        Message.FOwner = TOwner(Owner, Free);
        Message.FTakenText = Text;
        Message.FTakenSize = Size;
        return Message;
    }

    char* Data() { return FTakenText ? FTakenText : FText.data(); }
    const char* Data() const { return FTakenText ? FTakenText : FText.data(); }
    std::size_t Size() const { return FTakenText ? FTakenSize : FText.size(); }
    operator std::string_view() const { return {Data(), Size()}; }

private:
    using TOwner = std::unique_ptr<void, TFree>;

    std::string FText;
    TOwner FOwner{nullptr, &std::free};
    char* FTakenText = nullptr;
    std::size_t FTakenSize = 0;
};

// Script as it runs only in a document whose address has the scheme
// Protocol (as location.protocol gives it): a page of another origin cannot
// change its own location's scheme, nor shadow window.location. One line, as
// the runtime's own scripts are: Script ends in no line comment.
std::string AppDocumentScript(std::string_view Protocol, std::string_view Script);

// The app's one web view. App documents have file:/// addresses as the page
// sees them; every request for one is answered through OnAppFileRequest.
// Every permission a page asks for is granted. Calls are made and callbacks
// raised on the user-interface thread; a callback is raised only when set.
class IWebView {
public:
    virtual ~IWebView() = default;

    // The toolkit widget (GtkWidget*, or the HWND of the host window) that
    // holds the view and a progress marquee, which runs until the first
    // navigation completes. Placing it in a window lets creation finish.
    virtual void* Widget() const = 0;
    // Whether the engine's view exists (OnCreated has reported success).
    virtual bool Created() const = 0;

    // Opens an address; before creation it is remembered and opened once
    // the view exists.
    virtual void Navigate(const std::string& url) = 0;
    virtual void Reload() = 0;
    // Runs a script in the document shown; Done, when given, receives
    // whether it ran and its result as JSON.
    using TScriptDone = std::function<void(bool ok, const std::string& resultJson)>;
    virtual void RunScript(const std::string& script, TScriptDone done = {}) = 0;
    // Runs a script of the runtime in the app document shown, without
    // waiting for its result; never in a document that has replaced it by
    // the time the script arrives.
    virtual void RunPageScript(const std::string& script) = 0;
    // Posts a JSON text to the app document shown, only to the document
    // that made the call it answers. The text is taken over, so that a large
    // reply is handed to the engine without another copy.
    virtual void PostJson(std::string json) = 0;
    // Whether the document shown is an app document with the bridge (not a
    // web page, not the engine's error page, not about:blank).
    virtual bool DocumentHasBridge() const = 0;
    virtual void Focus() = 0;

    // Script run at the start of every app document; settings. Each may be
    // given before creation and applies once the view exists.
    virtual void AddDocumentScript(const std::string& script) = 0;
    virtual void SetZoomControlEnabled(bool value) = 0; // the user may zoom with keys and wheel
    virtual void SetInspectorEnabled(bool value) = 0;
    virtual void SetContextMenuEnabled(bool value) = 0; // the engine's own context menu
    virtual double Zoom() const = 0;
    virtual void SetZoom(double factor) = 0;
    // The heading of the page's script dialogs (alert, confirm, prompt and
    // the question before leaving the page), which the view shows itself,
    // modal on the window that holds it.
    virtual void SetScriptDialogTitle(const std::string& title) = 0;

    // Creation finished: true when the view exists, false when the engine
    // could not be started (the marquee keeps running).
    std::function<void(bool ok)> OnCreated;
    // A navigation of the main document finished, successfully or not.
    std::function<void(bool ok)> OnNavigationCompleted;
    std::function<void(const std::string& title)> OnTitleChanged;
    // A web message of an app document, as JSON text the callback may
    // rewrite (see TWebMessage).
    std::function<void(TWebMessage json)> OnMessage;
    // A request for an app file (uri as file:///...); none: the engine shows
    // its error page.
    std::function<std::optional<TAppFileResponse>(const std::string& uri)> OnAppFileRequest;
    // A request for a new window; true when it was handled (the engine then
    // opens nothing itself).
    std::function<bool(const TNewWindowRequest& request)> OnNewWindow;
    // A download started; nothing is saved until `decide` is called with a
    // path. Unset: every download is cancelled.
    std::function<void(const TDownloadRequest& request, TDownloadDecision decide)> OnDownloadStarting;
};

// The web view of this system's engine, created asynchronously.
std::unique_ptr<IWebView> CreateWebView(TEngineOptions options);

} // namespace Tarnwick::Platform
