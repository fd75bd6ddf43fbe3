/*
 * Windows half of the executable helpers: the running program's path, and the error box shown with
 * the system message box from UTF-8 text.
 */
#include "shared/ExeUtils.h"

#include <string>
#include <vector>

#include <windows.h>

namespace Tarnwick::Shared {
namespace {

std::wstring Widen(const char* text)
{
    // The length counts the closing NUL, which the resize drops; a failed conversion ends as an
    // empty string.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    wide.resize(wide.size() - 1);
    return wide;
}

} // namespace

std::filesystem::path TExeUtils::GetOwnExePath()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        // A cut-off path returns the buffer size, so the buffer doubles until the path fits.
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
    MessageBoxW(GetActiveWindow(), Widen(text).c_str(), Widen(caption).c_str(), MB_OK | MB_ICONERROR);
}

} // namespace Tarnwick::Shared
