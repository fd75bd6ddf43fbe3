#include "shared/SysUtils.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <dlfcn.h>
#include <gio/gio.h>
#include <sys/stat.h>

namespace Tarnwick::Shared {
namespace {

namespace fs = std::filesystem;

// Test settings that a packaged app's user never sees: they point the engine
// and the elevation command at test doubles and are ignored unless set.
constexpr const char* EngineLibraryVariable = "TWK_TEST_ENGINE_LIBRARY";
constexpr const char* ElevateCommandVariable = "TWK_TEST_ELEVATE_COMMAND";
constexpr const char* EngineLibrary = "libwebkit2gtk-4.1.so.0";
constexpr const char* ElevateCommand = "pkexec";

std::string FromEnvironment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

std::string WithTrailingDelimiter(std::string path)
{
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path + '/';
}

std::string HomeDirPath()
{
    const char* home = std::getenv("HOME");
    return home && *home ? home : g_get_home_dir();
}

// An XDG base folder: the variable when it holds an absolute path (relative
// ones are invalid and ignored), else the fallback under the home folder.
std::string XdgBaseDir(const char* variable, const char* homeFallback)
{
    const char* value = std::getenv(variable);
    if (value && *value == '/')
        return WithTrailingDelimiter(value);
    return WithTrailingDelimiter(HomeDirPath() + "/" + homeFallback);
}

// The value of one XDG user folder (e.g. "XDG_DOCUMENTS_DIR") in the text of
// user-dirs.dirs: a line NAME="$HOME/path" or NAME="/path", backslash
// escaping the next character. Nothing when the line is absent or malformed.
std::optional<std::string> UserDirSetting(const std::string& text, std::string_view name, const std::string& home)
{
    std::optional<std::string> found;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        if (line.substr(0, name.size()) != name || line.substr(name.size(), 2) != "=\"")
            continue;
        line.remove_prefix(name.size() + 2);
        std::string value;
        bool closed = false;
        for (std::size_t i = 0; i < line.size() && !closed; ++i) {
            if (line[i] == '\\' && i + 1 < line.size())
                value += line[++i];
            else if (line[i] == '"')
                closed = true;
            else
                value += line[i];
        }
        constexpr std::string_view HomePrefix = "$HOME";
        if (closed && value.rfind(HomePrefix, 0) == 0 && (value.size() == HomePrefix.size() || value[HomePrefix.size()] == '/'))
            found = home + value.substr(HomePrefix.size());
        else if (closed && !value.empty() && value.front() == '/')
            found = value;
    }
    return found;
}

// An XDG user folder as user-dirs.dirs in the configuration folder names it,
// else the fallback under the home folder (an empty fallback is the home
// folder itself, as xdg-user-dir answers).
std::string XdgUserDir(std::string_view name, const char* homeFallback)
{
    const std::string home = HomeDirPath();
    std::ifstream file(XdgBaseDir("XDG_CONFIG_HOME", ".config") + "user-dirs.dirs", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (const std::optional<std::string> setting = UserDirSetting(text, name, home))
        return WithTrailingDelimiter(*setting);
    return WithTrailingDelimiter(home + "/" + homeFallback);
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

std::string TSysUtils::GetLocalAppDataDirPath()
{
    return XdgBaseDir("XDG_DATA_HOME", ".local/share");
}

std::string TSysUtils::GetUserAppDataDirPath()
{
    return XdgBaseDir("XDG_CONFIG_HOME", ".config");
}

std::string TSysUtils::GetUserDocumentsDirPath()
{
    return XdgUserDir("XDG_DOCUMENTS_DIR", "");
}

std::string TSysUtils::GetUserDesktopDirPath()
{
    return XdgUserDir("XDG_DESKTOP_DIR", "Desktop");
}

std::string TSysUtils::GetTempDirPath()
{
    const char* tmp = std::getenv("TMPDIR");
    return WithTrailingDelimiter(tmp && *tmp == '/' ? tmp : "/tmp");
}

std::string TSysUtils::EngineLibraryPath()
{
    return FromEnvironment(EngineLibraryVariable, EngineLibrary);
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

bool TSysUtils::CheckEdgeIsInstalled(const std::string& EdgeLoaderDllPath)
{
    std::error_code error;
    if (!fs::is_regular_file(EdgeLoaderDllPath, error))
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
    return wait.ExitCode;
}

bool TSysUtils::DeleteDirectory(const std::string& DirPath)
{
    // Only a folder: a file, or a link (whose target would stay), is not one.
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(DirPath, error)))
        return false;
    fs::remove_all(DirPath, error);
    return !error && !fs::exists(DirPath, error);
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

} // namespace Tarnwick::Shared
