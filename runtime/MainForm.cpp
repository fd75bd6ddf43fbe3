// The main window's logic: creation, the bridge's host, the close handshake.
#include "runtime/MainForm.h"

#include "platform/Application.h"
#include "runtime/ExeZipLoader.h"
#include "shared/PageFiles.h"
#include "shared/ProjectRun.h"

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
    FBrowserExternalModule->SetExeZip(&FStartup.AppFiles());

    FBrowserForm = std::make_unique<Shared::TBrowserForm>(FStartup.EngineOptions);
    FWindow->SetContent(FBrowserForm->Widget());
    Shared::TBrowserForm& view = *FBrowserForm;
    view.ExeZip = &FStartup.AppFiles();
    if (FStartup.RunsUnpacked())
        view.SetAppDirPath(Shared::Utf8FromPath(FStartup.ProjectFiles->Folder()) + "/");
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
    FBrowserExternalModule->SetSettings(&FStartup.Settings);
    FBrowserExternalModule->SetAppFolder(view.AppDirPath());
    FBrowserExternalModule->SetOnAppCloseRequest(
        [this](Shared::TBrowserExternalModule& sender) { ExternalModuleAppCloseRequest(sender); });

    Shared::TMemoryStream pageScript;
    FStartup.AppFiles().ExtractToStream(PageScriptEntry, pageScript);
    view.WebviewJavascript.assign(reinterpret_cast<const char*>(pageScript.Data()), pageScript.Size());

    Platform::TApplication::SetTitle(FStartup.AppName);
    if (SetUpMainWindow(*FWindow, settings, FStartup.AppName))
        FBrowserExternalModule->SetInFullscreen(true);
    view.StartPageURL = StartPage();

    WatchProjectFolder();
    FWindow->OnCloseQuery = [this] { return FormCloseQuery(); };
    FWindow->OnClose = [this] {
        FormClose();
        Platform::TApplication::Terminate();
    };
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
    FProjectWatch.reset();
    FBrowserExternalModule.reset();
    FBrowserForm.reset();
}

void TMainForm::EdgeBrowserDocumentTitleChanged(Shared::TEdgeBrowser&, const std::string& ADocumentTitle)
{
    // An untitled page (the engine's error page too) keeps the app's name.
    if (FStartup.Settings.DynamicAppTitle)
        FWindow->SetCaption(ADocumentTitle.empty() ? FStartup.AppName : ADocumentTitle);
}

// An app run unpacked follows its project folder: a page file that changes
// reloads the page in the same window; twk.ini or the page script, read at
// start-up, start the app again.
void TMainForm::WatchProjectFolder()
{
    if (!FStartup.RunsUnpacked())
        return;
    FProjectWatch = Platform::WatchFolder(Shared::Utf8FromPath(FStartup.ProjectFiles->Folder()), {FStartup.AppDirName},
                                          [this](const std::vector<std::string>& paths) { ProjectFolderChanged(paths); });
}

void TMainForm::ProjectFolderChanged(const std::vector<std::string>& paths)
{
    switch (Shared::ProjectChangeOf(paths, FStartup.AppDirName)) {
    case Shared::TProjectChange::Reload:
        FBrowserForm->EdgeBrowser().Refresh();
        break;
    case Shared::TProjectChange::Restart:
        FRestartRequested = true;
        CloseWithoutQuery();
        break;
    case Shared::TProjectChange::None:
        break;
    }
}

void TMainForm::ExternalModuleAppCloseRequest(Shared::TBrowserExternalModule&)
{
    CloseWithoutQuery();
}

void TMainForm::CloseWithoutQuery()
{
    FCloseHandshake.Allow();
    // Closed from the main loop: this runs inside the web view's own message
    // callback, which must not see the web view freed under it.
    Platform::IFormWindow* window = FWindow.get();
    Platform::TApplication::Queue([window] { window->Close(); });
}

} // namespace Tarnwick::Runtime
