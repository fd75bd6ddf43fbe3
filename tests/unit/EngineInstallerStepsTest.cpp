// The installer flow's steps against a host that records what it is asked
// and answers from the case (the real host shows message boxes, a splash
// and an elevated process, which need a display and an installer); the
// installer file is written to a real temporary folder from a real payload.
#include "runtime/EngineInstaller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "unit/TestSupport.h"

using namespace Tarnwick;
using namespace Tarnwick::Test;
using Runtime::TInstallerOutcome;
namespace fs = std::filesystem;

namespace {

// Stands in for the real host. Each call is appended to Calls as a short string in the order it is
// made, so a case can compare the whole sequence. Answer and InstalledAfterRun are what the
// confirmation and the later check return.
class TRecordingHost final : public Runtime::IInstallerFlowHost {
public:
    std::vector<std::string> Calls;
    int Answer = Platform::mrOk;
    bool InstalledAfterRun = false;
    bool InstallerPresentWhenRun = false;

    void ShowError(int messageIndex) override { Calls.push_back("Error " + std::to_string(messageIndex)); }
    int AskConfirmation(int messageIndex) override
    {
        Calls.push_back("Ask " + std::to_string(messageIndex));
        return Answer;
    }
    void ShowSplash(const Shared::TAppSettings&) override { Calls.push_back("ShowSplash"); }
    void HideSplash() override { Calls.push_back("HideSplash"); }
    void RunInstallerAndWait(const std::string& path, const std::string& parameters) override
    {
        Calls.push_back("Run " + fs::path(path).filename().string() + " " + parameters);
        // Reads the file at the moment of the run, so the flag proves the installer was extracted
        // with its payload content before it was started, not merely present afterwards.
        InstallerPresentWhenRun = ReadFileBytes(path) == ToBytes("installer bytes");
    }
    bool EngineInstalled() override { return InstalledAfterRun; }
    void RemoveCreatedPaths() override { Calls.push_back("RemoveCreated"); }
    void Restart() override { Calls.push_back("Restart"); }
};

// One row of the table: the host's answers and the starting folder, then the expected outcome, the
// call sequence, whether the installer file remains, and how many paths the run recorded as
// created.
struct TFlowCase {
    const char* What;
    bool PackedWithInstaller;
    int Answer;
    bool InstalledAfterRun;
    bool EarlierInstallerLeft;
    TInstallerOutcome Outcome;
    std::vector<std::string> Calls;
    bool InstallerLeftAfter;
    std::size_t Created; // entries added to CreatedPaths
};

TEST(EngineInstallerSteps, AskInstallThenRestartOrUndoWhatThisStartCreated)
{
    const int Ok = Platform::mrOk;
    const int Cancel = Platform::mrCancel;
    const std::string Run = "Run WebView2Installer.exe /silent /install";
    using enum TInstallerOutcome;
    // The installer is gone after a restart but still there after a failure, even though the
    // recording host's RemoveCreatedPaths deletes nothing. Created is 1 only when this run wrote
    // the file itself, and 0 when nothing was extracted or an earlier copy was reused.
    const std::vector<TFlowCase> Cases = {
        {"packed without installer", false, Ok, false, false, NoInstaller, {"Error 6"}, false, 0},
        {"user declines", true, Cancel, false, false, Declined, {"Ask 7", "RemoveCreated", "Error 8"}, false, 0},
        {"install works", true, Ok, true, false, Restarted, {"Ask 7", "ShowSplash", Run, "Restart"}, false, 1},
        {"install fails", true, Ok, false, false, Failed,
         {"Ask 7", "ShowSplash", Run, "HideSplash", "RemoveCreated", "Error 9"}, true, 1},
        {"earlier installer is reused, not counted as created", true, Ok, false, true, Failed,
         {"Ask 7", "ShowSplash", Run, "HideSplash", "RemoveCreated", "Error 9"}, true, 0},
    };
    const TBytes payload = MakeZip({{.Name = "WebView2Installer.exe", .Data = ToBytes("installer bytes")}});
    for (const TFlowCase& c : Cases) {
        TTempDir dir;
        const fs::path installer = dir / "WebView2Installer.exe";
        // Leaves a copy from an earlier start in place before the run; the last case expects it to
        // be reused rather than counted.
        if (c.EarlierInstallerLeft)
            WriteFileBytes(installer, ToBytes("installer bytes"));
        Runtime::TStartupState s;
        s.Settings.EdgeInstaller = c.PackedWithInstaller;
        s.LocalDataDirPath = dir.Path().string() + "/";
        s.PayloadArchive.SetPassword("secret");
        s.PayloadArchive.Open(payload.data(), payload.size());
        TRecordingHost host;
        host.Answer = c.Answer;
        host.InstalledAfterRun = c.InstalledAfterRun;

        EXPECT_EQ(Runtime::RunEngineInstallerSteps(s, host), c.Outcome) << c.What;
        EXPECT_EQ(host.Calls, c.Calls) << c.What;
        // The installer must have been on disk exactly in the cases that reach the run, Restarted
        // and Failed.
        EXPECT_EQ(host.InstallerPresentWhenRun, c.Outcome == Restarted || c.Outcome == Failed) << c.What;
        EXPECT_EQ(fs::exists(installer), c.InstallerLeftAfter) << c.What;
        EXPECT_EQ(s.CreatedPaths.size(), c.Created) << c.What;
    }
}

} // namespace
