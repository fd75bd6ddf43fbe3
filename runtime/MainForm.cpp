// The main window's logic: creation, the bridge's host, the close handshake.
#include "runtime/MainForm.h"

#include "platform/Application.h"
#include "runtime/ExeZipLoader.h"

namespace Tarnwick::Runtime {
namespace {

constexpr const char* PageScriptEntry = "twk-webviewjs";
constexpr const char* CloseQueryScript = "twk.events.onCloseQuery();";

} // namespace

TMainForm::TMainForm(const TStartupState& startup) : FStartup(startup), FWindow(Platform::CreateFormWindow())
{
    FormCreate();
}

TMainForm::~TMainForm()
{
    FormClose();
}

void TMainForm::FormCreate()
{
    const Shared::TAppSettings& settings = FStartup.Settings;
    FBrowserExternalModule = std::make_unique<Shared::TBrowserExternalModule>();
    FBrowserExternalModule->SetExeZip(&FStartup.ExeZip);

    FBrowserForm = std::make_unique<Shared::TBrowserForm>(FStartup.EngineOptions);
    FWindow->SetContent(FBrowserForm->Widget());
    Shared::TBrowserForm& view = *FBrowserForm;
    view.ExeZip = &FStartup.ExeZip;
    view.IsRuntime = true;
    view.AppDirName = FStartup.AppDirName;
    view.HandleRequests = true;
    view.RuntimeAppID = FStartup.AppID;
    view.WithExternal = true;
    view.AllowDebug = settings.AllowDebug;
    view.AllowZoom = settings.AllowZoom;
    view.AllowContextMenu = settings.AllowContextMenu;

    view.MessageCaption = FStartup.AppName;
    // Every web message of the page reaches the bridge through the view,
    // which owns the web view's message event and is the bridge's host.
    view.OnBridgeMessage = [this](Shared::TWebMessageReceivedEventArgs& args) {
        FBrowserExternalModule->EdgeBrowserWebMessageReceived(args.WebMessageAsJson, args.WebMessageAsString);
    };
    view.EdgeBrowser().OnDocumentTitleChanged = [this](Shared::TEdgeBrowser& sender, const std::string& title) {
        EdgeBrowserDocumentTitleChanged(sender, title);
    };

    FBrowserExternalModule->SetHost(FBrowserForm.get());
    FBrowserExternalModule->Services().Set<Platform::IKeyStore>(FKeyStore.get());
    FBrowserExternalModule->Services().Set(FFileDialogs.get());
    FBrowserExternalModule->Services().Set<Platform::IShell>(FShell.get());
    FBrowserExternalModule->Services().Set<Platform::INotifications>(FNotifications.get());
    FNotifications->SetOnClick(
        [this](const std::string& name) { FBrowserExternalModule->RaisePageEvent("onNotificationClick", name); });
    SetUpMenus();
    FBrowserExternalModule->SetSettings(&FStartup.Settings);
    FBrowserExternalModule->SetAppFolder(view.AppDirPath());
    FBrowserExternalModule->SetOnAppCloseRequest(
        [this](Shared::TBrowserExternalModule& sender) { ExternalModuleAppCloseRequest(sender); });

    Shared::TMemoryStream pageScript;
    FStartup.ExeZip.ExtractToStream(PageScriptEntry, pageScript);
    view.WebviewJavascript.assign(reinterpret_cast<const char*>(pageScript.Data()), pageScript.Size());

    Platform::TApplication::SetTitle(FStartup.AppName);
    if (SetUpMainWindow(*FWindow, settings, FStartup.AppName))
        FBrowserExternalModule->SetInFullscreen(true);
    view.StartPageURL = StartPage();

    FWindow->OnCloseQuery = [this] { return FormCloseQuery(); };
    FWindow->OnClose = [this] {
        FormClose();
        Platform::TApplication::Terminate();
    };
}

// The menus raise their page events through the bridge; the tray icon takes
// the app's title as it stands now.
void TMainForm::SetUpMenus()
{
    FTrayIcon = Platform::CreateTrayIcon(FStartup.AppName);
    Shared::TBrowserExternalModule& module = *FBrowserExternalModule;
    module.Services().Set<Platform::IMainMenu>(FMainMenu.get());
    module.Services().Set<Platform::ITrayIcon>(FTrayIcon.get());
    module.SetTrayIconVisible([tray = FTrayIcon.get()] { return tray->Visible(); });
    FMainMenu->SetOnItemClick(
        [&module](std::int32_t id) { module.RaisePageEvent("onMainMenuItemClick", std::to_string(id)); });
    FTrayIcon->SetOnItemClick(
        [&module](std::int32_t id) { module.RaisePageEvent("onTrayMenuItemClick", std::to_string(id)); });
    FTrayIcon->SetOnIconClick([&module] { module.RaisePageEvent("onTrayIconClick"); });
}

std::string TMainForm::StartPage() const
{
    if (FStartup.IsNewWindowLaunch())
        return FStartup.Arguments[1];
    return "file:///" + FStartup.AppIndexHtml;
}

void TMainForm::Show()
{
    FWindow->Show();
}

bool TMainForm::FormCloseQuery()
{
    const bool hasBridge = FBrowserForm && FBrowserForm->EdgeBrowser().DocumentHasBridge();
    return FCloseHandshake.CloseQuery(hasBridge, [this] { FBrowserForm->EdgeBrowser().ExecuteScript(CloseQueryScript); });
}

void TMainForm::FormClose()
{
    // The tray icon goes with the bridge that raised its events.
    if (FTrayIcon)
        FTrayIcon->Hide();
    FBrowserExternalModule.reset();
    FBrowserForm.reset();
}

void TMainForm::EdgeBrowserDocumentTitleChanged(Shared::TEdgeBrowser&, const std::string& ADocumentTitle)
{
    // An untitled page (the engine's error page too) keeps the app's name.
    if (FStartup.Settings.DynamicAppTitle)
        FWindow->SetCaption(ADocumentTitle.empty() ? FStartup.AppName : ADocumentTitle);
}

void TMainForm::ExternalModuleAppCloseRequest(Shared::TBrowserExternalModule&)
{
    FCloseHandshake.Allow();
    // Closed from the main loop: this runs inside the web view's own message
    // callback, which must not see the web view freed under it.
    Platform::IFormWindow* window = FWindow.get();
    Platform::TApplication::Queue([window] { window->Close(); });
}

} // namespace Tarnwick::Runtime
