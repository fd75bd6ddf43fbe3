// File opening with UTF-8 paths on both systems.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Tarnwick::Shared {

// Opens a file by path with a C stdio mode; wide paths on Windows.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

// 64-bit seek and size on both platforms.
bool SeekFile(std::FILE* file, std::uint64_t offset);
std::uint64_t FileSizeOf(std::FILE* file);

// The whole content of a regular file; nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& path);

// What a whole-file write does when a file has the name already.
enum class TExistingFile {
    Replace, // the new file takes its place and its permissions
    Keep,    // it stays as it is: a writer of the same bytes came first
};

// Writes `bytes` to a temporary file of its own beside `path`, makes sure
// they reached the disk, then gives that file the name. No one ever sees a
// half-written file under the name, writers at the same moment each use
// their own temporary file, and a failed write leaves what was there and no
// temporary file. A file made new is readable by the user alone on Linux.
// False, with `error` saying what failed where, when the bytes are not under
// the name (with Keep, a file already there counts as written).
bool WriteFileWhole(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, TExistingFile existing,
                    std::string& error);

// The content of a whole-file write handed out piece by piece: each call
// gives the next piece, an empty one at the end. What it throws ends the
// write as a failure with its message.
using TFileContent = std::function<std::span<const std::uint8_t>()>;

// WriteFileWhole for content that is not in memory at once.
bool WriteFileWhole(const std::filesystem::path& path, const TFileContent& content, TExistingFile existing,
                    std::string& error);

#ifndef _WIN32
// Writes every byte to an open file descriptor, going on after interrupted
// and short writes; false with errno set when a write fails.
bool WriteToDescriptor(int fd, std::span<const std::uint8_t> bytes);
#endif

struct TFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using TFilePtr = std::unique_ptr<std::FILE, TFileCloser>;

} // namespace Tarnwick::Shared
