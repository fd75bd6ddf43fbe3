// File opening with UTF-8 paths on both systems.
#include "shared/system/FileIo.h"

#include <string>
#include <utility>

namespace Tarnwick::Shared {

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode)
{
#ifdef _WIN32
    // Each character of the mode is widened on its own, which keeps a plain ASCII mode such as
    // "rb" exact for _wfopen.
    const std::string narrow(mode);
    const std::wstring wideMode(narrow.begin(), narrow.end());
    return _wfopen(path.c_str(), wideMode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

bool SeekFile(std::FILE* file, std::uint64_t offset)
{
#ifdef _WIN32
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool WriteFileWhole(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, TExistingFile existing,
                    std::string& error)
{
    bool given = false;
    // The first call hands out all of `bytes` and every later call an empty piece, which ends the
    // writer's loop; std::exchange returns the old flag and sets it. With empty `bytes` the first
    // piece is already empty, so an empty file is written.
    const TFileContent once = [&]() -> std::span<const std::uint8_t> {
        return std::exchange(given, true) ? std::span<const std::uint8_t>() : bytes;
    };
    return WriteFileWhole(path, once, existing, error);
}

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& path)
{
    std::error_code error;
    // The error_code overload does not throw, so a missing path or a folder simply yields nothing.
    if (path.empty() || !std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    std::FILE* file = OpenFile(path, "rb");
    if (!file)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(FileSizeOf(file));
    // An empty file skips fread, whose buffer pointer may be null for an empty vector.
    const bool complete = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    if (!complete)
        return std::nullopt;
    return bytes;
}

std::uint64_t FileSizeOf(std::FILE* file)
{
#ifdef _WIN32
    // The current position is saved and restored around the seek to the end, so the caller's
    // position does not change.
    const __int64 current = _ftelli64(file);
    _fseeki64(file, 0, SEEK_END);
    const __int64 size = _ftelli64(file);
    _fseeki64(file, current, SEEK_SET);
#else
    const off_t current = ftello(file);
    fseeko(file, 0, SEEK_END);
    const off_t size = ftello(file);
    fseeko(file, current, SEEK_SET);
#endif
    // A failed tell gives -1, which becomes a size of 0.
    return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

} // namespace Tarnwick::Shared
