// The dispatcher of the script bridge: parses a web message of the page,
// applies the runtime-only rule and runs the call's handler.

#include "shared/bridge/BrowserExternalModule.h"

#include "shared/bridge/BridgeFunctions.h"
#include "shared/text/StrUtils.h"

#include <exception>

namespace Tarnwick::Shared {

namespace {

// The runtime-only message of files.extractFile names the call app.extractFile.
constexpr std::int32_t ExtractFileId = 30004;
constexpr std::string_view ExtractFileMessageMethod = "app.extractFile";

std::string RuntimeOnlyMessage(std::string_view Method)
{
    return "Calls to twk." + std::string(Method) + "() works only at runtime.";
}

std::string ReadRequiredText(const TJsonValue& Message, std::string_view Name)
{
    std::optional<std::string> Text = ReadTextArg(Message, Name);
    if (!Text)
        throw EBridgeMessageError("The message has no " + std::string(Name));
    return std::move(*Text);
}

// The message's data object, or nullptr when it has none (null included).
const TJsonValue* FindDataObject(const TJsonValue& Message)
{
    const auto Data = Message.FindMember("data");
    return Data != Message.MemberEnd() && Data->value.IsObject() ? &Data->value : nullptr;
}

// The failure text of a message of Method that the bridge did not parse
// because it is beyond its bounds.
std::string BoundsFailure(std::string_view Method, TBridgeJsonFault Fault, std::size_t Size)
{
    const std::string Message = "The message of " + std::string(Method);
    if (Fault == TBridgeJsonFault::TooDeep)
        return Message + " nests objects and arrays deeper than the bridge's limit of " +
               std::to_string(MaxBridgeNestingDepth) + " levels";
    return Message + " is " + std::to_string(Size) + " bytes long, more than the bridge's limit of " +
           std::to_string(MaxBridgeMessageSize) + " bytes (" + std::to_string(MaxBridgeMessageSize >> 20) + " MiB)";
}

// Data of the calls answered without their arguments.
const TJsonValue NoData;

} // namespace

void RunBridgeHandler(const TBridgeFunction& Function, TBridgeCall& Call, const TBridgeServices& Services) noexcept
{
    try {
        try {
            Function.Handler(Call, Services);
        } catch (const EBridgeMessageError& Error) {
            // An argument the bridge cannot use: the page learns which and why.
            if (Call.Answered())
                throw;
            Call.PostFailure(TStrUtils::StringToJsonString(Error.what()));
        }
        // Call and Function outlive the handler; the module may not.
        if (!Call.Answered())
            LogBridgeFailure(Function.Method, "ended without a reply");
    } catch (const std::exception& Error) {
        LogBridgeFailure(Function.Method, Error.what());
    } catch (...) {
        LogBridgeFailure(Function.Method, "unknown error");
    }
}

TBrowserExternalModule::TBrowserExternalModule()
{
    DataModuleCreate();
}

TBrowserExternalModule::~TBrowserExternalModule()
{
    // Replies still to come find no view, nor do the view's messages.
    if (FChannel->View != nullptr)
        FChannel->View->OnMessage = nullptr;
    FChannel->View = nullptr;
}

void TBrowserExternalModule::Attach(Platform::IWebView& View)
{
    FChannel->View = &View;
    View.OnMessage = [this](Platform::TWebMessage MessageAsJson) { WebMessageReceived(std::move(MessageAsJson)); };
}

void TBrowserExternalModule::DataModuleCreate()
{
    FApp = TBridgeApp();
    FChannel->View = nullptr;
    FServices = TBridgeServices();
    FServices.Set(&FApp);
    SetOnAppCloseRequest(nullptr);
}

void TBrowserExternalModule::SetOnAppCloseRequest(TAppCloseRequestEvent Value)
{
    FOnAppCloseRequest = std::move(Value);
    FApp.RequestClose = nullptr;
    if (FOnAppCloseRequest)
        FApp.RequestClose = [this, Handler = FOnAppCloseRequest] { Handler(*this); };
}

std::vector<TBrowserExternalModule::TFunctionInfo> TBrowserExternalModule::Functions()
{
    std::vector<TFunctionInfo> Infos;
    for (const TBridgeFunction& Function : BridgeFunctionTable())
        Infos.push_back({Function.Id, Function.TakesData()});
    return Infos;
}

void TBrowserExternalModule::WebMessageReceived(Platform::TWebMessage MessageAsJson) noexcept
{
    // Nothing of the module may be touched once a handler has returned:
    // app.close can end with the main window freeing this module.
    try {
        DispatchWebMessage(MessageAsJson);
    } catch (...) {
        // A message that cannot be used: no reply, and the bridge serves on.
    }
}

void TBrowserExternalModule::DispatchWebMessage(Platform::TWebMessage& MessageAsJson)
{
    // Read before the parse rewrites the text, for a message too deep to be
    // parsed whole; a call's message begins with them, so this is a glance.
    TBridgeMessageHead Head = ReadBridgeMessageHead(MessageAsJson);
    TJsonDocument Message;
    const TBridgeJsonFault Fault = ParseBridgeJsonInPlace(MessageAsJson.Data(), MessageAsJson.Size(), Message);
    if (Fault == TBridgeJsonFault::TooLarge || Fault == TBridgeJsonFault::TooDeep) {
        AnswerBeyondBounds(std::move(Head), Fault, MessageAsJson.Size());
        return;
    }
    if (Fault != TBridgeJsonFault::None || !Message.IsObject())
        throw EBridgeMessageError("The message is no JSON object");
    const std::string IdText = ReadRequiredText(Message, "id");
    std::string Uuid = ReadRequiredText(Message, "uuid");
    const TBridgeFunction* Function = ServedFunction(IdText);
    if (Function == nullptr)
        return;
    const TJsonValue* Data = FindDataObject(Message);
    TBridgeCall Call(Function->Method, Function->Members, std::move(Uuid), Data != nullptr ? *Data : NoData, FChannel);
    if (Data == nullptr)
        Call.PostFailure(TStrUtils::StringToJsonString("The call's data is not an object"));
    else
        RunBridgeHandler(*Function, Call, FServices);
}

// A message the bridge would not parse whole is answered with a failure
// saying why when its start names a call; else it gets no reply.
void TBrowserExternalModule::AnswerBeyondBounds(TBridgeMessageHead Head, TBridgeJsonFault Fault, std::size_t Size)
{
    if (!Head.Id || !Head.Uuid)
        return;
    const TBridgeFunction* Function = ServedFunction(*Head.Id);
    if (Function == nullptr)
        return;
    TBridgeCall Call(Function->Method, Function->Members, std::move(*Head.Uuid), NoData, FChannel);
    Call.PostFailure(TStrUtils::StringToJsonString(BoundsFailure(Function->Method, Fault, Size)));
}

// The function the id text names when it is served here: an unknown number,
// an entry without handler and a runtime-only call outside the runtime (after
// its message) give nullptr; the call then ends without a reply.
const TBridgeFunction* TBrowserExternalModule::ServedFunction(std::string_view IdText)
{
    const std::optional<std::int32_t> Id = BridgeStrToInt(IdText);
    if (!Id)
        return nullptr;
    const TBridgeFunction* Function = FindBridgeFunction(*Id);
    if (Function == nullptr || RefuseOutsideRuntime(*Function) || Function->Handler == nullptr)
        return nullptr;
    return Function;
}

// Runtime-only calls without an archive show the runtime-only message and
// end without a reply, before any argument is read.
bool TBrowserExternalModule::RefuseOutsideRuntime(const TBridgeFunction& Function)
{
    if (!Function.RuntimeOnly || FApp.AppFiles != nullptr)
        return false;
    const std::string_view Method = Function.Id == ExtractFileId ? ExtractFileMessageMethod : Function.Method;
    if (FOnRuntimeOnlyMessage)
        FOnRuntimeOnlyMessage(RuntimeOnlyMessage(Method));
    return true;
}

void TBrowserExternalModule::RaisePageEvent(std::string_view Function, std::optional<std::string_view> Argument)
{
    if (View() != nullptr)
        View()->RunPageScript(PageEventScript(Function, Argument));
}

std::string TBrowserExternalModule::PageEventScript(std::string_view Function, std::optional<std::string_view> Argument)
{
    const std::string ArgumentText = Argument ? TStrUtils::StringToJsonString(*Argument) : std::string();
    return "twk.events." + std::string(Function) + "(" + ArgumentText + ");";
}

} // namespace Tarnwick::Shared
