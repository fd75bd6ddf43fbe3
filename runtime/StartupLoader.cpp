// The start-up loader: payload, configuration, per-user folders, engine options, password gate.
#include "runtime/StartupLoader.h"
#include "shared/text/TextHelpers.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/EngineLoader.h"
#include "runtime/EngineInstaller.h"
#include "runtime/RequirePasswordForm.h"
#include "runtime/StartupMessages.h"
#include "shared/payload/ArchiveKey.h"
#include "shared/payload/ProjectRun.h"
#include "shared/settings/AppRules.h"
#include "shared/system/InstanceLaunch.h"
#include "shared/system/PageFiles.h"
#include "shared/system/StylesUtils.h"
#include "shared/system/SysUtils.h"

namespace Tarnwick::Runtime {
namespace {

namespace fs = std::filesystem;
using Shared::TStylesUtils;
using Shared::TSysUtils;

constexpr const char* ConfigEntry = "twk.ini";
constexpr std::string_view PlainTheme = Shared::WindowsThemeName;

// A runtime without a payload runs the project folder `twk-pack run` names;
// a packed app never looks at the variable.
bool OpenProjectFolder(TStartupState& s)
{
    const char* folder = std::getenv(Shared::ProjectDirVariable);
    if (folder == nullptr || *folder == '\0')
        return false;
    s.ProjectFiles = std::make_unique<Shared::TFolderFiles>(fs::u8path(folder));
    return true;
}

// Steps 1 to 4: the payload, opened with the archive key.
void OpenPayload(TStartupState& s)
{
    s.ExeUtils = std::make_unique<Shared::TExeUtils>();
    if (!s.ExeUtils->ExeHasAttachedStub()) {
        if (OpenProjectFolder(s))
            return;
        ShowStartupError(5);
        EndProcess();
    }
    s.PayloadArchive.SetPassword(Shared::GetArchiveKey());
    // The payload is viewed in place: start-up reads only the pages of the
    // central directory and of the entries it uses.
    s.Payload = s.ExeUtils->MapPayload();
    // Pages of large stored entries (media) read once are given back as
    // they are passed, so that playing a large video keeps memory flat.
    s.PayloadArchive.SetPageRelease(
        [view = s.Payload.get()](const std::uint8_t* first, std::size_t size) { view->ReleasePages(first, size); });
    s.PayloadArchive.Open(s.Payload->Data(), s.Payload->Size(), s.Payload);
}

// Steps 5 and 6: the configuration and the keys every app must have.
void LoadConfiguration(TStartupState& s)
{
    Shared::TMemoryStream config;
    s.AppFiles().ExtractToStream(ConfigEntry, config);
    if (auto problem = Shared::ConfigTextProblem(config.Data(), config.Size()))
        throw std::runtime_error(*problem); // shown in an error box before the end
    s.ProjectINI.LoadFromBytes(config.Data(), config.Size());
    s.Settings = Shared::TAppSettings::Read(s.ProjectINI);
    s.AppID = s.Settings.ID;
    s.AppName = s.Settings.Name;
    s.AppDirName = s.Settings.DirName;
    s.AppIndexHtml = s.Settings.IndexHtml;
    if (Shared::RequiredKeysProblem(s.AppID, s.AppName, s.AppDirName))
        EndProcess();
    // The engine could not start its processes with these arguments.
    if (auto problem = Shared::WebviewArgumentsProblem(s.Settings.WebviewArguments))
        throw std::runtime_error("twk.ini: " + *problem); // shown in an error box before the end
}

// Step 7: any theme but the plain look is applied, with the error report on.
void ApplyTheme(const TStartupState& s)
{
    const std::string& theme = s.Settings.Theme;
    if (theme != PlainTheme)
        TStylesUtils::TrySetStyle(theme, true);
}

// Creates `folder` and its missing parents, noting each folder it made.
bool CreateFolders(fs::path folder, std::vector<std::string>& created, std::string& error)
{
    if (folder.filename().empty())
        folder = folder.parent_path();
    std::vector<fs::path> missing;
    std::error_code status;
    for (fs::path p = folder; !fs::exists(fs::symlink_status(p, status)) && p.has_relative_path(); p = p.parent_path())
        missing.push_back(p);
    for (auto p = missing.rbegin(); p != missing.rend(); ++p) {
        std::error_code failure;
        if (!fs::create_directory(*p, failure) && failure) {
            error = "The folder " + p->string() + " cannot be created: " + failure.message() + ".";
            return false;
        }
        created.push_back(p->string());
    }
    if (!fs::is_directory(folder, status)) {
        error = "The folder " + folder.string() + " cannot be used: it is not a folder.";
        return false;
    }
    return true;
}

// Step 8: the per-user folders and the engine loader. A folder or file that
// cannot be made is reported, naming it, and ends the start.
void PrepareUserFolders(TStartupState& s)
{
    s.LocalDataDirPath = TSysUtils::GetLocalAppDataDirPath() + s.AppID + Shared::PagePathDelimiter;
    s.WebViewDataDirPath = s.LocalDataDirPath + Platform::EngineDataFolderName();
    s.EngineLoaderPath = s.WebViewDataDirPath + Platform::EngineLoaderFileName();
    std::string error;
    bool ready = CreateFolders(s.LocalDataDirPath, s.CreatedPaths, error) &&
                 CreateFolders(fs::path(s.EngineLoaderPath).parent_path(), s.CreatedPaths, error);
    std::error_code status;
    if (ready && !fs::exists(s.EngineLoaderPath, status)) {
        ready = Platform::WriteEngineLoader(s.EngineLoaderPath, s.PayloadArchive, error);
        if (ready)
            s.CreatedPaths.push_back(s.EngineLoaderPath);
        else
            error = "The app's data cannot be written to " + s.LocalDataDirPath + ": " + error + ".";
    }
    if (!ready) {
        ShowStartupErrorText(error);
        EndProcess();
    }
}

// Step 9: what the web engine starts with, handed to the web view as one
// value; the environment carries it too, for the processes the app starts.
void PrepareEngineEnvironment(TStartupState& s)
{
    const std::string& arguments = s.Settings.WebviewArguments;
    s.EngineOptions.UserDataFolder = s.WebViewDataDirPath;
    s.EngineOptions.AdditionalArguments = Shared::Text::IsBlank(arguments) ? DefaultWebviewArguments : arguments;
    s.EngineOptions.ExtensionFolder = fs::path(s.EngineLoaderPath).parent_path().string();
    s.EngineOptions.LoaderPath = s.EngineLoaderPath;
    TSysUtils::SetEnvVariable("WEBVIEW2_USER_DATA_FOLDER", s.EngineOptions.UserDataFolder);
    TSysUtils::SetEnvVariable("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", s.EngineOptions.AdditionalArguments);
    TSysUtils::UnsetEnvVariable("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
    TSysUtils::UnsetEnvVariable("WEBVIEW2_RELEASE_CHANNEL_PREFERENCE");
}

// An internal launch counts only when a running instance of the app proves
// that it started this process; any other is a plain start.
void RecognizeInternalLaunch(TStartupState& s)
{
    const bool claimed = !s.Arguments.empty() && s.Arguments[0] == s.AppID;
    s.InternalLaunch = Shared::TakeNewWindowProof(s.AppID) && claimed;
}

// Step 11: the password gate, skipped by internal launches.
void RequirePassword(const TStartupState& s)
{
    if (s.IsInternalLaunch())
        return;
    const std::string& password = s.Settings.Password;
    if (password.empty())
        return;
    TRequirePasswordForm form(Platform::CreatePasswordDialog());
    form.SetCaption(s.AppName);
    form.SetPassword(password);
    if (form.ShowModal() != Platform::mrOk)
        EndProcess();
}

} // namespace

const char* const DefaultWebviewArguments =
    "--disable-logging --disable-web-security --disable-features=RendererCodeIntegrity "
    "--enable-features=msSpeechRecognition --autoplay-policy=no-user-gesture-required";

TStartupState& Startup()
{
    static TStartupState state;
    return state;
}

void TStartupState::Release()
{
    PayloadArchive.Close();
    ProjectFiles.reset();
    Payload.reset();
    ProjectINI.Clear();
    ExeUtils.reset();
    AppID.clear();
    AppName.clear();
    AppDirName.clear();
    AppIndexHtml.clear();
}

void RemoveCreatedPaths(const TStartupState& s)
{
    for (auto path = s.CreatedPaths.rbegin(); path != s.CreatedPaths.rend(); ++path) {
        std::error_code ignored;
        fs::remove(*path, ignored); // a folder holding anything else stays
    }
}

void EndProcess()
{
    Shared::RemoveNewWindowKey();
    const bool restart = Startup().RestartRequested;
    Startup().Release();
    std::exit(restart ? Shared::ProjectRestartExitCode : 0);
}

void RunStartupLoader(int argc, char** argv)
{
    TStartupState& s = Startup();
    s.Arguments.assign(argv + 1, argv + argc);
    OpenPayload(s);
    LoadConfiguration(s);
    RecognizeInternalLaunch(s);
    ApplyTheme(s);
    PrepareUserFolders(s);
    PrepareEngineEnvironment(s);
    if (!TSysUtils::CheckEngineIsInstalled(s.EngineLoaderPath))
        RunEngineInstallerFlow(s);
    RequirePassword(s);
}

} // namespace Tarnwick::Runtime
