// Menu item images: decoded with gdk-pixbuf, scaled, greyed for disabled items.

#include "platform/gtk/MenuImages.h"
#include "platform/gtk/GObjectPtr.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace Tarnwick::Platform {

namespace {

std::runtime_error DecodeError(GError* Error)
{
    const std::string Message = Error != nullptr ? Error->message : "the image decoder gave no image";
    g_clear_error(&Error);
    return std::runtime_error(Message);
}

// Image scaled to fit Size by Size, centred on a transparent square.
GdkPixbuf* FitToSquare(GdkPixbuf* Image, int Size)
{
    const int Width = gdk_pixbuf_get_width(Image);
    const int Height = gdk_pixbuf_get_height(Image);
    const double Scale = static_cast<double>(Size) / std::max(Width, Height);
    const int ScaledWidth = std::max(1, static_cast<int>(Width * Scale + 0.5));
    const int ScaledHeight = std::max(1, static_cast<int>(Height * Scale + 0.5));
    GdkPixbuf* Square = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, Size, Size);
    gdk_pixbuf_fill(Square, 0);
    gdk_pixbuf_composite(Image, Square, (Size - ScaledWidth) / 2, (Size - ScaledHeight) / 2, ScaledWidth,
                         ScaledHeight, (Size - ScaledWidth) / 2, (Size - ScaledHeight) / 2, Scale, Scale,
                         GDK_INTERP_BILINEAR, 255);
    return Square;
}

} // namespace

GdkPixbuf* DecodeMenuImage(std::span<const std::uint8_t> Data)
{
    TGObjectPtr<GdkPixbufLoader> Loader(gdk_pixbuf_loader_new());
    GError* Error = nullptr;
    if (!gdk_pixbuf_loader_write(Loader.get(), Data.data(), Data.size(), &Error)) {
        gdk_pixbuf_loader_close(Loader.get(), nullptr);
        throw DecodeError(Error);
    }
    if (!gdk_pixbuf_loader_close(Loader.get(), &Error))
        throw DecodeError(Error);
    GdkPixbuf* Image = gdk_pixbuf_loader_get_pixbuf(Loader.get());
    if (Image == nullptr)
        throw DecodeError(nullptr);
    return GDK_PIXBUF(g_object_ref(Image));
}

GdkPixbuf* MenuPixbuf(std::span<const std::uint8_t> Data, int Size, bool Greyed)
{
    const TGObjectPtr<GdkPixbuf> Image(DecodeMenuImage(Data));
    GdkPixbuf* Square = FitToSquare(Image.get(), Size);
    if (Greyed)
        gdk_pixbuf_saturate_and_pixelate(Square, Square, 0.0F, FALSE);
    return Square;
}

std::vector<std::uint8_t> MenuPng(std::span<const std::uint8_t> Data, int Size, bool Greyed)
{
    const TGObjectPtr<GdkPixbuf> Image(MenuPixbuf(Data, Size, Greyed));
    gchar* Buffer = nullptr;
    gsize Length = 0;
    GError* Error = nullptr;
    if (!gdk_pixbuf_save_to_buffer(Image.get(), &Buffer, &Length, "png", &Error, nullptr))
        throw DecodeError(Error);
    std::vector<std::uint8_t> Png(Buffer, Buffer + Length);
    g_free(Buffer);
    return Png;
}

} // namespace Tarnwick::Platform
