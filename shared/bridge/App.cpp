// Bridge handlers of the app namespace (app.*).

#include "shared/bridge/BridgeHandlers.h"

namespace Tarnwick::Shared::Bridge {

// Asks the main window to close; no reply. The request may free the module
// and App with it, so it runs from a copy and nothing is used afterwards.
void AppClose(TBridgeCall& Call, TBridgeApp& App)
{
    Call.NoReply();
    if (!App.RequestClose)
        return;
    const std::function<void()> RequestClose = App.RequestClose;
    RequestClose();
}

void AppInFullscreen(TBridgeCall& Call, TBridgeApp& App)
{
    Call.PostSuccess(JsonBool(App.InFullscreen));
}

} // namespace Tarnwick::Shared::Bridge
