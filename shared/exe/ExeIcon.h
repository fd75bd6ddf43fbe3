// The image of an icon stored in a Windows executable (its first icon group)
// or in an icon file, read without the system's help.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace Tarnwick::Shared {

// The size in pixels of the desktop's large icons, the image size an icon is
// drawn at when nothing else is asked.
inline constexpr int LargeIconSize = 32;

// One image of an icon as the file stores it: a PNG stream, or a device-
// independent bitmap (header, colours, then the transparency mask).
struct TIconImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Data;

    bool IsPng() const;
    // An icon file holding only this image, as image decoders read them.
    std::vector<std::uint8_t> IconFile() const;
};

// The image of the first icon of the file nearest to Size pixels: of the
// first icon group of a PE executable, or of an icon file. Nothing when the
// file is neither or holds no icon (an unreadable or damaged file included).
std::optional<TIconImage> ReadFirstIconImage(const std::filesystem::path& FilePath, int Size = LargeIconSize);

// The same for a file's bytes already read.
std::optional<TIconImage> FirstIconImageOf(std::vector<std::uint8_t> Bytes, int Size = LargeIconSize);

// Whether the file starts like a PE executable ("MZ" with a "PE" header).
bool IsPeFile(const std::filesystem::path& FilePath);

} // namespace Tarnwick::Shared
