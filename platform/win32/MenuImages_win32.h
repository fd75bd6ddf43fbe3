// Menu item images: encoded image data decoded through the Windows Imaging
// Component into 32-bit premultiplied bitmaps of the menus' image size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include <windows.h>

namespace Tarnwick::Platform::Win32 {

// The image decoder could not read the data; the text says why.
class EMenuImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The side of a menu image in pixels: 16 at 96 dots per inch, scaled to the
// system's resolution.
int MenuImageSize();

// A top-down 32-bit DIB section of Size by Size pixels holding the image,
// in grey scale when Grey. The caller owns it. Throws EMenuImageError, also
// for a source of more than MaxMenuImageSourcePixels pixels, which is not
// decoded.
HBITMAP DecodeMenuImage(std::span<const std::uint8_t> Data, int Size, bool Grey);

// The bitmaps of a menu's images at the menus' image size, each image data
// and state decoded once; the bitmaps live as long as the collection.
class TMenuBitmaps {
public:
    static constexpr std::size_t MaxEntries = 256;

    TMenuBitmaps() = default;
    ~TMenuBitmaps() { Drop(); }
    TMenuBitmaps(const TMenuBitmaps&) = delete;
    TMenuBitmaps& operator=(const TMenuBitmaps&) = delete;

    // Throws what DecodeMenuImage throws.
    HBITMAP Get(std::span<const std::uint8_t> Data, bool Grey);
    // Deletes the bitmaps once there are more than MaxEntries of them; only
    // while no menu item shows any.
    void DropIfFull();

private:
    void Drop();

    // Looked up by the data's view, without a copy of it.
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view Text) const { return std::hash<std::string_view>{}(Text); }
    };
    struct TStates {
        HBITMAP Colour = nullptr;
        HBITMAP Grey = nullptr;
    };
    std::unordered_map<std::string, TStates, THash, std::equal_to<>> FBitmaps;
};

} // namespace Tarnwick::Platform::Win32
