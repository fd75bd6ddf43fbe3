// The runtime half of the script bridge: page script posts one JSON message
// per native call, {"id": <function number>, "uuid": <call identifier>,
// "data": {<arguments>}}; the module dispatches it by number through the
// function table (BridgeFunctions.h) to one handler, and the handler answers
// with at most one reply message
// {"uuid": "<call identifier>", "success": true|false, "result": <JSON>}.
//
// The handlers live in one file per page namespace (Root.cpp, App.cpp, ...)
// and get the call (BridgeCall.h) and the one service they use from the
// module's services bundle (BridgeServices.h). Everything runs on the
// user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/WebView.h"
#include "shared/bridge/BridgeCall.h"
#include "shared/bridge/BridgeServices.h"

namespace Tarnwick::Shared {

struct TBridgeFunction;

class TBrowserExternalModule {
public:
    using TAppCloseRequestEvent = std::function<void(TBrowserExternalModule& Sender)>;

    TBrowserExternalModule();
    ~TBrowserExternalModule();
    TBrowserExternalModule(const TBrowserExternalModule&) = delete;
    TBrowserExternalModule& operator=(const TBrowserExternalModule&) = delete;

    // The open payload archive; while it is set the module runs at runtime
    // and every call is served, otherwise runtime-only calls are refused.
    const IAppFiles* AppFiles() const { return FApp.AppFiles; }
    void SetAppFiles(const IAppFiles* Value) { FApp.AppFiles = Value; }

    // True while the main window is in full-screen mode.
    bool InFullscreen() const { return FApp.InFullscreen; }
    void SetInFullscreen(bool Value) { FApp.InFullscreen = Value; }

    const TAppSettings* Settings() const { return FApp.Settings; }
    void SetSettings(const TAppSettings* Value) { FApp.Settings = Value; }

    // The folder relative paths of file and folder calls are taken against.
    const std::string& AppFolder() const { return FApp.AppFolder; }
    void SetAppFolder(std::string Value) { FApp.AppFolder = std::move(Value); }

    // Whether the tray icon shows, as the runtime's tray tells it.
    void SetTrayIconVisible(std::function<bool()> Value) { FApp.TrayIconVisible = std::move(Value); }

    // Subscribes the module to the view's web messages; replies and page
    // scripts go to the view. The view outlives the module or is detached
    // from it by the module's end.
    void Attach(Platform::IWebView& View);
    Platform::IWebView* View() const { return FChannel->View; }

    // Shows the message of a runtime-only call made outside the runtime (a
    // plain message box); unset, the message is not shown.
    void SetOnRuntimeOnlyMessage(std::function<void(const std::string& Text)> Value)
    {
        FOnRuntimeOnlyMessage = std::move(Value);
    }

    // The services the handlers use; the module's own app state is in it
    // from the start, the runtime sets the others.
    TBridgeServices& Services() { return FServices; }

    // Raised by app.close; the main window allows the close and closes, which
    // may free this module before the event returns.
    const TAppCloseRequestEvent& OnAppCloseRequest() const { return FOnAppCloseRequest; }
    void SetOnAppCloseRequest(TAppCloseRequestEvent Value);

    // Handles one web message of the page, given as JSON text. A call whose arguments cannot be used (data that is no object, a member
    // of the wrong type, text that is no valid Unicode, a NUL in a path), or
    // whose message is beyond the bridge's bounds but names the call at its
    // start, is answered with a failure saying what is wrong. A message that
    // names no call, or a handler that fails without answering, ends without
    // a reply; nothing is thrown out of here.
    // The message is parsed in place: its text is rewritten, and the
    // arguments the handler reads are views into it.
    void WebMessageReceived(Platform::TWebMessage MessageAsJson) noexcept;

    // Runs PageEventScript(Function, Argument) in the page.
    void RaisePageEvent(std::string_view Function, std::optional<std::string_view> Argument = std::nullopt);

    // "twk.events.<Function>();" or "twk.events.<Function>("<Argument>");" with
    // the argument escaped as JSON string content, so that a name chosen by
    // the page stays inside its script string.
    static std::string PageEventScript(std::string_view Function, std::optional<std::string_view> Argument);

    // Every function number the page may call, ascending, and whether the
    // call is given the message's "data" (exercised as a whole by the fuzzer).
    struct TFunctionInfo {
        std::int32_t Id;
        bool TakesData;
    };
    static std::vector<TFunctionInfo> Functions();

private:
    void DataModuleCreate();

    void DispatchWebMessage(Platform::TWebMessage& MessageAsJson);
    void AnswerBeyondBounds(TBridgeMessageHead Head, TBridgeJsonFault Fault, std::size_t Size);
    const TBridgeFunction* ServedFunction(std::string_view IdText);
    bool RefuseOutsideRuntime(const TBridgeFunction& Function);

    TBridgeApp FApp;
    // Host of the replies, shared with replies that come after their handler.
    std::shared_ptr<TBridgeChannel> FChannel = std::make_shared<TBridgeChannel>();
    TBridgeServices FServices;
    TAppCloseRequestEvent FOnAppCloseRequest;
    std::function<void(const std::string& Text)> FOnRuntimeOnlyMessage;
};

} // namespace Tarnwick::Shared
