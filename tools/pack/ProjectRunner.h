// `twk-pack run`: the runtime started on a project folder as it is, without
// packing it, and started again when the project's configuration changes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Tarnwick::Pack {

struct TRunOptions {
    std::filesystem::path ProjectDir;
    std::filesystem::path Runtime; // empty: the runtime beside this tool
    std::vector<std::string> Arguments; // handed to the app
};

// Checks the project as packing would (refusing it with the key or file
// and the reason), then runs the runtime on it until the app ends; when the
// app ends because twk.ini or the page script changed, checks the project
// and starts it again. Returns the app's exit code.
int RunProject(const TRunOptions& options);

} // namespace Tarnwick::Pack
