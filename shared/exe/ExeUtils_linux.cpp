// ExeUtils on Linux: the running program's path and the plain error box.
#include "shared/exe/ExeUtils.h"

#include <cstdio>

namespace Tarnwick::Shared {

std::filesystem::path TExeUtils::GetOwnExePath()
{
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

// Until a toolkit installs its own handler the box is written to standard
// error, where a terminal user sees it.
void ShowPlatformErrorBox(const char* text, const char* caption)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

} // namespace Tarnwick::Shared
