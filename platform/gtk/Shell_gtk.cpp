// The shell of the Linux runtime: programs and documents through GIO,
// commands through /bin/sh, the file manager over the session bus, window
// captions from the X11 window manager and the session through
// systemd-logind on the system bus.

#include "platform/Shell.h"
#include "platform/gtk/GObjectPtr.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gio/gio.h>
#include <glib-unix.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick::Platform {

namespace {

struct TGErrorDeleter {
    void operator()(GError* Error) const { g_error_free(Error); }
};
using TGErrorPtr = std::unique_ptr<GError, TGErrorDeleter>;

// What a finished operation reports: empty, or what failed.
using TEnded = std::function<void(std::string Failure)>;

// The message of a GLib error, as the system words it; frees the error.
std::string GErrorText(GError* Error)
{
    const TGErrorPtr Owned(Error);
    g_dbus_error_strip_remote_error(Error);
    return Error->message;
}

[[noreturn]] void ThrowGError(GError* Error)
{
    throw std::runtime_error(GErrorText(Error));
}

// The text of errno's value, as the system words it: the page is answered
// the system's message alone.
[[noreturn]] void ThrowErrno(int Code)
{
    throw std::runtime_error(g_strerror(Code));
}

// ---- programs and documents ------------------------------------------------

// The program FilePath names, when it is one: an executable file at that
// path, or a bare name found on the search path.
std::string ProgramPath(const std::string& FilePath)
{
    if (FilePath.find('/') == std::string::npos) {
        gchar* Found = g_find_program_in_path(FilePath.c_str());
        std::string Result = Found != nullptr ? Found : "";
        g_free(Found);
        return Result;
    }
    const bool Executable = g_file_test(FilePath.c_str(), G_FILE_TEST_IS_REGULAR) &&
                            g_file_test(FilePath.c_str(), G_FILE_TEST_IS_EXECUTABLE);
    return Executable ? FilePath : std::string();
}

// Starts Program with Arguments split as the shell would, not waiting for it
// (the child is detached, so nothing has to reap it).
void StartProgram(const std::string& Program, const std::string& Arguments)
{
    gint Argc = 0;
    gchar** Argv = nullptr;
    GError* Error = nullptr;
    if (!Arguments.empty() && !g_shell_parse_argv(Arguments.c_str(), &Argc, &Argv, &Error))
        ThrowGError(Error);
    std::vector<gchar*> Command{const_cast<gchar*>(Program.c_str())};
    for (gint Index = 0; Index < Argc; ++Index)
        Command.push_back(Argv[Index]);
    Command.push_back(nullptr);
    const gboolean Started =
        g_spawn_async(nullptr, Command.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &Error);
    g_strfreev(Argv);
    if (!Started)
        ThrowGError(Error);
}

// Hands a file, folder or URI to the application registered for its type.
void OpenWithDefaultApplication(GFile* File)
{
    gchar* Uri = g_file_get_uri(File);
    GError* Error = nullptr;
    const gboolean Launched = g_app_info_launch_default_for_uri(Uri, nullptr, &Error);
    g_free(Uri);
    if (!Launched)
        ThrowGError(Error);
}

// The file of a path or URI; a path that names nothing is an error.
TGObjectPtr<GFile> ExistingFile(const std::string& FilePath)
{
    TGObjectPtr<GFile> File(g_file_new_for_commandline_arg(FilePath.c_str()));
    if (g_file_is_native(File.get()) && !g_file_query_exists(File.get(), nullptr))
        ThrowErrno(ENOENT);
    return File;
}

// ---- commands --------------------------------------------------------------

// Bytes asked for by each read of a command's output.
constexpr gsize OutputChunkSize = 64 * 1024;

// The descriptor a command's watcher reads (see CommandScript).
constexpr gint WatchDescriptor = 3;

// Runs the command ("$1") in a shell of its own beside a watcher, in the
// process group that the child set-up makes. The watcher reads the app's
// watch pipe, whose writing end only the app holds: it sees the end of the
// file when the app ends, however it ends, and then kills the whole group.
// Once the command has ended, the watcher goes, so that it does not outlive
// the command.
constexpr const char* CommandScript = "( read -r _ <&3; kill -s KILL -- -$$ ) </dev/null >/dev/null 2>&1 &\n"
                                      "exec 3<&-\n"
                                      "/bin/sh -c \"$1\"\n"
                                      "status=$?\n"
                                      "kill $! 2>/dev/null\n"
                                      "exit $status\n";

// The reading end of the app's watch pipe, made once. Both ends are closed
// on exec, so no program the app starts holds the writing end; the app never
// writes to it.
int WatchPipeReadEnd()
{
    static const int ReadEnd = [] {
        gint Ends[2] = {-1, -1};
        if (!g_unix_open_pipe(Ends, FD_CLOEXEC, nullptr))
            return -1;
        return Ends[0]; // the writing end stays open until the app ends
    }();
    return ReadEnd;
}

// In the child before the shell starts: a process group of its own.
void StartProcessGroup(gpointer)
{
    setpgid(0, 0);
}

// A command under way: its output read in chunks beside the user interface
// until it ends or passes the limit. It answers once, when its output has
// ended and its shell has exited, or at once when the limit is passed; it is
// freed when both have happened.
class TCommandRun {
public:
    using TOnEnded = std::function<void(std::string Output, std::string Failure)>;

    TCommandRun(GSubprocess* Process, TOnEnded OnEnded) : FProcess(Process), FOnEnded(std::move(OnEnded))
    {
        // The shell leads the group; its number is kept, as the process's
        // identifier is gone once it has exited.
        const char* Id = g_subprocess_get_identifier(Process);
        FGroup = Id != nullptr ? static_cast<pid_t>(std::atol(Id)) : 0;
        FChunk.resize(OutputChunkSize);
    }

    void Start()
    {
        g_subprocess_wait_async(FProcess.get(), nullptr, ProcessEnded, this);
        ReadMore();
    }

private:
    void ReadMore()
    {
        // Below the user interface's own work: a command printing fast leaves
        // the window drawing and the other calls answering.
        g_input_stream_read_async(g_subprocess_get_stdout_pipe(FProcess.get()), FChunk.data(), FChunk.size(),
                                  G_PRIORITY_DEFAULT_IDLE, nullptr, ChunkRead, this);
    }

    static void ChunkRead(GObject* Source, GAsyncResult* Result, gpointer Data)
    {
        auto* Run = static_cast<TCommandRun*>(Data);
        const gssize Count = g_input_stream_read_finish(G_INPUT_STREAM(Source), Result, nullptr);
        if (Count <= 0) {
            Run->StepEnded(Run->FOutputEnded);
        } else if (Run->FOutput.size() + static_cast<std::size_t>(Count) > CommandOutputLimit) {
            Run->EndGroup();
            Run->Answer(CommandOutputLimitFailure);
            Run->StepEnded(Run->FOutputEnded); // the rest is not read
        } else {
            Run->FOutput.append(Run->FChunk.data(), static_cast<std::size_t>(Count));
            Run->ReadMore();
        }
    }

    static void ProcessEnded(GObject*, GAsyncResult*, gpointer Data)
    {
        auto* Run = static_cast<TCommandRun*>(Data);
        Run->StepEnded(Run->FProcessEnded);
    }

    // Kills the command's process group: the shell, the command and all
    // they started.
    void EndGroup() const
    {
        if (FGroup > 0)
            kill(-FGroup, SIGKILL);
    }

    void StepEnded(bool& Step)
    {
        Step = true;
        if (!FOutputEnded || !FProcessEnded)
            return;
        const std::unique_ptr<TCommandRun> Owned(this);
        Answer(std::string());
    }

    bool Answered() const { return !FOnEnded; }

    void Answer(const std::string& Failure)
    {
        if (Answered())
            return;
        const TOnEnded OnEnded = std::exchange(FOnEnded, nullptr);
        OnEnded(std::exchange(FOutput, std::string()), Failure);
    }

    TGObjectPtr<GSubprocess> FProcess;
    pid_t FGroup = 0;
    TOnEnded FOnEnded;
    std::vector<char> FChunk;
    std::string FOutput;
    bool FOutputEnded = false;
    bool FProcessEnded = false;
};

// ---- the session -----------------------------------------------------------

constexpr const char* LogindName = "org.freedesktop.login1";
constexpr const char* LogindPath = "/org/freedesktop/login1";
constexpr const char* LogindManager = "org.freedesktop.login1.Manager";
// The file manager's service; its object path is the name's.
constexpr const char* FileManagerName = "org.freedesktop.FileManager1";
constexpr const char* FileManagerPath = "/org/freedesktop/FileManager1";
// A session request waits this long for logind's answer.
constexpr int LogindTimeoutMs = 25000;

// The logind method of a kind and its parameters. Logging off ends this
// session (its own id, or the caller's session that logind finds itself);
// the others do not ask for authentication interactively.
std::pair<const char*, GVariant*> LogindRequest(TExitWindowsKind Kind)
{
    switch (Kind) {
    case TExitWindowsKind::LogOff: {
        const char* Session = std::getenv("XDG_SESSION_ID");
        return {"TerminateSession", g_variant_new("(s)", Session != nullptr && *Session != '\0' ? Session : "auto")};
    }
    case TExitWindowsKind::Reboot:
        return {"Reboot", g_variant_new("(b)", FALSE)};
    case TExitWindowsKind::ShutDown:
        break;
    }
    return {"PowerOff", g_variant_new("(b)", FALSE)};
}

// ---- window captions -------------------------------------------------------

// A property of an X window as bytes, empty when it is not set.
std::vector<unsigned char> WindowProperty(Display* XDisplay, Window XWindow, Atom Property, Atom Type)
{
    Atom ActualType = None;
    int ActualFormat = 0;
    unsigned long Count = 0, After = 0;
    unsigned char* Data = nullptr;
    std::vector<unsigned char> Result;
    if (XGetWindowProperty(XDisplay, XWindow, Property, 0, 1L << 20, False, Type, &ActualType, &ActualFormat,
                           &Count, &After, &Data) == Success &&
        Data != nullptr && ActualType != None) {
        const std::size_t ItemSize = ActualFormat == 32 ? sizeof(long) : static_cast<std::size_t>(ActualFormat / 8);
        Result.assign(Data, Data + Count * ItemSize);
    }
    if (Data != nullptr)
        XFree(Data);
    return Result;
}

std::string WindowCaption(Display* XDisplay, Window XWindow, Atom NetWmName, Atom Utf8String)
{
    std::vector<unsigned char> Name = WindowProperty(XDisplay, XWindow, NetWmName, Utf8String);
    if (Name.empty())
        Name = WindowProperty(XDisplay, XWindow, XA_WM_NAME, AnyPropertyType);
    return std::string(Name.begin(), Name.end());
}

bool IsBlank(const std::string& Text)
{
    return Text.find_first_not_of(" \t\r\n") == std::string::npos;
}

class TSystemShell final : public IShell {
public:
    void Execute(const std::string& FilePath, const std::string& Arguments) override
    {
        const std::string Program = ProgramPath(FilePath);
        if (!Program.empty()) {
            StartProgram(Program, Arguments);
            return;
        }
        OpenWithDefaultApplication(ExistingFile(FilePath).get());
    }

    // The file manager on the session bus is asked without waiting (it may
    // be started for the request); when none answers, the item's folder
    // opens in its default handler.
    void Explore(const std::string& FilePath, TEnded OnEnded) override
    {
        TGObjectPtr<GFile> File = ExistingFile(FilePath);
        const TGObjectPtr<GDBusConnection> Bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        if (Bus == nullptr) {
            OnEnded(ShowFolder(File.get()));
            return;
        }
        gchar* Uri = g_file_get_uri(File.get());
        const gchar* Uris[] = {Uri, nullptr};
        g_dbus_connection_call(Bus.get(), FileManagerName, FileManagerPath, FileManagerName, "ShowItems",
                               g_variant_new("(^ass)", Uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                               ShowItemsEnded, new TExploreRun{std::move(File), std::move(OnEnded)});
        g_free(Uri);
    }

    void Command(const std::string& CommandLine, const std::string& WorkingDir, bool /*ShowWindow*/,
                 std::function<void(std::string Output, std::string Failure)> OnEnded) override
    {
        // There is no console window to show here; standard input is the
        // null device, so a command that reads it ends instead of waiting.
        const TGObjectPtr<GSubprocessLauncher> Launcher(
            g_subprocess_launcher_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                                    G_SUBPROCESS_FLAGS_STDERR_MERGE)));
        if (!WorkingDir.empty())
            g_subprocess_launcher_set_cwd(Launcher.get(), WorkingDir.c_str());
        g_subprocess_launcher_set_child_setup(Launcher.get(), StartProcessGroup, nullptr, nullptr);
        // Without its watcher a command is not started: the watcher would
        // end it at once.
        const int WatchEnd = fcntl(WatchPipeReadEnd(), F_DUPFD_CLOEXEC, 0);
        if (WatchEnd >= 0)
            g_subprocess_launcher_take_fd(Launcher.get(), WatchEnd, WatchDescriptor);
        GError* Error = nullptr;
        GSubprocess* Process = WatchEnd < 0 ? nullptr
                                            : g_subprocess_launcher_spawn(Launcher.get(), &Error, "/bin/sh", "-c",
                                                                          CommandScript, "sh", CommandLine.c_str(),
                                                                          nullptr);
        if (Process == nullptr) {
            if (Error != nullptr)
                g_error_free(Error);
            OnEnded(std::string(), std::string());
            return;
        }
        (new TCommandRun(Process, std::move(OnEnded)))->Start();
    }

    std::vector<std::string> WindowCaptions() override
    {
        std::vector<std::string> Captions;
        GdkDisplay* Display = gdk_display_get_default();
        if (Display == nullptr || !GDK_IS_X11_DISPLAY(Display))
            return Captions;
        ::Display* XDisplay = GDK_DISPLAY_XDISPLAY(Display);
        const Atom Stacking = XInternAtom(XDisplay, "_NET_CLIENT_LIST_STACKING", False);
        const Atom NetWmName = XInternAtom(XDisplay, "_NET_WM_NAME", False);
        const Atom Utf8String = XInternAtom(XDisplay, "UTF8_STRING", False);
        gdk_x11_display_error_trap_push(Display);
        const std::vector<unsigned char> List = WindowProperty(XDisplay, DefaultRootWindow(XDisplay), Stacking, XA_WINDOW);
        const auto* Windows = reinterpret_cast<const long*>(List.data());
        for (std::size_t Index = 0; Index < List.size() / sizeof(long); ++Index) {
            std::string Caption = WindowCaption(XDisplay, static_cast<Window>(Windows[Index]), NetWmName, Utf8String);
            if (!IsBlank(Caption))
                Captions.push_back(std::move(Caption));
        }
        gdk_x11_display_error_trap_pop_ignored(Display);
        return Captions;
    }

    // logind is asked without waiting for its answer.
    void ExitWindows(TExitWindowsKind Kind, TEnded OnEnded) override
    {
        // The system bus address comes from DBUS_SYSTEM_BUS_ADDRESS when set.
        GError* Error = nullptr;
        const TGObjectPtr<GDBusConnection> Bus(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &Error));
        if (Bus == nullptr)
            ThrowGError(Error);
        const auto [Method, Parameters] = LogindRequest(Kind);
        g_dbus_connection_call(Bus.get(), LogindName, LogindPath, LogindManager, Method, Parameters, nullptr,
                               G_DBUS_CALL_FLAGS_NONE, LogindTimeoutMs, nullptr, LogindEnded,
                               new TEnded(std::move(OnEnded)));
    }

private:
    struct TExploreRun {
        TGObjectPtr<GFile> File;
        TEnded OnEnded;
    };

    static void LogindEnded(GObject* Source, GAsyncResult* Result, gpointer Data)
    {
        const std::unique_ptr<TEnded> OnEnded(static_cast<TEnded*>(Data));
        GError* Error = nullptr;
        GVariant* Reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(Source), Result, &Error);
        if (Reply == nullptr) {
            (*OnEnded)(GErrorText(Error));
            return;
        }
        g_variant_unref(Reply);
        (*OnEnded)(std::string());
    }

    static void ShowItemsEnded(GObject* Source, GAsyncResult* Result, gpointer Data)
    {
        const std::unique_ptr<TExploreRun> Run(static_cast<TExploreRun*>(Data));
        GVariant* Reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(Source), Result, nullptr);
        if (Reply != nullptr) {
            g_variant_unref(Reply);
            Run->OnEnded(std::string());
            return;
        }
        Run->OnEnded(ShowFolder(Run->File.get()));
    }

    // Opens the folder of the item (the item itself when it has none) in its
    // default handler; the system's message when that fails, else empty.
    static std::string ShowFolder(GFile* File)
    {
        TGObjectPtr<GFile> Parent(g_file_get_parent(File));
        try {
            OpenWithDefaultApplication(Parent != nullptr ? Parent.get() : File);
        } catch (const std::runtime_error& Error) {
            return Error.what();
        }
        return std::string();
    }
};

} // namespace

std::unique_ptr<IShell> CreateSystemShell()
{
    return std::make_unique<TSystemShell>();
}

} // namespace Tarnwick::Platform
