// Menu item images: encoded image data decoded through the Windows Imaging
// Component into 32-bit premultiplied bitmaps of the menus' image size.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>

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
// in grey scale when Grey. The caller owns it. Throws EMenuImageError.
HBITMAP DecodeMenuImage(std::span<const std::uint8_t> Data, int Size, bool Grey);

} // namespace Tarnwick::Platform::Win32
