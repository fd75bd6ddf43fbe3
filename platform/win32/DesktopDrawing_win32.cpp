// Icons, key strokes and text widths on Windows: the shell's icon extraction
// drawn into a 32-bit DIB, SendInput, and GDI text extents on a screen DC.
#include "platform/DesktopDrawing.h"

#include "shared/text/Utf8.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include <windows.h>
#include <shellapi.h>

namespace Tarnwick::Platform {
namespace {

using Shared::Utf8::ToWide;

// A screen DC released when it goes out of scope.
class TScreenDc {
public:
    TScreenDc() : FDc(GetDC(nullptr)) {}
    ~TScreenDc()
    {
        if (FDc)
            ReleaseDC(nullptr, FDc);
    }
    TScreenDc(const TScreenDc&) = delete;
    TScreenDc& operator=(const TScreenDc&) = delete;
    HDC Get() const { return FDc; }

private:
    HDC FDc;
};

// A top-down 32-bit DIB section selected into a memory DC.
class TDibCanvas {
public:
    TDibCanvas(int Width, int Height) : FWidth(Width), FHeight(Height)
    {
        BITMAPINFO Info{};
        Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        Info.bmiHeader.biWidth = Width;
        Info.bmiHeader.biHeight = -Height;
        Info.bmiHeader.biPlanes = 1;
        Info.bmiHeader.biBitCount = 32;
        Info.bmiHeader.biCompression = BI_RGB;
        FDc = CreateCompatibleDC(nullptr);
        FBitmap = CreateDIBSection(FDc, &Info, DIB_RGB_COLORS, reinterpret_cast<void**>(&FBits), nullptr, 0);
        if (FDc && FBitmap)
            FOld = SelectObject(FDc, FBitmap);
    }
    ~TDibCanvas()
    {
        if (FOld)
            SelectObject(FDc, FOld);
        if (FBitmap)
            DeleteObject(FBitmap);
        if (FDc)
            DeleteDC(FDc);
    }
    TDibCanvas(const TDibCanvas&) = delete;
    TDibCanvas& operator=(const TDibCanvas&) = delete;

    bool Valid() const { return FOld != nullptr && FBits != nullptr; }
    HDC Dc() const { return FDc; }
    std::size_t ByteCount() const { return static_cast<std::size_t>(FWidth) * static_cast<std::size_t>(FHeight) * 4; }
    // The pixels, blue, green, red, alpha each, once GDI has finished drawing.
    const std::uint8_t* Pixels() const
    {
        GdiFlush();
        return FBits;
    }
    void Fill(std::uint8_t Byte)
    {
        GdiFlush();
        std::memset(FBits, Byte, ByteCount());
    }

private:
    int FWidth, FHeight;
    HDC FDc = nullptr;
    HBITMAP FBitmap = nullptr;
    HGDIOBJ FOld = nullptr;
    std::uint8_t* FBits = nullptr;
};

SIZE IconSize(HICON Icon)
{
    ICONINFO Info{};
    SIZE Size{};
    if (!GetIconInfo(Icon, &Info))
        return Size;
    BITMAP Bitmap{};
    // A monochrome icon keeps its image and mask one above the other.
    const bool Colour = Info.hbmColor != nullptr;
    if (GetObjectW(Colour ? Info.hbmColor : Info.hbmMask, sizeof Bitmap, &Bitmap)) {
        Size.cx = Bitmap.bmWidth;
        Size.cy = Colour ? Bitmap.bmHeight : Bitmap.bmHeight / 2;
    }
    if (Info.hbmColor)
        DeleteObject(Info.hbmColor);
    if (Info.hbmMask)
        DeleteObject(Info.hbmMask);
    return Size;
}

bool AnyAlpha(const std::uint8_t* Bgra, std::size_t Bytes)
{
    for (std::size_t At = 3; At < Bytes; At += 4)
        if (Bgra[At] != 0)
            return true;
    return false;
}

// Blue-green-red-alpha with the colour multiplied by the alpha (what an
// icon with an alpha channel leaves on a transparent canvas) to RGBA.
void CopyPremultiplied(const std::uint8_t* Bgra, Shared::TBitmap& Bitmap)
{
    for (std::size_t At = 0; At < Bitmap.Pixels.size(); At += 4) {
        const unsigned Alpha = Bgra[At + 3];
        const auto Straight = [Alpha](std::uint8_t Channel) {
            return static_cast<std::uint8_t>(Alpha == 0 ? 0 : std::min(255u, (Channel * 255u + Alpha / 2) / Alpha));
        };
        Bitmap.Pixels[At] = Straight(Bgra[At + 2]);
        Bitmap.Pixels[At + 1] = Straight(Bgra[At + 1]);
        Bitmap.Pixels[At + 2] = Straight(Bgra[At]);
        Bitmap.Pixels[At + 3] = static_cast<std::uint8_t>(Alpha);
    }
}

// An icon without an alpha channel: its colours, opaque where its mask
// drawn on white leaves black.
void CopyMasked(const std::uint8_t* Bgr, const std::uint8_t* Mask, Shared::TBitmap& Bitmap)
{
    for (std::size_t At = 0; At < Bitmap.Pixels.size(); At += 4) {
        const bool Opaque = Mask[At] == 0 && Mask[At + 1] == 0 && Mask[At + 2] == 0;
        Bitmap.Pixels[At] = Opaque ? Bgr[At + 2] : 0;
        Bitmap.Pixels[At + 1] = Opaque ? Bgr[At + 1] : 0;
        Bitmap.Pixels[At + 2] = Opaque ? Bgr[At] : 0;
        Bitmap.Pixels[At + 3] = Opaque ? 255 : 0;
    }
}

// Draws the icon's image (DI_NORMAL) or its mask (DI_MASK) on a canvas
// whose bytes are all Background first.
bool DrawOnCanvas(TDibCanvas& Canvas, HICON Icon, SIZE Size, std::uint8_t Background, UINT What)
{
    if (!Canvas.Valid())
        return false;
    Canvas.Fill(Background);
    return DrawIconEx(Canvas.Dc(), 0, 0, Icon, Size.cx, Size.cy, 0, nullptr, What);
}

bool DrawIcon(HICON Icon, Shared::TBitmap& Bitmap)
{
    const SIZE Size = IconSize(Icon);
    if (Size.cx <= 0 || Size.cy <= 0)
        return false;
    TDibCanvas Image(Size.cx, Size.cy);
    if (!DrawOnCanvas(Image, Icon, Size, 0, DI_NORMAL))
        return false;
    Shared::TBitmap Drawn;
    Drawn.Resize(Size.cx, Size.cy);
    if (AnyAlpha(Image.Pixels(), Image.ByteCount())) {
        CopyPremultiplied(Image.Pixels(), Drawn);
    } else {
        TDibCanvas Mask(Size.cx, Size.cy);
        if (!DrawOnCanvas(Mask, Icon, Size, 0xFF, DI_MASK))
            return false;
        CopyMasked(Image.Pixels(), Mask.Pixels(), Drawn);
    }
    Bitmap = std::move(Drawn);
    return true;
}

} // namespace

bool DrawFileIcon(const std::string& FilePath, Shared::TBitmap& Bitmap)
{
    HICON Large = nullptr;
    if (ExtractIconExW(ToWide(FilePath).c_str(), 0, &Large, nullptr, 1) == 0 || !Large)
        return false;
    const bool Drawn = DrawIcon(Large, Bitmap);
    DestroyIcon(Large);
    return Drawn;
}

bool SendKeyStroke(std::uint16_t VirtualKey)
{
    // Virtual-key codes run from 1 to 254.
    if (VirtualKey == 0 || VirtualKey > 0xFE)
        return false;
    INPUT Inputs[2] = {};
    for (INPUT& Input : Inputs) {
        Input.type = INPUT_KEYBOARD;
        Input.ki.wVk = VirtualKey;
        Input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(VirtualKey, MAPVK_VK_TO_VSC));
        Input.ki.dwFlags = KEYEVENTF_EXTENDEDKEY;
    }
    Inputs[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    return SendInput(2, Inputs, sizeof(INPUT)) == 2;
}

int MeasureTextWidth(const Shared::TFont& Font, const std::string& Text)
{
    if (Text.empty())
        return 0;
    const TScreenDc Screen;
    if (!Screen.Get())
        return 0;
    LOGFONTW Description{};
    // Negative: the character height (without internal leading) in pixels.
    Description.lfHeight = -MulDiv(Font.Size, GetDeviceCaps(Screen.Get(), LOGPIXELSY), 72);
    Description.lfWeight = Font.Bold ? FW_BOLD : FW_NORMAL;
    Description.lfItalic = Font.Italic ? TRUE : FALSE;
    Description.lfCharSet = DEFAULT_CHARSET;
    const std::wstring Face = ToWide(Font.Name);
    std::wcsncpy(Description.lfFaceName, Face.c_str(), LF_FACESIZE - 1);
    HFONT Handle = CreateFontIndirectW(&Description);
    if (!Handle)
        return 0;
    const HGDIOBJ Old = SelectObject(Screen.Get(), Handle);
    const std::wstring Wide = ToWide(Text);
    SIZE Extent{};
    const bool Measured = GetTextExtentPoint32W(Screen.Get(), Wide.c_str(), static_cast<int>(Wide.size()), &Extent);
    SelectObject(Screen.Get(), Old);
    DeleteObject(Handle);
    return Measured ? Extent.cx : 0;
}

} // namespace Tarnwick::Platform
