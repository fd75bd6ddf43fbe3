// The whole-file write on Windows: a temporary file beside the target,
// flushed, then moved to the name.
#include "shared/system/FileIo.h"

#include <algorithm>
#include <exception>

#include <windows.h>

#include "shared/system/SystemError.h"
#include "shared/text/Utf8.h"

namespace Tarnwick::Shared {
namespace {

// WriteFile takes a DWORD count, so pieces are written at most 2^30 bytes at a time; a 3 GiB piece
// takes three calls.
constexpr std::size_t LargestWrite = 1u << 30;

bool WriteAll(HANDLE file, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min(bytes.size(), LargestWrite));
        // A call that writes nothing counts as a failure, so the loop cannot spin forever.
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        // A short write moves ahead by what was written, and the rest goes out in the next pass.
        bytes = bytes.subspan(written);
    }
    return true;
}

// Either code means the target name is taken, depending on the call that reported it.
bool AlreadyThere(DWORD code)
{
    return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
}

// Writes every piece of content to file and flushes it; false, with error
// saying why, when a write or the content fails.
bool WriteContent(HANDLE file, const TFileContent& content, const std::wstring& temporary, std::string& error)
{
    try {
        for (std::span<const std::uint8_t> piece = content(); !piece.empty(); piece = content())
            if (!WriteAll(file, piece)) {
                error = LastSystemErrorText("cannot write", Utf8::FromWide(temporary));
                return false;
            }
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
    // The data must be on the disk before the rename, so that the name never points at unflushed
    // content.
    if (!FlushFileBuffers(file)) {
        error = LastSystemErrorText("cannot write", Utf8::FromWide(temporary));
        return false;
    }
    return true;
}

} // namespace

bool WriteFileWhole(const std::filesystem::path& path, const TFileContent& content, TExistingFile existing,
                    std::string& error)
{
    const std::wstring target = path.wstring();
    // The temporary name is the target plus the process number, e.g. "twk.ini.4242.tmp".
    const std::wstring temporary = target + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    // CREATE_ALWAYS truncates a leftover temporary of the same name. Share mode 0 opens it without
    // sharing.
    HANDLE file =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = LastSystemErrorText("cannot create", Utf8::FromWide(temporary));
        return false;
    }
    bool written = WriteContent(file, content, temporary, error);
    // The handle is closed before the move, even after a failed write, since a file open without
    // sharing cannot be moved.
    CloseHandle(file);
    // With Keep, REPLACE_EXISTING is left out, so the move fails when the target exists.
    // WRITE_THROUGH makes the move return only once it has reached the disk.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (existing == TExistingFile::Replace ? MOVEFILE_REPLACE_EXISTING : 0);
    // With Keep, a target already there counts as written and is not reported as an error.
    if (written && !MoveFileExW(temporary.c_str(), target.c_str(), flags) &&
        (existing == TExistingFile::Replace || !AlreadyThere(GetLastError()))) {
        error = LastSystemErrorText("cannot rename the file to", Utf8::FromWide(target));
        written = false;
    }
    // After a successful move the temporary name is gone and this does nothing. Otherwise it
    // removes the temporary left by a failed write or by Keep.
    DeleteFileW(temporary.c_str());
    return written;
}

} // namespace Tarnwick::Shared
