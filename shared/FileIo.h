#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace Tarnwick::Shared {

// Opens a file by path with a C stdio mode; wide paths on Windows.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

// 64-bit seek and size on both platforms.
bool SeekFile(std::FILE* file, std::uint64_t offset);
std::uint64_t FileSizeOf(std::FILE* file);

struct TFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using TFilePtr = std::unique_ptr<std::FILE, TFileCloser>;

} // namespace Tarnwick::Shared
