// The main window's logic: creation, the bridge's host, the close handshake.
#include "runtime/MainForm.h"

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Resources.h"
#include "runtime/AppView.h"
#include "runtime/LocalizedMessages.h"
#include "runtime/StartupLoader.h"
#include "runtime/WindowSizes.h"
#include "shared/exe/ExeUtils.h"
#include "shared/payload/AppFiles.h"
#include "shared/payload/ProjectRun.h"
#include "shared/system/FileIo.h"
#include "shared/system/InstanceLaunch.h"
#include "shared/system/PageFiles.h"
#include "shared/system/SysUtils.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

TWK_DECLARE_RESOURCE(TWK_EXTERNAL_JAVASCRIPT)

namespace Tarnwick::Runtime {
namespace {

constexpr const char* PageScriptEntry = "twk-webviewjs";
constexpr const char* CloseQueryScript = "twk.events.onCloseQuery();";

// The page script of the bridge, stored as UTF-8 with a byte-order mark.
std::string_view ExternalJavascript()
{
    std::string_view script = TWK_RESOURCE_VIEW(TWK_EXTERNAL_JAVASCRIPT);
    if (script.substr(0, 3) == "\xEF\xBB\xBF")
        script.remove_prefix(3);
    return script;
}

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
    FAppDirPath = FStartup.RunsUnpacked() ? Shared::Utf8FromPath(FStartup.ProjectFiles->Folder()) + "/"
                                          : Shared::TExeUtils::GetOwnExePath().parent_path().string() + "/";
    FBrowserExternalModule = std::make_unique<Shared::TBrowserExternalModule>();
    FBrowserExternalModule->SetAppFiles(&FStartup.AppFiles());
    SetUpWebView();

    FBrowserExternalModule->Attach(*FWebView);
    FBrowserExternalModule->SetOnRuntimeOnlyMessage([caption = FStartup.AppName](const std::string& text) {
        Platform::ShowMessageDialog(text, Platform::TMsgDlgType::mtCustom, {Platform::TMsgDlgBtn::mbOK}, {}, caption);
    });
    FBridgeWindow = std::make_unique<TMainFormBridgeWindow>(*FWindow, *FWebView, ProcessArgs());
    FBrowserExternalModule->Services().Set<Shared::IBridgeWindow>(FBridgeWindow.get());
    FBrowserExternalModule->Services().Set<Platform::IKeyStore>(FKeyStore.get());
    FBrowserExternalModule->Services().Set(FFileDialogs.get());
    FBrowserExternalModule->Services().Set<Platform::IShell>(FShell.get());
    FBrowserExternalModule->Services().Set<Platform::INotifications>(FNotifications.get());
    FNotifications->SetOnClick(
        [this](const std::string& name) { FBrowserExternalModule->RaisePageEvent("onNotificationClick", name); });
    SetUpMenus();
    FBrowserExternalModule->SetSettings(&FStartup.Settings);
    FBrowserExternalModule->SetAppFolder(FAppDirPath);
    FBrowserExternalModule->SetOnAppCloseRequest(
        [this](Shared::TBrowserExternalModule& sender) { ExternalModuleAppCloseRequest(sender); });

    Platform::TApplication::SetTitle(FStartup.AppName);
    if (SetUpMainWindow(*FWindow, settings, FStartup.AppName))
        FBrowserExternalModule->SetInFullscreen(true);
    FWebView->Navigate(StartPage());

    WatchProjectFolder();
    FWindow->OnCloseQuery = [this] { return FormCloseQuery(); };
    FWindow->OnClose = [this] {
        FormClose();
        Platform::TApplication::Terminate();
    };
}

// The web view fills the window; its settings and document script apply
// once the engine's view exists. It serves the app's files and hands new
// windows to the runtime's policy.
void TMainForm::SetUpWebView()
{
    const Shared::TAppSettings& settings = FStartup.Settings;
    FWebView = Platform::CreateWebView(FStartup.EngineOptions);
    FWindow->SetContent(FWebView->Widget());
    Platform::IWebView& view = *FWebView;
    view.SetZoomControlEnabled(settings.AllowZoom);
    view.SetInspectorEnabled(settings.AllowDebug);
    view.SetContextMenuEnabled(settings.AllowContextMenu);

    Shared::TMemoryStream pageScript;
    FStartup.AppFiles().ExtractToStream(PageScriptEntry, pageScript);
    view.AddDocumentScript(BuildDocumentScript(
        ExternalJavascript(),
        std::string_view(reinterpret_cast<const char*>(pageScript.Data()), pageScript.Size())));

    view.OnTitleChanged = [this](const std::string& title) { DocumentTitleChanged(title); };
    view.OnAppFileRequest = [this](const std::string& uri) -> std::optional<Platform::TAppFileResponse> {
        auto resource = FindAppFile(uri);
        if (!resource)
            return std::nullopt;
        return Platform::TAppFileResponse{std::move(resource->Content), 200, "OK",
                                          Shared::ResponseContentType(resource->MimeType)};
    };
    view.OnNewWindow = [this](const Platform::TNewWindowRequest& request) { return NewWindowRequested(request); };
    view.SetScriptDialogTitle(FStartup.AppName);
    view.OnDownloadStarting = [this](const Platform::TDownloadRequest& request, Platform::TDownloadDecision decide) {
        AskWhereToSave(request, std::move(decide));
    };
}

// A download is saved only where the user chooses, starting in the user's
// downloads folder. While another save dialog is open (the page's, or that
// of another download) it is cancelled.
void TMainForm::AskWhereToSave(const Platform::TDownloadRequest& request, Platform::TDownloadDecision decide)
{
    const Platform::TFileDialogOptions options =
        DownloadDialogOptions(request, Shared::TSysUtils::GetUserDownloadsDirPath());
    Platform::TFileDialogClosed saved = decide;
    if (request.AppFile) {
        saved = [this, uri = request.Uri](std::optional<std::string> path) {
            if (path)
                SaveAppFile(uri, *path);
        };
    }
    if (!FFileDialogs->SaveFile(options, std::move(saved)))
        decide(std::nullopt);
}

// An app file the user saves: written whole, then given its name, so that
// a failed save leaves nothing under it. It is read a piece at a time, so
// that a large file never sits in memory whole. A failure is shown.
void TMainForm::SaveAppFile(const std::string& uri, const std::string& path) const
{
    constexpr std::size_t PieceSize = 1024 * 1024;
    std::string error;
    try {
        const std::optional<Shared::TAppResource> resource = FindAppFile(uri);
        if (!resource) {
            error = uri + " was not found";
        } else {
            Shared::TByteSource& source = *resource->Content;
            std::vector<std::uint8_t> piece(std::clamp<std::uint64_t>(source.Size(), 1, PieceSize));
            const Shared::TFileContent content = [&]() -> std::span<const std::uint8_t> {
                return {piece.data(), source.Read(piece.data(), piece.size())};
            };
            if (Shared::WriteFileWhole(Shared::PathFromUtf8(path), content, Shared::TExistingFile::Replace, error))
                return;
        }
    } catch (const std::exception& e) {
        error = e.what();
    }
    Platform::ShowMessageDialog("Cannot save " + path + ": " + error, Platform::TMsgDlgType::mtError,
                                {Platform::TMsgDlgBtn::mbOK}, {}, FStartup.AppName);
}

std::optional<Shared::TAppResource> TMainForm::FindAppFile(const std::string& uri) const
{
    return Shared::FindAppResource(uri, FStartup.AppDirName, &FStartup.AppFiles(), FAppDirPath);
}

// App files open in a new instance of the app, web addresses in the user's
// default browser; true when the engine is to open nothing itself.
bool TMainForm::NewWindowRequested(const Platform::TNewWindowRequest& request) const
{
    const TNewWindowAction action = NewWindowAction(request);
    if (action == TNewWindowAction::NewInstance)
        Shared::LaunchNewWindow(FStartup.AppID, request.Uri);
    else if (action == TNewWindowAction::DefaultBrowser)
        Shared::TSysUtils::ShellExec(request.Uri, "");
    return action != TNewWindowAction::LeaveToEngine;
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

std::vector<std::string> TMainForm::ProcessArgs() const
{
    std::vector<std::string> args{FStartup.ExeUtils ? FStartup.ExeUtils->ExePath().string()
                                                    : Shared::TExeUtils::GetOwnExePath().string()};
    args.insert(args.end(), FStartup.Arguments.begin(), FStartup.Arguments.end());
    return args;
}

void TMainForm::Show()
{
    FWindow->Show();
}

// A page whose script has stopped cannot take part in the handshake: once
// it leaves our probe unanswered, a close request asks the user instead.
bool TMainForm::FormCloseQuery()
{
    const bool hasBridge = FWebView && FWebView->DocumentHasBridge();
    if (hasBridge && !FCloseHandshake.Allowed() && PageStopped())
        return AskToEndUnresponsiveApp();
    return FCloseHandshake.CloseQuery(hasBridge, [this] { RunWindowScript(CloseQueryScript); });
}

// A script of the window's own; whatever comes back shows the page's
// process answers.
void TMainForm::RunWindowScript(const std::string& script)
{
    FWebView->RunScript(script, [this](bool, const std::string&) { FPageLiveness.ScriptFinished(); });
}

// Probes the page at a close request; true once a probe has gone unanswered
// too long.
bool TMainForm::PageStopped()
{
    return FPageLiveness.Unresponsive(TPageLiveness::TClock::now(),
                                      [this] { RunWindowScript(std::string(TPageLiveness::ProbeScript)); });
}

// Yes ends the app; waiting gives the page another chance, judged afresh
// from the next close request on.
bool TMainForm::AskToEndUnresponsiveApp()
{
    // Close requests that come while the question is shown wait for its answer.
    if (FAskingToEnd)
        return false;
    FAskingToEnd = true;
    const TUnresponsivePageTexts texts = GetUnresponsivePageTexts();
    const int answer =
        Platform::ShowMessageDialog(std::string(texts.Question), Platform::TMsgDlgType::mtConfirmation,
                                    {Platform::TMsgDlgBtn::mbYes, Platform::TMsgDlgBtn::mbNo},
                                    {std::string(texts.EndButton), std::string(texts.WaitButton)}, FWindow->Caption());
    FAskingToEnd = false;
    FPageLiveness.Forget();
    return answer == Platform::mrYes;
}

void TMainForm::FormClose()
{
    // The tray icon goes with the bridge that raised its events.
    if (FTrayIcon)
        FTrayIcon->Hide();
    FProjectWatch.reset();
    FBrowserExternalModule.reset();
    FBridgeWindow.reset();
    FWebView.reset();
}

void TMainForm::DocumentTitleChanged(const std::string& title)
{
    // An untitled page (the engine's error page too) keeps the app's name.
    if (FStartup.Settings.DynamicAppTitle)
        FWindow->SetCaption(title.empty() ? FStartup.AppName : title);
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
        FWebView->Reload();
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

// ---- The main window as the bridge's window calls see it: it drives the web
// view, so it lives here rather than with the portable window logic. ----

TMainFormBridgeWindow::TMainFormBridgeWindow(Platform::IFormWindow& window, Platform::IWebView& view,
                                             std::vector<std::string> args)
    : FWindow(window), FView(view), FArgs(std::move(args))
{
}

// Border none and maximized, as at start-up.
void TMainFormBridgeWindow::EnterFullscreen()
{
    FWindow.SetBorderStyle(Platform::TBorderStyle::bsNone);
    FWindow.SetWindowState(Platform::TWindowState::wsMaximized);
}

void TMainFormBridgeWindow::ExitFullscreen(Shared::TBridgeWindowBorder Border)
{
    FWindow.SetWindowState(Platform::TWindowState::wsNormal);
    SetBorder(Border);
}

// The bridge's states and borders are numbered as the platform's.
Shared::TBridgeWindowState TMainFormBridgeWindow::State() const
{
    switch (FWindow.WindowState()) {
    case Platform::TWindowState::wsMinimized:
        return Shared::TBridgeWindowState::Minimized;
    case Platform::TWindowState::wsMaximized:
        return Shared::TBridgeWindowState::Maximized;
    case Platform::TWindowState::wsNormal:
        break;
    }
    return Shared::TBridgeWindowState::Normal;
}

void TMainFormBridgeWindow::SetState(Shared::TBridgeWindowState Value)
{
    constexpr Platform::TWindowState States[] = {Platform::TWindowState::wsNormal, Platform::TWindowState::wsMinimized,
                                                 Platform::TWindowState::wsMaximized};
    FWindow.SetWindowState(States[static_cast<int>(Value)]);
}

Shared::TBridgeWindowRect TMainFormBridgeWindow::Bounds() const
{
    const Platform::TRect bounds = FWindow.Bounds();
    return {bounds.Top, bounds.Left, bounds.Width, bounds.Height};
}

// Whatever numbers the page sends, the window stays within the work area,
// as the sizes of twk.ini do: a window larger than the screen costs the
// engine memory in proportion and can end the app.
void TMainFormBridgeWindow::SetBounds(const Shared::TBridgeWindowRect& Value)
{
    FWindow.SetBounds(FitWindowBounds({Value.Left, Value.Top, Value.Width, Value.Height}, FWindow.WorkArea()));
}

Shared::TBridgeWindowBorder TMainFormBridgeWindow::Border() const
{
    return static_cast<Shared::TBridgeWindowBorder>(FWindow.BorderStyle());
}

void TMainFormBridgeWindow::SetBorder(Shared::TBridgeWindowBorder Value)
{
    FWindow.SetBorderStyle(static_cast<Platform::TBorderStyle>(Value));
}

} // namespace Tarnwick::Runtime
