// Bridge handlers of the two root calls: hello and isRuntime.

#include "shared/bridge/BridgeHandlers.h"

#include "shared/text/StrUtils.h"

#include "BuildConfig.h"

namespace Tarnwick::Shared::Bridge {

// The runtime's version as a JSON string.
void Hello(TBridgeCall& Call)
{
    Call.PostSuccess(TStrUtils::StringToJsonString(TWK_VERSION));
}

// Whether a payload archive is attached.
void IsRuntime(TBridgeCall& Call, TBridgeApp& App)
{
    Call.PostSuccess(JsonBool(App.AppFiles != nullptr));
}

} // namespace Tarnwick::Shared::Bridge
