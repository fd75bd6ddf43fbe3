// Menu item images of the toolkit layer: decoding the page's image data
// (any format gdk-pixbuf reads) and the small pixmap a menu shows of it.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Tarnwick::Platform {

// The size of a menu image in pixels at 96 DPI.
inline constexpr int MenuImageSize = 16;

// The decoded image; throws std::runtime_error with the decoder's message
// when the data is no image. The caller owns the result.
GdkPixbuf* DecodeMenuImage(std::span<const std::uint8_t> Data);

// The image scaled to Size by Size pixels (aspect kept, centred), in grey
// scale when Greyed. The caller owns the result.
GdkPixbuf* MenuPixbuf(std::span<const std::uint8_t> Data, int Size, bool Greyed);

// MenuPixbuf encoded as PNG.
std::vector<std::uint8_t> MenuPng(std::span<const std::uint8_t> Data, int Size, bool Greyed);

} // namespace Tarnwick::Platform
