// The app's main window: its logic, on the toolkit's top-level window
// (platform/Window.h) with the web view filling it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/FileDialogs.h"
#include "platform/FolderWatch.h"
#include "platform/KeyStore.h"
#include "platform/Menus.h"
#include "platform/Notifications.h"
#include "platform/Shell.h"
#include "platform/WebView.h"
#include "platform/Window.h"
#include "runtime/MainFormWindow.h"
#include "shared/bridge/BrowserExternalModule.h"
#include "shared/payload/AppFiles.h"

namespace Tarnwick::Runtime {

struct TStartupState;

// The app's one main window: it wires the web view that fills it to the
// bridge module and to the app's files, follows the window settings of the configuration, and
// closes only when the page agrees.
class TMainForm {
public:
    explicit TMainForm(const TStartupState& startup);
    ~TMainForm();
    void Show();

    Platform::IFormWindow& Window() const { return *FWindow; }
    Platform::IWebView* WebView() const { return FWebView.get(); }
    Shared::TBrowserExternalModule* BrowserExternalModule() const { return FBrowserExternalModule.get(); }
    // True once the window closed because the configuration of an app run
    // unpacked changed: the app is to start again.
    bool RestartRequested() const { return FRestartRequested; }

private:
    void FormCreate();
    void SetUpWebView();
    bool NewWindowRequested(const Platform::TNewWindowRequest& request) const;
    void AskWhereToSave(const Platform::TDownloadRequest& request, Platform::TDownloadDecision decide);
    void SaveAppFile(const std::string& uri, const std::string& path) const;
    std::optional<Shared::TAppResource> FindAppFile(const std::string& uri) const;
    void RunWindowScript(const std::string& script);
    bool FormCloseQuery();
    bool PageStopped();
    bool AskToEndUnresponsiveApp();
    void FormClose();
    void DocumentTitleChanged(const std::string& title);
    void ExternalModuleAppCloseRequest(Shared::TBrowserExternalModule& Sender);
    void SetUpMenus();
    void CloseWithoutQuery();
    void WatchProjectFolder();
    void ProjectFolderChanged(const std::vector<std::string>& paths);
    std::string StartPage() const;
    std::vector<std::string> ProcessArgs() const;

    const TStartupState& FStartup;
    std::unique_ptr<Platform::IFormWindow> FWindow;
    TCloseHandshake FCloseHandshake;
    TPageLiveness FPageLiveness;
    bool FAskingToEnd = false;
    // The user's key store of the registry calls; opened at its first use.
    std::unique_ptr<Platform::IKeyStore> FKeyStore = Platform::OpenUserKeyStore();
    // Outlives the bridge module, whose dialog calls use it.
    std::unique_ptr<Platform::IFileDialogs> FFileDialogs = Platform::CreateFileDialogs();
    // The desktop services of the shell, system and notification calls.
    std::unique_ptr<Platform::IShell> FShell = Platform::CreateSystemShell();
    std::unique_ptr<Platform::INotifications> FNotifications = Platform::CreateDesktopNotifications();
    // The menu bar and the tray icon the page fills through the bridge.
    std::unique_ptr<Platform::IMainMenu> FMainMenu = Platform::CreateMainMenu(*FWindow);
    std::unique_ptr<Platform::ITrayIcon> FTrayIcon;
    // The app folder: the executable's, or the project folder of an app run
    // unpacked (with a trailing "/").
    std::string FAppDirPath;
    std::unique_ptr<Platform::IWebView> FWebView;
    std::unique_ptr<Shared::TBrowserExternalModule> FBrowserExternalModule;
    // The window and web view as the bridge's window calls use them.
    std::unique_ptr<TMainFormBridgeWindow> FBridgeWindow;
    // The project folder of an app run unpacked, watched for changes.
    std::unique_ptr<Platform::IFolderWatch> FProjectWatch;
    bool FRestartRequested = false;
};

} // namespace Tarnwick::Runtime
