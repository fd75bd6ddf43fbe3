/*
 * Decodes encoded image bytes into square 32-bit premultiplied bitmaps for menus, through the
 * Windows imaging component, and caches the results. DecodeMenuImage reads only the first frame,
 * rejects sources larger than MaxMenuImageSourcePixels, scales to the requested size and greys the
 * pixels when asked; every failing step throws EMenuImageError. TMenuBitmaps keys its entries by
 * the image bytes and decodes the colour and grey state of each one lazily, at MenuImageSize. The
 * cache owns its bitmaps until Drop, which DropIfFull calls once the entries exceed MaxEntries.
 */
#include "platform/win32/MenuImages_win32.h"

#include "platform/Menus.h"
#include "platform/win32/UiThread_win32.h"

#include <string>

#include <objbase.h>
#include <wincodec.h>

namespace Tarnwick::Platform::Win32 {
namespace {

constexpr int BaseImageSize = 16;
constexpr int BaseDpi = 96;

// Releases a COM interface when it goes.
template <typename T> class TComPtr {
public:
    TComPtr() = default;
    ~TComPtr()
    {
        if (FPointer != nullptr)
            FPointer->Release();
    }
    TComPtr(const TComPtr&) = delete;
    TComPtr& operator=(const TComPtr&) = delete;
    T* operator->() const { return FPointer; }
    T* Get() const { return FPointer; }
    T** Out() { return &FPointer; }

private:
    T* FPointer = nullptr;
};

// The HRESULT is reinterpreted as a DWORD to get its system text; Step names the stage in the
// message.
void Check(HRESULT Result, const char* Step)
{
    if (FAILED(Result))
        throw EMenuImageError(std::string("Cannot read the menu image (") + Step + "): " +
                              SystemMessage(static_cast<DWORD>(Result)));
}

// Premultiplied blue, green, red, alpha: a grey of the same lightness keeps
// every channel within alpha, so the pixel stays premultiplied.
void MakeGrey(std::span<std::uint8_t> Pixels)
{
    for (std::size_t Offset = 0; Offset + 3 < Pixels.size(); Offset += 4) {
        // The weights for blue, green and red sum to 100, so the grey never exceeds the largest
        // channel. For example, B 0, G 100 and R 200 give (0 + 5900 + 6000) / 100 = 119. A
        // trailing partial pixel is left unchanged.
        const unsigned Grey = (Pixels[Offset] * 11u + Pixels[Offset + 1] * 59u + Pixels[Offset + 2] * 30u) / 100u;
        Pixels[Offset] = Pixels[Offset + 1] = Pixels[Offset + 2] = static_cast<std::uint8_t>(Grey);
    }
}

} // namespace

int MenuImageSize()
{
    // 16 pixels at 96 DPI, or 24 at 144 DPI.
    return MulDiv(BaseImageSize, static_cast<int>(GetDpiForSystem()), BaseDpi);
}

HBITMAP DecodeMenuImage(std::span<const std::uint8_t> Data, int Size, bool Grey)
{
    // The imaging component is a COM server: the thread joins an apartment
    // (a thread that has one already keeps it).
    const HRESULT Joined = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE, returned for a thread that already has this kind of apartment, also counts as
    // success and must be balanced. A thread in another kind of apartment fails the call and is
    // left as it was.
    const bool Leave = SUCCEEDED(Joined);
    // Declared before the interface pointers, the guard is destroyed after them, so every
    // interface is released before CoUninitialize runs.
    struct TLeave {
        bool Active;
        ~TLeave()
        {
            if (Active)
                CoUninitialize();
        }
    } Guard{Leave};

    TComPtr<IWICImagingFactory> Factory;
    Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(Factory.Out())),
          "imaging factory");
    TComPtr<IWICStream> Stream;
    Check(Factory->CreateStream(Stream.Out()), "stream");
    Check(Stream->InitializeFromMemory(const_cast<BYTE*>(Data.data()), static_cast<DWORD>(Data.size())), "stream");
    TComPtr<IWICBitmapDecoder> Decoder;
    Check(Factory->CreateDecoderFromStream(Stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, Decoder.Out()),
          "decoder");
    TComPtr<IWICBitmapFrameDecode> Frame;
    Check(Decoder->GetFrame(0, Frame.Out()), "frame");
    UINT Width = 0;
    UINT Height = 0;
    Check(Frame->GetSize(&Width, &Height), "size");
    // The product is taken in 64 bits, so a size such as 70000 by 70000 cannot wrap before the
    // comparison.
    if (static_cast<std::uint64_t>(Width) * Height > MaxMenuImageSourcePixels)
        throw EMenuImageError("Cannot read the menu image: it is " + std::to_string(Width) + " by " +
                              std::to_string(Height) + " pixels, more than the " +
                              std::to_string(MaxMenuImageSourcePixels) + " pixels a menu image may have");
    TComPtr<IWICBitmapScaler> Scaler;
    Check(Factory->CreateBitmapScaler(Scaler.Out()), "scaler");
    // The image is scaled to Size by Size whatever the source's shape, so a non-square image is
    // stretched.
    Check(Scaler->Initialize(Frame.Get(), static_cast<UINT>(Size), static_cast<UINT>(Size),
                             WICBitmapInterpolationModeFant),
          "scaler");
    TComPtr<IWICFormatConverter> Converter;
    Check(Factory->CreateFormatConverter(Converter.Out()), "converter");
    // Premultiplied BGRA matches the layout of the 32-bit DIB that is filled below.
    Check(Converter->Initialize(Scaler.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                WICBitmapPaletteTypeCustom),
          "converter");

    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    Info.bmiHeader.biWidth = Size;
    Info.bmiHeader.biHeight = -Size; // top-down
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    Info.bmiHeader.biCompression = BI_RGB;
    void* Bits = nullptr;
    const HBITMAP Bitmap = CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
    if (Bitmap == nullptr)
        throw EMenuImageError(LastErrorText("Cannot create the menu image bitmap"));
    // At 4 bytes per pixel every row is already DWORD-aligned, so the stride needs no padding.
    const auto Stride = static_cast<UINT>(Size) * 4;
    const UINT Bytes = Stride * static_cast<UINT>(Size);
    const HRESULT Copied = Converter->CopyPixels(nullptr, Stride, Bytes, static_cast<BYTE*>(Bits));
    if (FAILED(Copied)) {
        // The bitmap is freed before Check throws, so the caller is left with nothing to free.
        DeleteObject(Bitmap);
        Check(Copied, "pixels");
    }
    if (Grey)
        MakeGrey({static_cast<std::uint8_t*>(Bits), Bytes});
    return Bitmap;
}

HBITMAP TMenuBitmaps::Get(std::span<const std::uint8_t> Data, bool Grey)
{
    const std::string_view Bytes(reinterpret_cast<const char*>(Data.data()), Data.size());
    auto Found = FBitmaps.find(Bytes);
    if (Found == FBitmaps.end())
        Found = FBitmaps.emplace(std::string(Bytes), TStates{}).first;
    HBITMAP& Bitmap = Grey ? Found->second.Grey : Found->second.Colour;
    if (Bitmap == nullptr)
        Bitmap = DecodeMenuImage(Data, MenuImageSize(), Grey);
    // The cache keeps ownership: the handle stays valid only until Drop.
    return Bitmap;
}

void TMenuBitmaps::DropIfFull()
{
    // The whole cache is cleared, not just its oldest entries, and it takes MaxEntries + 1 entries
    // to trigger this.
    if (FBitmaps.size() > MaxEntries)
        Drop();
}

void TMenuBitmaps::Drop()
{
    for (const auto& [Key, States] : FBitmaps)
        for (const HBITMAP Bitmap : {States.Colour, States.Grey})
            if (Bitmap != nullptr)
                DeleteObject(Bitmap);
    FBitmaps.clear();
}

} // namespace Tarnwick::Platform::Win32
