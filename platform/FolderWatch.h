// Watching a folder for changes to its files, as the toolkit's message loop
// reports them.
// Implemented by platform/gtk/FolderWatch_linux.cpp and
// platform/win32/FolderWatch_win32.cpp.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Platform {

// Watches while it lives.
class IFolderWatch {
public:
    virtual ~IFolderWatch() = default;
};

// The paths changed (written, created, deleted, renamed), relative to the
// watched folder with "/" between parts, each once.
using TFolderChangeEvent = std::function<void(const std::vector<std::string>& paths)>;

// Watches the entries of `folder` itself and, below it, the folders named
// by `trees` (relative paths) with everything inside them, folders made
// later included. `onChange` runs from the message loop once the folder has
// been quiet for a short while after a change, with what changed since its
// last call. Names beginning with "." (editors' swap files, version control)
// and ending with "~" (backups) are not reported. Throws std::runtime_error
// naming the folder when it cannot be watched.
std::unique_ptr<IFolderWatch> WatchFolder(const std::string& folder, const std::vector<std::string>& trees,
                                          TFolderChangeEvent onChange);

} // namespace Tarnwick::Platform
