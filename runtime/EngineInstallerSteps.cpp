// The installer flow's steps, without a toolkit.
#include "runtime/EngineInstaller.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/Dialogs.h"
#include "shared/payload/MemoryStream.h"
#include "shared/system/FileIo.h"

namespace Tarnwick::Runtime {
namespace {

namespace fs = std::filesystem;

// The messages of the flow, by index of the start-up messages.
constexpr int NoInstallerMessage = 6;
// Indexes 7 to 9 are lmInstallWebRuntimeQuestion, lmInstallationDeclined and
// lmWebRuntimeStillMissing of LocalizedMessages.h; 6 above is lmWebRuntimeMissing.
constexpr int InstallQuestion = 7;
constexpr int DeclinedMessage = 8;
constexpr int FailedMessage = 9;

// The installer from the payload, unless an earlier attempt left one.
void WriteInstaller(TStartupState& s, const std::string& path)
{
    std::error_code ignored;
    // symlink_status does not follow links, so even a dangling link at the path counts as present,
    // and such a path is not added to CreatedPaths.
    if (fs::exists(fs::symlink_status(path, ignored)))
        return;
    // Recorded before anything is written, so the path stays listed even when the open or the
    // extraction fails.
    s.CreatedPaths.push_back(path);
    Shared::TMemoryStream installer;
    s.PayloadArchive.ExtractToStream(InstallerEntry, installer);
    Shared::TFilePtr file(Shared::OpenFile(path, "wb"));
    // A file that did not open, or an empty entry, writes nothing; an opened file is then left
    // empty.
    if (file && installer.Size() != 0)
        std::fwrite(installer.Data(), 1, installer.Size(), file.get());
    // Closed here so that the bytes are flushed before the mode changes.
    file.reset();
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, ignored);
}

} // namespace

const char* const InstallerEntry = "WebView2Installer.exe";
const char* const InstallerParameters = "/silent /install";

TInstallerOutcome RunEngineInstallerSteps(TStartupState& s, IInstallerFlowHost& host)
{
    if (!s.Settings.EdgeInstaller) {
        host.ShowError(NoInstallerMessage);
        return TInstallerOutcome::NoInstaller;
    }
    // Only mrCancel declines; any other answer goes on to the install.
    if (host.AskConfirmation(InstallQuestion) == Platform::mrCancel) {
        host.RemoveCreatedPaths();
        host.ShowError(DeclinedMessage);
        return TInstallerOutcome::Declined;
    }
    const std::string installerPath = s.LocalDataDirPath + InstallerEntry;
    WriteInstaller(s, installerPath);

    host.ShowSplash(s.Settings);
    host.RunInstallerAndWait(installerPath, InstallerParameters);
    // Only when the engine is found is the installer file deleted and the app restarted; otherwise
    // the splash is hidden before the cleanup and the error box.
    if (host.EngineInstalled()) {
        std::error_code ignored;
        fs::remove(installerPath, ignored);
        host.Restart();
        return TInstallerOutcome::Restarted;
    }
    host.HideSplash();
    host.RemoveCreatedPaths();
    host.ShowError(FailedMessage);
    return TInstallerOutcome::Failed;
}

} // namespace Tarnwick::Runtime
