// The runtime half of the script bridge: page script posts one JSON message
// per native call, {"id": <function number>, "uuid": <call identifier>,
// "data": {<arguments>}}; the module dispatches it by number to one handler,
// and the handler answers with at most one reply message
// {"uuid": "<call identifier>", "success": true|false, "result": <JSON>}.
//
// The handlers live in one file per group (BrowserExternal_App.cpp, ...); this
// unit holds the dispatcher, the function table, the argument readers and the
// reply and page-event helpers. Everything runs on the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/Json.h"

namespace Tarnwick::Shared {

class TMemIniFile;
class TZipReader;

// A message or an argument the bridge cannot use. It ends the call without a
// reply; the dispatcher catches it, so the runtime keeps serving.
class EBridgeMessageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the bridge needs of the browser view and the main window.
class IBridgeHost {
public:
    virtual ~IBridgeHost() = default;

    // Posts a JSON text to the page as a web message; the outcome is not examined.
    virtual void PostWebMessageAsJson(const std::string& json) = 0;
    // Runs a script in the page without waiting for its result.
    virtual void ExecuteScript(const std::string& script) = 0;
    // A plain message box: the text, one OK button, centred on the screen,
    // captioned with the application title.
    virtual void ShowRuntimeOnlyMessage(const std::string& text) = 0;
    // Gives the keyboard focus to the window hosting the browser view, then
    // to the web view itself.
    virtual void FocusBrowserHost() = 0;
};

class TBrowserExternalModule {
public:
    using TAppCloseRequestEvent = std::function<void(TBrowserExternalModule& Sender)>;

    TBrowserExternalModule();
    TBrowserExternalModule(const TBrowserExternalModule&) = delete;
    TBrowserExternalModule& operator=(const TBrowserExternalModule&) = delete;

    // The open payload archive; while it is set the module runs at runtime
    // and every call is served, otherwise runtime-only calls are refused.
    const TZipReader* ExeZip() const { return FExeZip; }
    void SetExeZip(const TZipReader* Value) { FExeZip = Value; }

    // True while the main window is in full-screen mode.
    bool InFullscreen() const { return FInFullscreen; }
    void SetInFullscreen(bool Value) { FInFullscreen = Value; }

    const TMemIniFile* ProjectINI() const { return FProjectINI; }
    void SetProjectINI(const TMemIniFile* Value) { FProjectINI = Value; }

    // The browser view and main window: replies, page scripts, message boxes.
    IBridgeHost* Host() const { return FHost; }
    void SetHost(IBridgeHost* Value) { FHost = Value; }

    // Raised by app.close; the main window allows the close and closes, which
    // may free this module before the event returns.
    const TAppCloseRequestEvent& OnAppCloseRequest() const { return FOnAppCloseRequest; }
    void SetOnAppCloseRequest(TAppCloseRequestEvent Value) { FOnAppCloseRequest = std::move(Value); }

    // Handles one web message of the page. MessageAsJson is the message as
    // JSON text; MessageAsString is set when the page posted a plain string.
    // A message that cannot be used, or a handler that fails without
    // answering, ends without a reply; nothing is thrown out of here.
    void EdgeBrowserWebMessageReceived(std::string_view MessageAsJson,
                                       const std::optional<std::string>& MessageAsString) noexcept;

    // Posts {"uuid": "<Uuid>", "success": <true|false>, "result": <Result>}.
    // Uuid is inserted as JSON string content (escaped), so that an identifier
    // chosen by the page can never break the reply; Result is a JSON text.
    void PostReply(std::string_view Uuid, bool Success, std::string_view Result);
    void PostSuccess(std::string_view Uuid, std::string_view Result);
    void PostFailure(std::string_view Uuid, std::string_view Result);

    // Runs PageEventScript(Function, Argument) in the page.
    void RaisePageEvent(std::string_view Function, std::optional<std::string_view> Argument = std::nullopt);

    // "twk.events.<Function>();" or "twk.events.<Function>("<Argument>");" with
    // the argument escaped as JSON string content, so that a name chosen by
    // the page stays inside its script string.
    static std::string PageEventScript(std::string_view Function, std::optional<std::string_view> Argument);

    // The JSON text true or false.
    static std::string_view JsonBool(bool Value);

    // Every function number the page may call, ascending, and whether the
    // call is given the message's "data" (exercised as a whole by the fuzzer).
    struct TFunctionInfo {
        std::int32_t Id;
        bool TakesData;
    };
    static std::vector<TFunctionInfo> Functions();

    // The argument readers of all handlers. Data is the "data" object of a
    // message parsed with BridgeJsonParseFlags (numbers held as their text).
    // An absent member and a member holding null give Default alike; an
    // object or array raises EBridgeMessageError, ending the call without a
    // reply.
    //
    // Text: a string gives its value, a number its text as written in the
    // message, true and false the words "true" and "false".
    static std::string ReadStringArg(const TJsonValue& Data, std::string_view Name, std::string_view Default);
    // Boolean: true and false give their value. A string or a number (the two
    // read alike, as text) gives true for "true", false for "false", and for a
    // whole number in the function-number form (decimal, "$" or "0x"
    // hexadecimal) whether it is non-zero; any other text gives Default.
    static bool ReadBoolArg(const TJsonValue& Data, std::string_view Name, bool Default);

private:
    using TPlainHandler = void (TBrowserExternalModule::*)(const std::string& Uuid);
    using TDataHandler = void (TBrowserExternalModule::*)(const std::string& Uuid, const TJsonValue& Data);

    // The handler of a function: one without arguments, one given "data", or
    // none yet.
    struct TBridgeHandler {
        enum class TKind : std::uint8_t { None, Plain, WithData };

        constexpr TBridgeHandler(std::nullptr_t) {}
        constexpr TBridgeHandler(TPlainHandler Handler) : Kind(TKind::Plain), Plain(Handler) {}
        constexpr TBridgeHandler(TDataHandler Handler) : Kind(TKind::WithData), WithData(Handler) {}

        TKind Kind = TKind::None;
        TPlainHandler Plain = nullptr;
        TDataHandler WithData = nullptr;
    };

    struct TBridgeFunction {
        std::int32_t Id;
        std::string_view Method; // the page method after "twk.", e.g. "window.setTitle"
        bool RuntimeOnly;
        bool TakesData;
        TBridgeHandler Handler;
    };

    // Every function number the page may call, ascending.
    static const TBridgeFunction FunctionTable[];

    static const TBridgeFunction* FindFunction(std::int32_t Id);

    void DataModuleCreate();

    bool IsBrowserClick(const std::optional<std::string>& MessageAsString) const;
    void DispatchWebMessage(std::string_view MessageAsJson);
    bool RefuseOutsideRuntime(const TBridgeFunction& Function);
    void CallHandler(const TBridgeFunction& Function, const std::string& Uuid, const TJsonValue& Data);

    // Root calls and the app group (BrowserExternal_App.cpp).
    void Hello(const std::string& Uuid);
    void IsRuntime(const std::string& Uuid);
    void AppClose(const std::string& Uuid);
    void AppInFullscreen(const std::string& Uuid);

    const TZipReader* FExeZip = nullptr;
    bool FInFullscreen = false;
    const TMemIniFile* FProjectINI = nullptr;
    IBridgeHost* FHost = nullptr;
    TAppCloseRequestEvent FOnAppCloseRequest;
};

} // namespace Tarnwick::Shared
