// The web runtime installer flow of start-up: its steps are portable; the
// host shows the messages and the splash and runs the installer.
#pragma once

#include <string>

#include "runtime/StartupLoader.h"

namespace Tarnwick::Runtime {

// What the installer flow asks of the user and the system.
class IInstallerFlowHost {
public:
    virtual ~IInstallerFlowHost() = default;
    // The start-up message with this index; AskConfirmation gives mrOk or mrCancel.
    virtual void ShowError(int messageIndex) = 0;
    virtual int AskConfirmation(int messageIndex) = 0;
    // Shows the busy splash in the app's colours until HideSplash.
    virtual void ShowSplash(const Shared::TAppSettings& settings) = 0;
    virtual void HideSplash() = 0;
    // Runs the installer elevated and waits for it to end.
    virtual void RunInstallerAndWait(const std::string& path, const std::string& parameters) = 0;
    virtual bool EngineInstalled() = 0;
    // Takes away what this start-up created in the per-user folder.
    virtual void RemoveCreatedPaths() = 0;
    // Starts the app afresh.
    virtual void Restart() = 0;
};

enum class TInstallerOutcome { NoInstaller, Declined, Restarted, Failed };

// The engine is missing: explain, or offer to install it with the installer
// the app was packed with (written to the per-user folder unless an earlier
// attempt left it), then start afresh or report failure. A declined or
// failed install takes away only what this start-up created.
TInstallerOutcome RunEngineInstallerSteps(TStartupState& s, IInstallerFlowHost& host);

// The installer's file name in the payload and in the per-user folder, and
// what it is started with.
extern const char* const InstallerEntry;
extern const char* const InstallerParameters;

// The steps with the start-up's message boxes, splash and processes; always
// ends the process.
[[noreturn]] void RunEngineInstallerFlow(TStartupState& s);

} // namespace Tarnwick::Runtime
