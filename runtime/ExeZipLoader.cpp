#include "runtime/ExeZipLoader.h"
#include "shared/TextHelpers.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/Dialogs.h"
#include "runtime/EdgeInstaller.h"
#include "runtime/EngineLoader.h"
#include "runtime/RequirePasswordForm.h"
#include "runtime/StartupMessages.h"
#include "shared/ArchiveKey.h"
#include "shared/EdgeEx.h"
#include "shared/StylesUtils.h"
#include "shared/SysUtils.h"

namespace Tarnwick::Runtime {
namespace {

namespace fs = std::filesystem;
using Shared::TStylesUtils;
using Shared::TSysUtils;

constexpr const char* Section = "App";
constexpr const char* ConfigEntry = "twk.ini";
constexpr const char* PlainTheme = "Windows";
constexpr const char* WebViewFolder = "Linux64/";

void SetEnvironment(const char* name, const std::string& value)
{
    setenv(name, value.c_str(), 1);
}

// Steps 1 to 4: the payload, opened with the archive key.
void OpenPayload(TStartupState& s)
{
    s.ExeUtils = std::make_unique<Shared::TExeUtils>();
    if (!s.ExeUtils->ExeHasAttachedStub()) {
        ShowStartupError(5);
        EndProcess();
    }
    s.ExeZip.SetPassword(Shared::GetArchiveKey());
    // The payload is viewed in place: start-up reads only the pages of the
    // central directory and of the entries it uses.
    s.Payload = s.ExeUtils->MapPayload();
    s.ExeZip.Open(s.Payload->Data(), s.Payload->Size(), s.Payload);
}

// Steps 5 and 6: the configuration and the keys every app must have.
void LoadConfiguration(TStartupState& s)
{
    Shared::TMemoryStream config;
    s.ExeZip.ExtractToStream(ConfigEntry, config);
    if (auto problem = Shared::ConfigTextProblem(config.Data(), config.Size()))
        throw std::runtime_error(*problem); // shown in an error box before the end
    s.ProjectINI.LoadFromBytes(config.Data(), config.Size());
    s.AppID = s.ProjectINI.ReadString(Section, "ID", "");
    s.AppName = s.ProjectINI.ReadString(Section, "Name", "");
    s.AppDirName = s.ProjectINI.ReadString(Section, "DirName", "");
    s.AppIndexHtml = s.ProjectINI.ReadString(Section, "IndexHtml", "index.html");
    if (Shared::RequiredKeysProblem(s.AppID, s.AppName, s.AppDirName))
        EndProcess();
}

// Step 7: any theme but the plain look is applied, with the error report on.
void ApplyTheme(const TStartupState& s)
{
    const std::string theme = s.ProjectINI.ReadString(Section, "Theme", PlainTheme);
    if (theme != PlainTheme)
        TStylesUtils::TrySetStyle(theme, true);
}

// Step 8: the per-user folders and the engine loader.
void PrepareUserFolders(TStartupState& s)
{
    s.LocalDataDirPath = TSysUtils::GetLocalAppDataDirPath() + s.AppID + "/";
    s.WebViewDataDirPath = s.LocalDataDirPath + WebViewFolder;
    s.WebView2LoaderPath = s.WebViewDataDirPath + EngineLoaderFileName();
    Shared::WebView2LoaderPath = s.WebView2LoaderPath;
    std::error_code ignored;
    fs::create_directories(fs::path(s.WebView2LoaderPath).parent_path(), ignored);
    if (!fs::exists(s.WebView2LoaderPath, ignored))
        WriteEngineLoader(s.WebView2LoaderPath, s.ExeZip);
}

// Step 9: what the web engine reads from the environment.
void PrepareEngineEnvironment(const TStartupState& s)
{
    const std::string arguments = s.ProjectINI.ReadString(Section, "WebviewArguments", "");
    SetEnvironment("WEBVIEW2_USER_DATA_FOLDER", s.WebViewDataDirPath);
    SetEnvironment("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
                   Shared::Text::IsBlank(arguments) ? DefaultWebviewArguments : arguments);
    unsetenv("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
    unsetenv("WEBVIEW2_RELEASE_CHANNEL_PREFERENCE");
}

// Step 11: the password gate, skipped by internal launches.
void RequirePassword(const TStartupState& s)
{
    if (s.IsInternalLaunch())
        return;
    const std::string password = s.ProjectINI.ReadString(Section, "Password", "");
    if (password.empty())
        return;
    TRequirePasswordForm form;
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
    ExeZip.Close();
    Payload.reset();
    ProjectINI.Clear();
    ExeUtils.reset();
    AppID.clear();
    AppName.clear();
    AppDirName.clear();
    AppIndexHtml.clear();
}

void EndProcess()
{
    Startup().Release();
    std::exit(0);
}

void RunStartupLoader(int argc, char** argv)
{
    TStartupState& s = Startup();
    s.Arguments.assign(argv + 1, argv + argc);
    OpenPayload(s);
    LoadConfiguration(s);
    ApplyTheme(s);
    PrepareUserFolders(s);
    PrepareEngineEnvironment(s);
    if (!TSysUtils::CheckEdgeIsInstalled(s.WebView2LoaderPath))
        RunEdgeInstallerFlow(s);
    RequirePassword(s);
}

} // namespace Tarnwick::Runtime
