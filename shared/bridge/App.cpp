// Bridge handlers of the root calls (hello, isRuntime) and of the app group.

#include "shared/bridge/BrowserExternalModule.h"

#include "shared/StrUtils.h"

#include "BuildConfig.h"

namespace Tarnwick::Shared {

// The runtime's version as a JSON string.
void TBrowserExternalModule::Hello(const std::string& Uuid)
{
    PostSuccess(Uuid, TStrUtils::StringToJsonString(TWK_VERSION));
}

// Whether a payload archive is attached.
void TBrowserExternalModule::IsRuntime(const std::string& Uuid)
{
    PostSuccess(Uuid, JsonBool(FExeZip != nullptr));
}

// Asks the main window to close; no reply. The handler may free this module,
// so it runs from a copy and nothing of the module is used afterwards.
void TBrowserExternalModule::AppClose(const std::string& /*Uuid*/)
{
    if (!FOnAppCloseRequest)
        return;
    const TAppCloseRequestEvent Handler = FOnAppCloseRequest;
    Handler(*this);
}

void TBrowserExternalModule::AppInFullscreen(const std::string& Uuid)
{
    PostSuccess(Uuid, JsonBool(FInFullscreen));
}

} // namespace Tarnwick::Shared
