// Menu item images of the toolkit layer: decoding the page's image data
// (any format gdk-pixbuf reads) at the size a menu shows it, and the small
// pixmaps a menu shows of it, kept so that each image is decoded once.
#pragma once

#include "platform/gtk/GObjectPtr.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Tarnwick::Platform {

// The size of a menu image in pixels at 96 DPI.
inline constexpr int MenuImageSize = 16;

// The decoded image, no larger than FitSize by FitSize pixels (aspect kept;
// 0: at its own size). A source that can be drawn at any size (SVG) is drawn
// at that size; a source that is decoded whole first must have no more than
// MaxMenuImageSourcePixels pixels, and a larger one is refused before any of
// it is decoded. Throws std::runtime_error with the decoder's message when
// the data is no image. The caller owns the result.
GdkPixbuf* DecodeMenuImage(std::span<const std::uint8_t> Data, int FitSize);

// The image scaled to Size by Size pixels (aspect kept, centred), in grey
// scale when Greyed. The caller owns the result.
GdkPixbuf* MenuPixbuf(std::span<const std::uint8_t> Data, int Size, bool Greyed);

// A pixbuf encoded as PNG.
std::vector<std::uint8_t> PngOf(GdkPixbuf* Image);

// What a menu shows of its images (TShown: a surface, PNG bytes), made once
// for each image data, size and state by Make from MenuPixbuf. The entries
// are only a saving: past MaxEntries distinct forms the cache starts afresh,
// so a page cycling through images keeps no more than that.
template <typename TShown> class TMenuImageCache {
public:
    using TMake = std::function<TShown(GdkPixbuf* Square)>;
    static constexpr std::size_t MaxEntries = 256;

    explicit TMenuImageCache(TMake Make) : FMake(std::move(Make)) {}

    // Valid until the next Get. Throws what DecodeMenuImage throws.
    const TShown& Get(std::span<const std::uint8_t> Data, int Size, bool Greyed)
    {
        const std::string_view Bytes(reinterpret_cast<const char*>(Data.data()), Data.size());
        auto Found = FEntries.find(Bytes);
        if (Found != FEntries.end())
            for (const TEntry& Entry : Found->second)
                if (Entry.Size == Size && Entry.Greyed == Greyed)
                    return Entry.Shown;
        if (++FCount > MaxEntries) {
            FEntries.clear();
            FCount = 1;
            Found = FEntries.end();
        }
        const TGObjectPtr<GdkPixbuf> Square(MenuPixbuf(Data, Size, Greyed));
        TShown Shown = FMake(Square.get());
        if (Found == FEntries.end())
            Found = FEntries.emplace(std::string(Bytes), std::vector<TEntry>{}).first;
        return Found->second.emplace_back(TEntry{Size, Greyed, std::move(Shown)}).Shown;
    }

private:
    struct TEntry {
        int Size;
        bool Greyed;
        TShown Shown;
    };
    // Looked up by the data's view, without a copy of it.
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view Text) const { return std::hash<std::string_view>{}(Text); }
    };

    TMake FMake;
    std::unordered_map<std::string, std::vector<TEntry>, THash, std::equal_to<>> FEntries;
    std::size_t FCount = 0;
};

} // namespace Tarnwick::Platform
