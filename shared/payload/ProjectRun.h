// An app run unpacked from its project folder while its author works on it:
// what `twk-pack run` and the runtime agree on, and how the runtime answers
// changes to the folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tarnwick::Shared {

// The environment variable naming the project folder. The runtime heeds it
// only when its own executable carries no payload: a packed app always runs
// on its payload.
inline constexpr const char* ProjectDirVariable = "TWK_PROJECT_DIR";

// The exit code of a runtime that ends because the project's configuration
// changed, so that `twk-pack run` starts it again.
inline constexpr int ProjectRestartExitCode = 75;

// What a change to files of the project folder asks of the running app.
enum class TProjectChange { None, Reload, Restart };

// The answer to changes of these files (paths relative to the project
// folder, "/" between parts): twk.ini and the page script twk-webviewjs are
// read at start-up, so a change to either restarts the app; a change under
// the content folder DirName reloads the page; anything else is not the
// app's.
TProjectChange ProjectChangeOf(const std::vector<std::string>& relativePaths, std::string_view dirName);

} // namespace Tarnwick::Shared
