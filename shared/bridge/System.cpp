// Bridge handlers of the system namespace (system.*).

#include "shared/bridge/BridgeHandlers.h"

#include "platform/Notifications.h"
#include "platform/Shell.h"
#include "shared/StrUtils.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace Tarnwick::Shared::Bridge {

namespace {

// true once the system has accepted the request, else its message.
void AnswerExitWindows(TBridgeCall& Call, Platform::IShell& Shell, Platform::TExitWindowsKind Kind)
{
    try {
        Shell.ExitWindows(Kind);
    } catch (const std::runtime_error& Error) {
        Call.PostFailure(TStrUtils::StringToJsonString(Error.what()));
        return;
    }
    Call.PostSuccess(JsonBool(true));
}

} // namespace

void SystemLogoff(TBridgeCall& Call, Platform::IShell& Shell)
{
    AnswerExitWindows(Call, Shell, Platform::TExitWindowsKind::LogOff);
}

void SystemReboot(TBridgeCall& Call, Platform::IShell& Shell)
{
    AnswerExitWindows(Call, Shell, Platform::TExitWindowsKind::Reboot);
}

void SystemShutdown(TBridgeCall& Call, Platform::IShell& Shell)
{
    AnswerExitWindows(Call, Shell, Platform::TExitWindowsKind::ShutDown);
}

// Answers whether the notification was shown once the service has said so;
// false (a success) when the desktop has no notification service.
void SystemNotification(TBridgeCall& Call, Platform::INotifications& Notifications)
{
    const std::string Name = Call.ReadStringArg("name", "");
    const std::string Title = Call.ReadStringArg("title", "");
    const std::string Body = Call.ReadStringArg("body", "");
    auto Reply = std::make_shared<TBridgeDeferredReply>(Call.Defer());
    Notifications.Present(Name, Title, Body,
                          [Reply = std::move(Reply)](bool Shown) { Reply->PostSuccess(JsonBool(Shown)); });
}

} // namespace Tarnwick::Shared::Bridge
