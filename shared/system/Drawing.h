// Small drawing value types that portable code hands to the toolkit layer:
// a bitmap of RGBA pixels and the description of a font.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tarnwick::Shared {

// An image of Width x Height pixels, rows from top to bottom, each pixel four
// bytes red, green, blue, alpha, the colour not multiplied by the alpha.
struct TBitmap {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels;

    // Sized to Width x Height, every pixel transparent black.
    void Resize(int NewWidth, int NewHeight)
    {
        Width = NewWidth;
        Height = NewHeight;
        Pixels.assign(static_cast<std::size_t>(NewWidth) * static_cast<std::size_t>(NewHeight) * 4, 0);
    }

    std::array<std::uint8_t, 4> Pixel(int X, int Y) const
    {
        const std::size_t At = (static_cast<std::size_t>(Y) * static_cast<std::size_t>(Width) + X) * 4;
        return {Pixels[At], Pixels[At + 1], Pixels[At + 2], Pixels[At + 3]};
    }
};

// A font: family name, size in points, weight and slant.
struct TFont {
    std::string Name;
    int Size = 10;
    bool Bold = false;
    bool Italic = false;
};

} // namespace Tarnwick::Shared
