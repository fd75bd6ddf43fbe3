// Bridge handlers of the shell namespace (shell.*).

#include "shared/bridge/BridgeHandlers.h"

#include "platform/Shell.h"
#include "shared/text/StrUtils.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace Tarnwick::Shared::Bridge {

namespace {

// The failure reply of a required member that is empty.
bool RefuseEmpty(TBridgeCall& Call, const std::string& Value, std::string_view Message)
{
    if (!Value.empty())
        return false;
    Call.PostFailure(TStrUtils::StringToJsonString(Message));
    return true;
}

// Runs an operation of the shell: true, or the system's message as a failure.
template <typename TOperation> void AnswerShellOperation(TBridgeCall& Call, TOperation&& Operation)
{
    try {
        Operation();
    } catch (const std::runtime_error& Error) {
        Call.PostFailure(TStrUtils::StringToJsonString(Error.what()));
        return;
    }
    Call.PostSuccess(JsonBool(true));
}

} // namespace

void ShellExecute(TBridgeCall& Call, Platform::IShell& Shell)
{
    const std::string FilePath = Call.ReadPathArg("filePath", "");
    const std::string Arguments = Call.ReadPathArg("arguments", "");
    if (RefuseEmpty(Call, FilePath, "Missing filePath"))
        return;
    AnswerShellOperation(Call, [&] { Shell.Execute(FilePath, Arguments); });
}

void ShellExplore(TBridgeCall& Call, Platform::IShell& Shell)
{
    const std::string FilePath = Call.ReadPathArg("filePath", "");
    if (RefuseEmpty(Call, FilePath, "Missing filePath"))
        return;
    AnswerWhenEnded(Call, [&](TOperationEnded Ended) { Shell.Explore(FilePath, std::move(Ended)); });
}

// The command runs beside the user interface; its output is the reply when
// it ends, whatever it holds, and a command that cannot start answers "". A
// command that prints too much is ended and its call fails, saying so. The
// command and its folder are refused with a NUL, which would cut them short.
void ShellCommand(TBridgeCall& Call, Platform::IShell& Shell)
{
    const std::string Command = Call.ReadPathArg("command", "");
    if (RefuseEmpty(Call, Command, "Missing command"))
        return;
    const std::string WorkingDir = Call.ReadPathArg("workingDir", "");
    const bool ShowWindow = Call.ReadStringArg("showWindow", "false") == "true";
    auto Reply = std::make_shared<TBridgeDeferredReply>(Call.Defer());
    Shell.Command(Command, WorkingDir, ShowWindow, [Reply = std::move(Reply)](std::string Output, std::string Failure) {
        if (!Failure.empty())
            Reply->PostFailure(TStrUtils::StringToJsonString(Failure));
        else
            Reply->PostSuccess(TStrUtils::StringToJsonString(Output));
    });
}

void ShellWindows(TBridgeCall& Call, Platform::IShell& Shell)
{
    Call.PostSuccess(JsonStringArray(Shell.WindowCaptions()));
}

} // namespace Tarnwick::Shared::Bridge
