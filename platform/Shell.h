// Programs, commands, the file manager and the session, as the bridge's
// shell.* and system.* calls use them. Implemented by the operating-system
// layer. Errors the system reports are thrown as std::runtime_error carrying
// the system's message.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Platform {

enum class TExitWindowsKind { LogOff, Reboot, ShutDown };

class IShell {
public:
    virtual ~IShell() = default;

    // Opens a program or document with the given arguments, without waiting for it.
    virtual void Execute(const std::string& FilePath, const std::string& Arguments) = 0;
    // Opens the file manager on the folder of FilePath with that item
    // selected. What fails at once is thrown; otherwise OnEnded is called on
    // the user-interface thread, perhaps before this returns, with the
    // system's message when the item could not be shown, else empty. The
    // file manager may take a while to start: the interface goes on meanwhile.
    // It may outlive this object.
    virtual void Explore(const std::string& FilePath, std::function<void(std::string Failure)> OnEnded) = 0;
    // Runs CommandLine through the system's command interpreter in WorkingDir
    // (empty: the current folder), its console shown only when ShowWindow,
    // with standard input from the null device. Returns at once; OnEnded is
    // called later on the user-interface thread with standard output and
    // standard error together (empty when the command could not be started).
    // It may outlive this object.
    virtual void Command(const std::string& CommandLine, const std::string& WorkingDir, bool ShowWindow,
                         std::function<void(std::string Output)> OnEnded) = 0;
    // The captions of all top-level windows of the desktop that are not
    // blank, in the window manager's stacking order.
    virtual std::vector<std::string> WindowCaptions() = 0;
    // Logs off, reboots or shuts down at once, closing other applications
    // without asking. What fails at once is thrown; otherwise OnEnded is
    // called on the user-interface thread, perhaps before this returns, when
    // the system has accepted the request (empty) or refused it (its
    // message). It may outlive this object.
    virtual void ExitWindows(TExitWindowsKind Kind, std::function<void(std::string Failure)> OnEnded) = 0;
};

// The shell of this operating system.
std::unique_ptr<IShell> CreateSystemShell();

} // namespace Tarnwick::Platform
