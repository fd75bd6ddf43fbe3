// The engine loader on Windows: the payload's loader library, written per user.
#include "platform/EngineLoader.h"

#include <windows.h>

#include <exception>
#include <string_view>

#include "shared/MemoryStream.h"
#include "shared/Utf8.h"

namespace Tarnwick::Platform {
namespace {

using Shared::Utf8::FromWide;
using Shared::Utf8::ToWide;

constexpr const char* LoaderEntry = "WebView2LoaderWin64.dll";

std::string SystemMessage(DWORD code)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::wstring message(text ? text : L"", length);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : FromWide(message);
}

std::string Failure(const std::string& what, const std::wstring& where)
{
    return what + " " + FromWide(where) + ": " + SystemMessage(GetLastError());
}

bool WriteAll(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// Writes `bytes` to a temporary file of its own beside `path`, flushes it,
// then gives it its name unless a file is there already (a start at the same
// moment wrote the same entry). No one ever sees a half-written library
// under the final name.
bool WriteNewFile(const std::wstring& path, std::string_view bytes, std::string& error)
{
    const std::wstring temporary = path + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = Failure("cannot create", temporary);
        return false;
    }
    bool written = WriteAll(file, bytes) && FlushFileBuffers(file);
    if (!written)
        error = Failure("cannot write", temporary);
    CloseHandle(file);
    if (written && !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
        if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) {
            error = Failure("cannot rename the file to", path);
            written = false;
        }
        DeleteFileW(temporary.c_str());
    }
    if (!written)
        DeleteFileW(temporary.c_str());
    return written;
}

} // namespace

std::string EngineDataFolderName()
{
    return "Win64\\";
}

std::string EngineLoaderFileName()
{
    return LoaderEntry;
}

bool WriteEngineLoader(const std::string& path, const Shared::TZipReader& payload, std::string& error)
{
    Shared::TMemoryStream loader;
    try {
        payload.ExtractToStream(LoaderEntry, loader);
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
    return WriteNewFile(ToWide(path),
                        std::string_view(reinterpret_cast<const char*>(loader.Data()), loader.Size()), error);
}

} // namespace Tarnwick::Platform
