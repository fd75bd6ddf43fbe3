// Programs, commands, the file manager and the session, as the bridge's
// shell.* and system.* calls use them. Implemented by the operating-system
// layer. Errors the system reports are thrown as std::runtime_error carrying
// the system's message.
// Files: platform/gtk/Shell_gtk.cpp, platform/win32/Shell_win32.cpp.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Platform {

enum class TExitWindowsKind { LogOff, Reboot, ShutDown };

// The most a command may print (standard output and standard error
// together): 64 MiB. More would only fill the memory of the app.
inline constexpr std::size_t CommandOutputLimit = std::size_t{64} << 20;
// What a call learns of a command ended for printing more than that.
inline constexpr const char* CommandOutputLimitFailure =
    "The command printed more than 64 MiB and was ended";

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
    // standard error together (empty when the command could not be started)
    // and an empty Failure. A command that prints more than
    // CommandOutputLimit bytes is ended with everything it started, and
    // OnEnded gets CommandOutputLimitFailure instead. A command still running
    // when the app ends, however it ends, is ended with everything it started.
    // It may outlive this object.
    virtual void Command(const std::string& CommandLine, const std::string& WorkingDir, bool ShowWindow,
                         std::function<void(std::string Output, std::string Failure)> OnEnded) = 0;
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
