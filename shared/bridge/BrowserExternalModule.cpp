#include "shared/bridge/BrowserExternalModule.h"

#include "shared/IniFile.h"
#include "shared/StrUtils.h"

#include <algorithm>
#include <iterator>

namespace Tarnwick::Shared {

namespace {

// What the browser view posts on every click while no archive is attached.
constexpr std::string_view BrowserClickedMessage = "twk-webbrowser-clicked";

// The runtime-only message of files.extractFile names the call app.extractFile.
constexpr std::int32_t ExtractFileId = 30004;
constexpr std::string_view ExtractFileMessageMethod = "app.extractFile";

std::string RuntimeOnlyMessage(std::string_view Method)
{
    return "Calls to twk." + std::string(Method) + "() works only at runtime.";
}

// Text as the content of a JSON string: the literal without its quotes.
std::string JsonStringContent(std::string_view Text)
{
    const std::string Literal = TStrUtils::StringToJsonString(Text);
    return Literal.substr(1, Literal.size() - 2);
}

bool StartsWithHexPrefix(std::string_view Text)
{
    return Text.size() >= 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
}

// The bridge's whole-number rule: optional leading blanks, an optional sign,
// then decimal digits, or hexadecimal digits after "$" or "0x"; the value
// must fit a signed 32-bit integer (hexadecimal: a 32-bit pattern).
std::optional<std::int32_t> BridgeStrToInt(std::string_view Text)
{
    Text.remove_prefix(std::min(Text.find_first_not_of(' '), Text.size()));
    std::string Number(Text);
    const std::size_t SignLength = !Number.empty() && (Number[0] == '-' || Number[0] == '+') ? 1 : 0;
    if (StartsWithHexPrefix(std::string_view(Number).substr(SignLength)))
        Number.replace(SignLength, 2, "$");
    std::int32_t Value = 0;
    if (!TryStrToInt32(Number, Value))
        return std::nullopt;
    return Value;
}

// The member Name of the object Data, or nullptr. The first of repeated
// members counts.
const TJsonValue* FindMember(const TJsonValue& Data, std::string_view Name)
{
    if (!Data.IsObject())
        throw EBridgeMessageError("The call's data is not an object");
    const auto Found = std::find_if(Data.MemberBegin(), Data.MemberEnd(), [Name](const auto& Member) {
        return std::string_view(Member.name.GetString(), Member.name.GetStringLength()) == Name;
    });
    return Found == Data.MemberEnd() ? nullptr : &Found->value;
}

// The text of the member Name, or nothing when it is absent or null. Parsed
// messages hold numbers as strings, so a number gives its text as written.
std::optional<std::string> ReadArgText(const TJsonValue& Data, std::string_view Name)
{
    const TJsonValue* Value = FindMember(Data, Name);
    if (Value == nullptr || Value->IsNull())
        return std::nullopt;
    if (Value->IsString())
        return std::string(Value->GetString(), Value->GetStringLength());
    if (Value->IsBool())
        return std::string(TBrowserExternalModule::JsonBool(Value->GetBool()));
    throw EBridgeMessageError("The member " + std::string(Name) + " holds no text");
}

std::string ReadRequiredText(const TJsonValue& Message, std::string_view Name)
{
    std::optional<std::string> Text = ReadArgText(Message, Name);
    if (!Text)
        throw EBridgeMessageError("The message has no " + std::string(Name));
    return std::move(*Text);
}

const TJsonValue& ReadDataObject(const TJsonValue& Message)
{
    const TJsonValue* Data = FindMember(Message, "data");
    if (Data == nullptr || !Data->IsObject())
        throw EBridgeMessageError("The message's data is not an object");
    return *Data;
}

TJsonDocument ParseMessage(std::string_view MessageAsJson)
{
    TJsonDocument Message;
    if (!ParseBridgeJson(MessageAsJson, Message) || !Message.IsObject())
        throw EBridgeMessageError("The message is no JSON object within the bridge's bounds");
    return Message;
}

template <typename TTable> constexpr bool IdsAscending(const TTable& Table)
{
    return std::adjacent_find(std::begin(Table), std::end(Table), [](const auto& Left, const auto& Right) {
               return Left.Id >= Right.Id;
           }) == std::end(Table);
}

// A handler is given "data" exactly for the calls with arguments.
template <typename TTable> constexpr bool HandlersMatchArguments(const TTable& Table)
{
    return std::all_of(std::begin(Table), std::end(Table), [](const auto& Function) {
        using TKind = decltype(Function.Handler.Kind);
        const TKind Expected = Function.TakesData ? TKind::WithData : TKind::Plain;
        return Function.Handler.Kind == TKind::None || Function.Handler.Kind == Expected;
    });
}

} // namespace

// Entries whose handler is nullptr belong to groups that arrive with their
// own files; until then they are ignored like unknown numbers, except that
// the runtime-only test already applies to them.
constexpr TBrowserExternalModule::TBridgeFunction TBrowserExternalModule::FunctionTable[] = {
    // Id, page method, runtime-only, takes data, handler
    {10001, "hello", false, false, &TBrowserExternalModule::Hello},
    {10002, "isRuntime", false, false, &TBrowserExternalModule::IsRuntime},
    {11001, "system.logoff", true, false, nullptr},
    {11002, "system.reboot", true, false, nullptr},
    {11003, "system.shutdown", true, false, nullptr},
    {11004, "system.macAddresses", false, false, nullptr},
    {11005, "system.notification", false, true, nullptr},
    {12001, "mainMenu.setItems", true, true, nullptr},
    {12002, "mainMenu.updateItem", true, true, nullptr},
    {13001, "registry.writeValue", false, true, nullptr},
    {13002, "registry.readValue", false, true, nullptr},
    {13003, "registry.valueExist", false, true, nullptr},
    {13004, "registry.deleteValue", false, true, nullptr},
    {13005, "registry.keyExist", false, true, nullptr},
    {13006, "registry.deleteKey", false, true, nullptr},
    {14001, "trayMenu.showIcon", true, false, nullptr},
    {14002, "trayMenu.hideIcon", true, false, nullptr},
    {14003, "trayMenu.setItems", true, true, nullptr},
    {14004, "trayMenu.updateItem", true, true, nullptr},
    {20001, "dialogs.openFile", false, true, nullptr},
    {20002, "dialogs.saveFile", false, true, nullptr},
    {20003, "dialogs.selFolder", false, true, nullptr},
    {30001, "files.fileExists", false, true, nullptr},
    {30002, "files.deleteFile", false, true, nullptr},
    {30003, "files.writeTextFile", false, true, nullptr},
    {30004, "files.extractFile", true, true, nullptr},
    {40001, "folders.dirExists", false, true, nullptr},
    {40002, "folders.createDir", false, true, nullptr},
    {40003, "folders.deleteDir", false, true, nullptr},
    {40004, "folders.listFiles", false, true, nullptr},
    {40005, "folders.getTempDir", false, false, nullptr},
    {40006, "folders.getUserDocumentsDir", false, false, nullptr},
    {40007, "folders.getUserDesktopDir", false, false, nullptr},
    {40008, "folders.getAppExecutableDir", false, false, nullptr},
    {40009, "folders.getAppDataDir", false, false, nullptr},
    {50001, "app.close", false, false, &TBrowserExternalModule::AppClose},
    {50002, "app.inFullscreen", false, false, &TBrowserExternalModule::AppInFullscreen},
    {50003, "app.enterFullscreen", true, false, nullptr},
    {50004, "app.exitFullscreen", true, false, nullptr},
    {50005, "app.getArgs", true, false, nullptr},
    {50006, "app.navigate", false, true, nullptr},
    {60001, "window.getStyle", false, false, nullptr},
    {60002, "window.setStyle", true, true, nullptr},
    {60003, "window.getState", true, false, nullptr},
    {60004, "window.setState", true, true, nullptr},
    {60005, "window.getTitle", false, false, nullptr},
    {60006, "window.setTitle", true, true, nullptr},
    {60007, "window.getZoom", false, false, nullptr},
    {60008, "window.setZoom", false, true, nullptr},
    {60009, "window.getSize", true, false, nullptr},
    {60010, "window.setSize", true, true, nullptr},
    {60011, "window.getBorder", true, false, nullptr},
    {60012, "window.setBorder", true, true, nullptr},
    {70001, "shell.execute", false, true, nullptr},
    {70002, "shell.explore", false, true, nullptr},
    {70003, "shell.command", false, true, nullptr},
    {70004, "shell.windows", false, false, nullptr},
    {80001, "themes.getTheme", true, false, nullptr},
    {80002, "themes.getThemes", true, false, nullptr},
    {80003, "themes.setTheme", true, true, nullptr},
    {90001, "base64.decodeToFile", false, true, nullptr},
};

TBrowserExternalModule::TBrowserExternalModule()
{
    DataModuleCreate();
}

void TBrowserExternalModule::DataModuleCreate()
{
    FExeZip = nullptr;
    FInFullscreen = false;
    FProjectINI = nullptr;
    FHost = nullptr;
    FOnAppCloseRequest = nullptr;
}

const TBrowserExternalModule::TBridgeFunction* TBrowserExternalModule::FindFunction(std::int32_t Id)
{
    static_assert(IdsAscending(FunctionTable), "function numbers must be unique and ascending");
    static_assert(HandlersMatchArguments(FunctionTable), "a handler is given data exactly for calls with arguments");
    const auto Found = std::find_if(std::begin(FunctionTable), std::end(FunctionTable),
                                    [Id](const TBridgeFunction& Function) { return Function.Id == Id; });
    return Found == std::end(FunctionTable) ? nullptr : Found;
}

std::vector<TBrowserExternalModule::TFunctionInfo> TBrowserExternalModule::Functions()
{
    std::vector<TFunctionInfo> Infos;
    for (const TBridgeFunction& Function : FunctionTable)
        Infos.push_back({Function.Id, Function.TakesData});
    return Infos;
}

void TBrowserExternalModule::EdgeBrowserWebMessageReceived(std::string_view MessageAsJson,
                                                           const std::optional<std::string>& MessageAsString) noexcept
{
    // Nothing of the module may be touched once a handler has returned:
    // app.close can end with the main window freeing this module.
    try {
        if (IsBrowserClick(MessageAsString)) {
            if (FHost != nullptr)
                FHost->FocusBrowserHost();
            return;
        }
        DispatchWebMessage(MessageAsJson);
    } catch (...) {
        // A message that cannot be used, or a handler that fails without
        // answering: the call gets no reply and the bridge serves on.
    }
}

bool TBrowserExternalModule::IsBrowserClick(const std::optional<std::string>& MessageAsString) const
{
    return FExeZip == nullptr && MessageAsString.has_value() && *MessageAsString == BrowserClickedMessage;
}

void TBrowserExternalModule::DispatchWebMessage(std::string_view MessageAsJson)
{
    const TJsonDocument Message = ParseMessage(MessageAsJson);
    const std::string IdText = ReadRequiredText(Message, "id");
    const std::string Uuid = ReadRequiredText(Message, "uuid");
    const TJsonValue& Data = ReadDataObject(Message);

    const std::optional<std::int32_t> Id = BridgeStrToInt(IdText);
    if (!Id)
        return;
    const TBridgeFunction* Function = FindFunction(*Id);
    if (Function == nullptr || RefuseOutsideRuntime(*Function))
        return;
    CallHandler(*Function, Uuid, Data);
}

// Runtime-only calls without an archive show the runtime-only message and
// end without a reply, before any argument is read.
bool TBrowserExternalModule::RefuseOutsideRuntime(const TBridgeFunction& Function)
{
    if (!Function.RuntimeOnly || FExeZip != nullptr)
        return false;
    const std::string_view Method = Function.Id == ExtractFileId ? ExtractFileMessageMethod : Function.Method;
    if (FHost != nullptr)
        FHost->ShowRuntimeOnlyMessage(RuntimeOnlyMessage(Method));
    return true;
}

void TBrowserExternalModule::CallHandler(const TBridgeFunction& Function, const std::string& Uuid,
                                         const TJsonValue& Data)
{
    switch (Function.Handler.Kind) {
    case TBridgeHandler::TKind::Plain:
        (this->*Function.Handler.Plain)(Uuid);
        return;
    case TBridgeHandler::TKind::WithData:
        (this->*Function.Handler.WithData)(Uuid, Data);
        return;
    case TBridgeHandler::TKind::None:
        return;
    }
}

void TBrowserExternalModule::PostReply(std::string_view Uuid, bool Success, std::string_view Result)
{
    std::string Reply = "{\"uuid\": \"" + JsonStringContent(Uuid) + "\", \"success\": ";
    Reply += JsonBool(Success);
    Reply += ", \"result\": ";
    Reply += Result;
    Reply += '}';
    if (FHost != nullptr)
        FHost->PostWebMessageAsJson(Reply);
}

void TBrowserExternalModule::PostSuccess(std::string_view Uuid, std::string_view Result)
{
    PostReply(Uuid, true, Result);
}

void TBrowserExternalModule::PostFailure(std::string_view Uuid, std::string_view Result)
{
    PostReply(Uuid, false, Result);
}

void TBrowserExternalModule::RaisePageEvent(std::string_view Function, std::optional<std::string_view> Argument)
{
    if (FHost != nullptr)
        FHost->ExecuteScript(PageEventScript(Function, Argument));
}

std::string TBrowserExternalModule::PageEventScript(std::string_view Function, std::optional<std::string_view> Argument)
{
    const std::string ArgumentText = Argument ? TStrUtils::StringToJsonString(*Argument) : std::string();
    return "twk.events." + std::string(Function) + "(" + ArgumentText + ");";
}

std::string_view TBrowserExternalModule::JsonBool(bool Value)
{
    return Value ? "true" : "false";
}

std::string TBrowserExternalModule::ReadStringArg(const TJsonValue& Data, std::string_view Name,
                                                  std::string_view Default)
{
    std::optional<std::string> Text = ReadArgText(Data, Name);
    return Text ? std::move(*Text) : std::string(Default);
}

bool TBrowserExternalModule::ReadBoolArg(const TJsonValue& Data, std::string_view Name, bool Default)
{
    const std::optional<std::string> Text = ReadArgText(Data, Name);
    if (!Text)
        return Default;
    if (*Text == JsonBool(true) || *Text == JsonBool(false))
        return *Text == JsonBool(true);
    const std::optional<std::int32_t> Number = BridgeStrToInt(*Text);
    return Number ? *Number != 0 : Default;
}

} // namespace Tarnwick::Shared
