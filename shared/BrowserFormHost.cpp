// The browser view's web messages and its part as the script bridge's host;
// portable, over the web view control and the platform's message box.
#include "shared/BrowserForm.h"

#include "platform/Dialogs.h"

namespace Tarnwick::Shared {
namespace {

// What the click reporter of a view outside the runtime posts on every click.
constexpr const char* ClickedMessage = "twk-webbrowser-clicked";

} // namespace

void TBrowserForm::EdgeBrowserWebMessageReceived(TEdgeBrowser&, TWebMessageReceivedEventArgs& Args)
{
    if (!IsRuntime && Args.WebMessageAsString == ClickedMessage) {
        FocusBrowserHost();
        return;
    }
    if (OnBridgeMessage)
        OnBridgeMessage(Args);
}

void TBrowserForm::PostWebMessageAsJson(const std::string& json)
{
    FEdgeBrowser->PostWebMessageAsJson(json);
}

void TBrowserForm::ExecuteScript(const std::string& script)
{
    FEdgeBrowser->ExecutePageScript(script);
}

void TBrowserForm::ShowRuntimeOnlyMessage(const std::string& text)
{
    Platform::ShowMessageDialog(text, Platform::TMsgDlgType::mtCustom, {Platform::TMsgDlgBtn::mbOK}, {},
                                MessageCaption);
}

void TBrowserForm::FocusBrowserHost()
{
    FocusHost();
    FEdgeBrowser->SetFocus();
}

} // namespace Tarnwick::Shared
