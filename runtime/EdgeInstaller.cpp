// The web runtime installer flow of start-up (portable).
#include "runtime/EdgeInstaller.h"

#include <filesystem>

#include "platform/Dialogs.h"
#include "platform/Application.h"
#include "runtime/EdgeInstallerForm.h"
#include "runtime/StartupMessages.h"
#include "shared/FileIo.h"
#include "shared/SysUtils.h"

namespace Tarnwick::Runtime {
namespace {

namespace fs = std::filesystem;
using Shared::TSysUtils;

// The installer's name serves twice: as the entry extracted from the payload and as the file name
// in the per-user folder.
constexpr const char* InstallerEntry = "WebView2Installer.exe";
constexpr const char* InstallerParameters = "/silent /install";

// The installer from the payload, unless an earlier attempt left one.
void WriteInstaller(TStartupState& s, const std::string& path)
{
    std::error_code ignored;
    // symlink_status also counts a link as present; if the check fails, the file is treated as
    // missing and is written again.
    if (fs::exists(fs::symlink_status(path, ignored)))
        return;
    // Only a file this call writes goes into CreatedPaths, so RemoveCreatedPaths never deletes an
    // installer left by an earlier attempt.
    s.CreatedPaths.push_back(path);
    Shared::TMemoryStream installer;
    s.ExeZip.ExtractToStream(InstallerEntry, installer);
    Shared::TFilePtr file(Shared::OpenFile(path, "wb"));
    // Nothing is written when the entry is empty or the file cannot be opened.
    if (file && installer.Size() != 0)
        std::fwrite(installer.Data(), 1, installer.Size(), file.get());
    // Closed here so the data is on disk before permissions are set and the installer is started.
    file.reset();
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, ignored);
}

} // namespace

void RunEdgeInstallerFlow(TStartupState& s)
{
    // Without an installer among the settings, message 6 is shown and the process ends.
    if (!s.Settings.EdgeInstaller) {
        ShowStartupError(6);
        EndProcess();
    }
    // A cancel comes before the installer is written, so only earlier start-up files are removed.
    if (AskStartupConfirmation(7) == Platform::mrCancel) {
        RemoveCreatedPaths(s);
        ShowStartupError(8);
        EndProcess();
    }
    const std::string installerPath = s.LocalDataDirPath + InstallerEntry;
    WriteInstaller(s, installerPath);

    TEdgeInstallerForm splash;
    splash.SetColor(s.Settings.InstallFormColor);
    splash.SetIndicatorColor(s.Settings.InstallIndicatorColor);
    splash.SetIndicatorType(s.Settings.InstallIndicatorType);
    splash.Show();
    // Lets the splash paint before the elevated run blocks this thread.
    Platform::TApplication::ProcessMessages();
    TSysUtils::ShellExecAsAdminAndWait(splash.Handle(), installerPath, InstallerParameters);

    // On success the installer file is deleted, a fresh instance starts and this process ends. On
    // failure the splash is hidden and the created paths, installer included, are removed before
    // message 9.
    if (TSysUtils::CheckEdgeIsInstalled(s.WebView2LoaderPath)) {
        std::error_code ignored;
        fs::remove(installerPath, ignored);
        TSysUtils::ShellExec(Shared::TExeUtils::GetOwnExePath().string(), "");
        EndProcess();
    }
    splash.Hide();
    RemoveCreatedPaths(s);
    ShowStartupError(9);
    EndProcess();
}

} // namespace Tarnwick::Runtime
