// File opening with UTF-8 paths on both systems.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace Tarnwick::Shared {

// Opens a file by path with a C stdio mode; wide paths on Windows.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

// 64-bit seek and size on both platforms.
bool SeekFile(std::FILE* file, std::uint64_t offset);
std::uint64_t FileSizeOf(std::FILE* file);

// The whole content of a regular file; nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& path);

struct TFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using TFilePtr = std::unique_ptr<std::FILE, TFileCloser>;

} // namespace Tarnwick::Shared
