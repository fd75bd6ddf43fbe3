// The installer flow with the start-up's message boxes, splash and processes.
#include "runtime/EngineInstaller.h"

#include <memory>

#include "platform/Application.h"
#include "platform/EngineInstallerForm.h"
#include "runtime/EngineInstallerForm.h"
#include "runtime/StartupMessages.h"
#include "shared/exe/ExeUtils.h"
#include "shared/system/SysUtils.h"

namespace Tarnwick::Runtime {
namespace {

using Shared::TSysUtils;

// Holds the start-up state by reference, so it must not outlive `s`.
class TStartupInstallerHost final : public IInstallerFlowHost {
public:
    explicit TStartupInstallerHost(TStartupState& s) : FState(s) {}

    void ShowError(int messageIndex) override { ShowStartupError(messageIndex); }
    int AskConfirmation(int messageIndex) override { return AskStartupConfirmation(messageIndex); }
    void ShowSplash(const Shared::TAppSettings& settings) override
    {
        // Each call makes a new splash, replacing any earlier one, and turns the app's setting
        // numbers into a colour and an indicator.
        FSplash = Platform::CreateEngineInstallerForm();
        FSplash->SetColor(ColorNumberToRgb(settings.InstallFormColor));
        FSplash->SetIndicatorColor(IndicatorColorFromNumber(settings.InstallIndicatorColor));
        FSplash->SetIndicatorType(IndicatorTypeFromNumber(settings.InstallIndicatorType));
        FSplash->Show();
        // Lets the splash paint before the installer run blocks.
        Platform::TApplication::ProcessMessages();
    }
    void HideSplash() override
    {
        // HideSplash before any ShowSplash does nothing.
        if (FSplash)
            FSplash->Hide();
    }
    void RunInstallerAndWait(const std::string& path, const std::string& parameters) override
    {
        // Without a splash, the elevated installer runs with no owner window.
        TSysUtils::ShellExecAsAdminAndWait(FSplash ? FSplash->Handle() : nullptr, path, parameters);
    }
    bool EngineInstalled() override { return TSysUtils::CheckEngineIsInstalled(FState.EngineLoaderPath); }
    void RemoveCreatedPaths() override { Runtime::RemoveCreatedPaths(FState); }
    void Restart() override { TSysUtils::ShellExec(Shared::TExeUtils::GetOwnExePath().string(), ""); }

private:
    TStartupState& FState;
    std::unique_ptr<Platform::IEngineInstallerForm> FSplash;
};

} // namespace

void RunEngineInstallerFlow(TStartupState& s)
{
    TStartupInstallerHost host(s);
    // The outcome is not used: the process ends whatever the steps return.
    RunEngineInstallerSteps(s, host);
    EndProcess();
}

} // namespace Tarnwick::Runtime
