// Bridge handlers of the system namespace (system.*).

#include "shared/bridge/BridgeHandlers.h"

#include "platform/Notifications.h"
#include "platform/Shell.h"
#include "shared/system/SysUtils.h"
#include "shared/text/StrUtils.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick::Shared::Bridge {

namespace {

// true once the system has accepted the request, else its message.
void AnswerExitWindows(TBridgeCall& Call, Platform::IShell& Shell, Platform::TExitWindowsKind Kind)
{
    AnswerWhenEnded(Call, [&](TOperationEnded Ended) { Shell.ExitWindows(Kind, std::move(Ended)); });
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

// The network adapters with a non-zero hardware address as a JSON array of
// "E,..", "W,.." or "U,.." texts, without blanks; "[]" when there are none.
// The entries hold only letters, digits, commas and colons, so quoting them
// is all the escaping they need.
void SystemMacAddresses(TBridgeCall& Call)
{
    std::vector<std::string> Entries;
    TSysUtils::GetMacAddresses(Entries);
    std::string Result = "[";
    for (const std::string& Entry : Entries)
        Result += (Result.size() > 1 ? ",\"" : "\"") + Entry + "\"";
    Call.PostSuccess(Result + "]");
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
