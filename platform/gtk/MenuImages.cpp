// Menu item images: decoded with gdk-pixbuf at the size shown, scaled,
// greyed for disabled items.

#include "platform/gtk/MenuImages.h"

#include "platform/Menus.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace Tarnwick::Platform {

namespace {

std::runtime_error DecodeError(GError* Error)
{
    const std::string Message = Error != nullptr ? Error->message : "the image decoder gave no image";
    g_clear_error(&Error);
    return std::runtime_error(Message);
}

// Width by Height scaled to fit Size by Size, aspect kept, at least 1 by 1.
std::pair<int, int> FitSize(int Width, int Height, int Size)
{
    const double Scale = static_cast<double>(Size) / std::max(Width, Height);
    return {std::max(1, static_cast<int>(Width * Scale + 0.5)), std::max(1, static_cast<int>(Height * Scale + 0.5))};
}

// Image scaled to fit Size by Size, centred on a transparent square.
GdkPixbuf* FitToSquare(GdkPixbuf* Image, int Size)
{
    const int Width = gdk_pixbuf_get_width(Image);
    const int Height = gdk_pixbuf_get_height(Image);
    const double Scale = static_cast<double>(Size) / std::max(Width, Height);
    const auto [ScaledWidth, ScaledHeight] = FitSize(Width, Height, Size);
    GdkPixbuf* Square = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, Size, Size);
    gdk_pixbuf_fill(Square, 0);
    gdk_pixbuf_composite(Image, Square, (Size - ScaledWidth) / 2, (Size - ScaledHeight) / 2, ScaledWidth, ScaledHeight,
                         (Size - ScaledWidth) / 2, (Size - ScaledHeight) / 2, Scale, Scale, GDK_INTERP_BILINEAR, 255);
    return Square;
}

// What the loader is told once it knows the source's size.
struct TSizeRequest {
    int FitSize = 0;
    int SourceWidth = 0;
    int SourceHeight = 0;
    bool Refused = false;
};

// Asks for the image at the size it is to fit, so that a drawing is drawn at
// that size; a source too large to decode whole is stopped here (a size of 0
// tells the loader to read no further).
void SizePrepared(GdkPixbufLoader* Loader, int Width, int Height, gpointer Data)
{
    auto& Request = *static_cast<TSizeRequest*>(Data);
    Request.SourceWidth = Width;
    Request.SourceHeight = Height;
    GdkPixbufFormat* Format = gdk_pixbuf_loader_get_format(Loader);
    const bool DrawnAtSize = Request.FitSize > 0 && Format != nullptr && gdk_pixbuf_format_is_scalable(Format);
    const auto Pixels =
        static_cast<std::uint64_t>(std::max(Width, 0)) * static_cast<std::uint64_t>(std::max(Height, 0));
    if (!DrawnAtSize && Pixels > MaxMenuImageSourcePixels) {
        Request.Refused = true;
        gdk_pixbuf_loader_set_size(Loader, 0, 0);
        return;
    }
    if (Request.FitSize > 0 && std::max(Width, Height) > Request.FitSize) {
        const auto [FitWidth, FitHeight] = FitSize(Width, Height, Request.FitSize);
        gdk_pixbuf_loader_set_size(Loader, FitWidth, FitHeight);
    }
}

std::runtime_error RefusedError(const TSizeRequest& Request)
{
    return std::runtime_error("the image is " + std::to_string(Request.SourceWidth) + " by " +
                              std::to_string(Request.SourceHeight) + " pixels, more than the " +
                              std::to_string(MaxMenuImageSourcePixels) + " pixels a menu image may have");
}

} // namespace

GdkPixbuf* DecodeMenuImage(std::span<const std::uint8_t> Data, int FitSize)
{
    TGObjectPtr<GdkPixbufLoader> Loader(gdk_pixbuf_loader_new());
    TSizeRequest Request{FitSize};
    g_signal_connect(Loader.get(), "size-prepared", G_CALLBACK(SizePrepared), &Request);
    GError* Error = nullptr;
    const bool Written = gdk_pixbuf_loader_write(Loader.get(), Data.data(), Data.size(), &Error) != FALSE;
    const bool Closed = gdk_pixbuf_loader_close(Loader.get(), Written ? &Error : nullptr) != FALSE;
    if (Request.Refused) {
        g_clear_error(&Error);
        throw RefusedError(Request);
    }
    if (!Written || !Closed)
        throw DecodeError(Error);
    GdkPixbuf* Image = gdk_pixbuf_loader_get_pixbuf(Loader.get());
    if (Image == nullptr)
        throw DecodeError(nullptr);
    return GDK_PIXBUF(g_object_ref(Image));
}

GdkPixbuf* MenuPixbuf(std::span<const std::uint8_t> Data, int Size, bool Greyed)
{
    const TGObjectPtr<GdkPixbuf> Image(DecodeMenuImage(Data, Size));
    GdkPixbuf* Square = FitToSquare(Image.get(), Size);
    if (Greyed)
        gdk_pixbuf_saturate_and_pixelate(Square, Square, 0.0F, FALSE);
    return Square;
}

std::vector<std::uint8_t> PngOf(GdkPixbuf* Image)
{
    gchar* Buffer = nullptr;
    gsize Length = 0;
    GError* Error = nullptr;
    if (!gdk_pixbuf_save_to_buffer(Image, &Buffer, &Length, "png", &Error, nullptr))
        throw DecodeError(Error);
    std::vector<std::uint8_t> Png(Buffer, Buffer + Length);
    g_free(Buffer);
    return Png;
}

} // namespace Tarnwick::Platform
