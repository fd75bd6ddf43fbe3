// An app run unpacked from its project folder.
#include "shared/payload/ProjectRun.h"

#include <algorithm>

#include "shared/text/TextHelpers.h"

namespace Tarnwick::Shared {
namespace {

// The files start-up reads once, compared as the payload compares names.
constexpr std::string_view StartupFiles[] = {"twk.ini", "twk-webviewjs"};

bool IsStartupFile(std::string_view path)
{
    return std::any_of(std::begin(StartupFiles), std::end(StartupFiles),
                       [path](std::string_view name) { return Text::SameTextAscii(path, name); });
}

bool IsContentFile(std::string_view path, std::string_view dirName)
{
    // With dirName "www", "WWW/app.js" matches but "wwwx/a" does not. An empty dirName matches
    // nothing.
    return !dirName.empty() && path.size() > dirName.size() && path[dirName.size()] == '/' &&
           Text::SameTextAscii(path.substr(0, dirName.size()), dirName);
}

} // namespace

TProjectChange ProjectChangeOf(const std::vector<std::string>& relativePaths, std::string_view dirName)
{
    TProjectChange change = TProjectChange::None;
    for (const std::string& path : relativePaths) {
        // A start-up file ends the scan at once, because a restart also covers any reload.
        if (IsStartupFile(path))
            return TProjectChange::Restart;
        // A change to the content folder itself, with no part below it, reloads too.
        if (IsContentFile(path, dirName) || Text::SameTextAscii(path, dirName))
            change = TProjectChange::Reload;
    }
    return change;
}

} // namespace Tarnwick::Shared
