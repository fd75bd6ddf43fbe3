// TSysUtils on Linux: XDG folders, GIO default handlers, pkexec.
#include "shared/system/SysUtils.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <gio/gio.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace Tarnwick::Shared {
namespace {

namespace fs = std::filesystem;

// Test settings that a packaged app's user never sees: they point the engine
// and the elevation command at test doubles and are ignored unless set.
constexpr const char* EngineLibraryVariable = "TWK_TEST_ENGINE_LIBRARY";
constexpr const char* ElevateCommandVariable = "TWK_TEST_ELEVATE_COMMAND";
constexpr const char* ElevateCommand = "pkexec";
// What the elevation command ends with when the user dismissed its
// authentication dialog.
constexpr int ElevationDeclinedExitCode = 126;

std::string FromEnvironment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// Splits a parameter text by the rules Windows programs apply to their
// command line, so that one text means the same on both systems (a shell's
// rules would eat the backslashes of a URL): blanks separate arguments outside
// double quotes; 2n backslashes before a double quote give n backslashes and
// the quote opens or closes quoting, 2n+1 give n backslashes and a literal
// quote; any other backslash is literal.
std::vector<std::string> SplitArguments(const std::string& arguments)
{
    std::vector<std::string> result;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    std::size_t i = 0;
    while (i < arguments.size()) {
        const char c = arguments[i];
        if (c == '\\') {
            const std::size_t end = std::min(arguments.find_first_not_of('\\', i), arguments.size());
            const std::size_t count = end - i;
            const bool beforeQuote = end < arguments.size() && arguments[end] == '"';
            current.append(beforeQuote ? count / 2 : count, '\\');
            i = end;
            if (beforeQuote && count % 2 == 1) {
                current += '"';
                ++i;
            }
            inArgument = true;
        } else if (c == '"') {
            quoted = !quoted;
            inArgument = true;
            ++i;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument)
                result.push_back(std::move(current));
            current.clear();
            inArgument = false;
            ++i;
        } else {
            current += c;
            inArgument = true;
            ++i;
        }
    }
    if (inArgument)
        result.push_back(std::move(current));
    return result;
}

std::vector<char*> ArgvOf(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return argv;
}

bool IsExecutableFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0;
}

struct TChildWait {
    bool Ended = false;
    int ExitCode = 0;
};

void OnChildEnded(GPid pid, gint status, gpointer data)
{
    auto* wait = static_cast<TChildWait*>(data);
    wait->Ended = true;
    wait->ExitCode = g_spawn_check_wait_status(status, nullptr) ? 0 : (WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    g_spawn_close_pid(pid);
}

} // namespace

std::string TSysUtils::EngineLibraryPath()
{
    return FromEnvironment(EngineLibraryVariable, LinuxEngineLibrary);
}

std::string TSysUtils::GetEngineVersion()
{
    // The engine stays loaded: the web view binds the same library later, and
    // unloading a toolkit library from a running process is not safe.
    void* engine = dlopen(EngineLibraryPath().c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!engine)
        return {};
    using TVersionPart = unsigned (*)();
    const auto major = reinterpret_cast<TVersionPart>(dlsym(engine, "webkit_get_major_version"));
    const auto minor = reinterpret_cast<TVersionPart>(dlsym(engine, "webkit_get_minor_version"));
    const auto micro = reinterpret_cast<TVersionPart>(dlsym(engine, "webkit_get_micro_version"));
    if (!major || !minor || !micro || major() == 0)
        return {};
    return std::to_string(major()) + "." + std::to_string(minor()) + "." + std::to_string(micro());
}

bool TSysUtils::CheckEngineIsInstalled(const std::string& EngineLoaderPath)
{
    std::error_code error;
    if (!fs::is_regular_file(EngineLoaderPath, error))
        return false;
    return !GetEngineVersion().empty();
}

int TSysUtils::ShellExecAsAdminAndWait(void* /*AHandle*/, const std::string& FilePath, const std::string& Params)
{
    std::vector<std::string> args{FromEnvironment(ElevateCommandVariable, ElevateCommand), FilePath};
    for (auto& param : SplitArguments(Params))
        args.push_back(std::move(param));
    std::vector<char*> argv = ArgvOf(args);
    GPid pid = 0;
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD);
    if (!g_spawn_async(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, &pid, nullptr))
        return 0;
    TChildWait wait;
    g_child_watch_add(pid, OnChildEnded, &wait);
    // Keep the user interface alive (the splash animates) until the child ends.
    while (!wait.Ended)
        g_main_context_iteration(nullptr, TRUE);
    // A declined elevation is a refused start, as on Windows.
    return wait.ExitCode == ElevationDeclinedExitCode ? 0 : wait.ExitCode;
}

bool TSysUtils::ShellExec(const std::string& FilePath, const std::string& Arguments)
{
    if (IsExecutableFile(FilePath)) {
        std::vector<std::string> args{FilePath};
        for (auto& arg : SplitArguments(Arguments))
            args.push_back(std::move(arg));
        std::vector<char*> argv = ArgvOf(args);
        return g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr);
    }
    GFile* file = g_file_new_for_commandline_arg(FilePath.c_str());
    gchar* uri = g_file_get_uri(file);
    const bool opened = g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
    g_free(uri);
    g_object_unref(file);
    return opened;
}

// ---- further operations ------------------------------------------------------

namespace {

void LeadNewProcessGroup(gpointer)
{
    setpgid(0, 0);
}

// Starts the command line's program (found on PATH) with its output and
// error going nowhere; in a process group of its own when NewGroup. The
// child's pid, or nothing when it could not be started.
std::optional<GPid> SpawnCommandLine(const std::string& CommandLine, bool NewGroup)
{
    std::vector<std::string> args = SplitArguments(CommandLine);
    if (args.empty())
        return std::nullopt;
    std::vector<char*> argv = ArgvOf(args);
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    const GSpawnChildSetupFunc setup = NewGroup ? LeadNewProcessGroup : nullptr;
    GPid pid = 0;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, flags, setup, nullptr, &pid, nullptr))
        return std::nullopt;
    return pid;
}

// The child's exit code once it has ended (128 plus the signal that ended it).
int WaitForExitCode(GPid pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    g_spawn_close_pid(pid);
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

} // namespace

std::string TSysUtils::GetProgramFilesDirPath()
{
    return "/opt/";
}

std::string TSysUtils::GetSystemAppsDirPath()
{
    return "/usr/share/applications/";
}

std::string TSysUtils::GetComputerNetName()
{
    char name[257] = {};
    return gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

std::string TSysUtils::GetUserFromWindows()
{
    const passwd* user = getpwuid(geteuid());
    return user && user->pw_name && *user->pw_name ? user->pw_name : "Unknown";
}

bool TSysUtils::ShellOpen(const std::string& FilePath)
{
    return ShellExec(FilePath, "");
}

bool TSysUtils::RestartApplication(const std::function<void()>& Terminate)
{
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error || !ShellOpen(self.string()))
        return false;
    if (Terminate)
        Terminate();
    return true;
}

bool TSysUtils::EditWithMSPaint(const std::string& FilePath)
{
    std::error_code error;
    return fs::is_regular_file(FilePath, error) && ShellOpen(FilePath);
}

int TSysUtils::ExecAndWait(const std::string& CommandLine)
{
    const std::optional<GPid> pid = SpawnCommandLine(CommandLine, false);
    return pid ? WaitForExitCode(*pid) : -1;
}

bool TSysUtils::ExecCmd(const std::string& CMD, bool Wait)
{
    const std::optional<GPid> pid = SpawnCommandLine(CMD, true);
    if (!pid)
        return false;
    if (Wait)
        WaitForExitCode(*pid);
    else
        g_child_watch_add(*pid, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
    return true;
}

std::string TSysUtils::GetLnkFilePath(const std::string& LnkFilePath)
{
    std::error_code error;
    const fs::path target = fs::read_symlink(LnkFilePath, error);
    return error ? std::string() : target.string();
}

} // namespace Tarnwick::Shared
