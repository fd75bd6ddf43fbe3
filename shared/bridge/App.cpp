// Bridge handlers of the app namespace (app.*).

#include "shared/bridge/BridgeHandlers.h"

#include "shared/settings/AppSettings.h"
#include "shared/text/StrUtils.h"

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

// Border none and maximized; a second call while in full screen does nothing.
void AppEnterFullscreen(TBridgeCall& Call, TBridgeApp& App, IBridgeWindow& Window)
{
    Call.NoReply();
    if (App.InFullscreen)
        return;
    App.InFullscreen = true;
    Window.EnterFullscreen();
}

// State normal and the border of twk.ini, not what the window had before.
void AppExitFullscreen(TBridgeCall& Call, TBridgeApp& App, IBridgeWindow& Window)
{
    Call.NoReply();
    if (!App.InFullscreen)
        return;
    App.InFullscreen = false;
    const std::int32_t WindowBorder = App.Settings != nullptr ? App.Settings->WindowBorder : 2;
    Window.ExitFullscreen(BridgeBorderOf(WindowBorder));
}

void AppGetArgs(TBridgeCall& Call, IBridgeWindow& Window)
{
    Call.PostSuccess(JsonStringArray(Window.Args()));
}

// Hands the URL to the web view as it is; the reply does not wait for the
// navigation.
void AppNavigate(TBridgeCall& Call, IBridgeWindow& Window)
{
    const std::string Url = Call.ReadStringArg("url", "");
    if (Url.empty()) {
        Call.PostFailure(TStrUtils::StringToJsonString("Missing url"));
        return;
    }
    Window.Navigate(Url);
    Call.PostSuccess(JsonBool(true));
}

} // namespace Tarnwick::Shared::Bridge
