// Bridge handlers of the system group that need no service of the runtime.

#include "shared/bridge/BridgeHandlers.h"

#include "shared/SysUtils.h"

#include <string>
#include <vector>

namespace Tarnwick::Shared::Bridge {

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

} // namespace Tarnwick::Shared::Bridge
