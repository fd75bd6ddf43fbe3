#pragma once

#include <memory>

#include "platform/Notifications.h"
#include "platform/Shell.h"
#include "platform/gtk/Form.h"
#include "shared/bridge/BrowserExternalModule.h"
#include "shared/BrowserForm.h"

namespace Tarnwick::Runtime {

struct TStartupState;

// The app's one main window: it owns the bridge module and the browser view
// that fills it, follows the window settings of the configuration, and
// closes only when the page agrees.
class TMainForm : public Platform::TForm, private Shared::IBridgeHost {
public:
    explicit TMainForm(const TStartupState& startup);
    ~TMainForm() override;
    void Show();

    Shared::TBrowserForm* BrowserForm() const { return FBrowserForm.get(); }
    Shared::TBrowserExternalModule* BrowserExternalModule() const { return FBrowserExternalModule.get(); }

private:
    void FormCreate();
    bool FormCloseQuery();
    void FormClose();
    void EdgeBrowserDocumentTitleChanged(Shared::TEdgeBrowser& Sender, const std::string& ADocumentTitle);
    void ExternalModuleAppCloseRequest(Shared::TBrowserExternalModule& Sender);
    void ApplyGeometry();
    void ApplyStyle();
    std::string StartPage() const;

    // What the bridge needs of the window and the web view.
    void PostWebMessageAsJson(const std::string& json) override;
    void ExecuteScript(const std::string& script) override;
    void ShowRuntimeOnlyMessage(const std::string& text) override;
    void FocusBrowserHost() override;

    const TStartupState& FStartup;
    bool FCanClose = false;
    // The desktop services of the shell, system and notification calls.
    std::unique_ptr<Platform::IShell> FShell = Platform::CreateSystemShell();
    std::unique_ptr<Platform::INotifications> FNotifications = Platform::CreateDesktopNotifications();
    std::unique_ptr<Shared::TBrowserForm> FBrowserForm;
    std::unique_ptr<Shared::TBrowserExternalModule> FBrowserExternalModule;
};

} // namespace Tarnwick::Runtime
