// ExeUtils on Windows: the running program's path and the error box.
#include "shared/exe/ExeUtils.h"
#include "shared/text/Utf8.h"

#include <string>
#include <vector>

#include <windows.h>

namespace Tarnwick::Shared {
std::filesystem::path TExeUtils::GetOwnExePath()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    // GetModuleFileNameW truncates and returns the buffer size when the path does not fit, so only
    // a shorter length proves the whole path was copied. Otherwise the buffer doubles (260, 520,
    // 1040 and so on) and the call repeats; zero gives an empty path.
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size())
            return std::filesystem::path(std::wstring(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

void ShowPlatformErrorBox(const char* text, const char* caption)
{
    // The UTF-8 text and caption are widened first, and the box is owned by the active window, if
    // any.
    MessageBoxW(GetActiveWindow(), Utf8::ToWide(text).c_str(), Utf8::ToWide(caption).c_str(), MB_OK | MB_ICONERROR);
}

} // namespace Tarnwick::Shared
