// The user's folders and folder deletion of TSysUtils on Linux: the XDG base
// and user folders, read afresh from the environment on every call.
#include "shared/system/SysUtils.h"

#include "shared/system/PageFiles.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <pwd.h>
#include <unistd.h>

namespace Tarnwick::Shared {
namespace {

namespace fs = std::filesystem;

// An XDG base folder with one delimiter at its end.
std::string XdgBaseDir(const char* variable, std::string_view homeFallback)
{
    return WithOneTrailingDelimiter(XdgBaseFolder(variable, homeFallback));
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
    const std::string home = HomeFolderPath();
    std::ifstream file(XdgBaseDir("XDG_CONFIG_HOME", ".config") + "user-dirs.dirs", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (const std::optional<std::string> setting = UserDirSetting(text, name, home))
        return WithOneTrailingDelimiter(*setting);
    return WithOneTrailingDelimiter(home + "/" + homeFallback);
}

} // namespace

std::string HomeFolderPath()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    const passwd* account = getpwuid(getuid());
    return account && account->pw_dir ? account->pw_dir : "/";
}

std::string XdgBaseFolder(const char* variable, std::string_view homeFallback)
{
    const char* value = std::getenv(variable);
    if (value && *value == '/')
        return value;
    return HomeFolderPath() + "/" + std::string(homeFallback);
}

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

std::string TSysUtils::GetUserDownloadsDirPath()
{
    const std::string folder = XdgUserDir("XDG_DOWNLOAD_DIR", "Downloads");
    std::error_code error;
    return fs::is_directory(PathFromUtf8(folder), error) ? folder : WithOneTrailingDelimiter(HomeFolderPath());
}

std::string TSysUtils::GetTempDirPath()
{
    const char* tmp = std::getenv("TMPDIR");
    return WithOneTrailingDelimiter(tmp && *tmp == '/' ? tmp : "/tmp");
}

bool TSysUtils::DeleteDirectory(const std::string& DirPath)
{
    // Only a folder: a file, or a link (whose target would stay), is not one.
    // Asked with a trailing "/", the system would answer for the link's
    // target and remove_all would empty it.
    const fs::path folder = PathFromUtf8(EntryItselfPath(DirPath));
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(folder, error)))
        return false;
    fs::remove_all(folder, error);
    return !error && !fs::exists(fs::symlink_status(folder, error));
}

} // namespace Tarnwick::Shared
