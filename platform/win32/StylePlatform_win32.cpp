// Theme palettes on our Win32 windows: their backgrounds and controls in the
// palette's colours, and the dark title bar where the system offers it.
#include "platform/StylePlatform.h"

#include <cstdlib>

#include "platform/Dialogs.h"
#include "platform/win32/Form_win32.h"

namespace Tarnwick::Platform {
namespace {

// Shared with CurrentPalette; PaletteSet tells whether the three brushes in Palette exist and must
// be deleted.
TWin32Palette Palette{};
bool PaletteSet = false;

// "#rrggbb" as a Win32 colour; black for anything else.
COLORREF ColorOf(std::string_view text)
{
    if (text.size() != 7 || text[0] != '#')
        return RGB(0, 0, 0);
    // For example, "#336699" parses to 0x336699 and gives RGB(0x33, 0x66, 0x99).
    const unsigned long value = std::strtoul(std::string(text.substr(1)).c_str(), nullptr, 16);
    return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

// A background darker than middle grey asks for the dark title bar.
bool IsDark(COLORREF color)
{
    // The weights add up to 1000, so the threshold is grey 128 scaled alike; RGB(32, 32, 32) gives
    // 32000 and counts as dark.
    const int luma = 299 * GetRValue(color) + 587 * GetGValue(color) + 114 * GetBValue(color);
    return luma < 128 * 1000;
}

void ReleaseBrushes()
{
    // Nothing is deleted before a palette is set, so a second call, or one without a theme, does
    // not delete brushes twice.
    if (!PaletteSet)
        return;
    DeleteObject(Palette.WindowBrush);
    DeleteObject(Palette.BaseBrush);
    DeleteObject(Palette.ButtonBrush);
    PaletteSet = false;
}

BOOL CALLBACK RedrawOurWindow(HWND window, LPARAM)
{
    // Only windows TForm knows are touched; others are skipped, and returning TRUE keeps the
    // enumeration going.
    if (TForm* form = TForm::FromHandle(window)) {
        form->ApplyFrameAttributes();
        RedrawWindow(window, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
    }
    return TRUE;
}

class TWin32StylePlatform final : public TStylePlatform {
public:
    void ApplyPalette(const TThemePalette* Theme) override
    {
        // The old brushes go first; with a null Theme nothing is made, PaletteSet stays false and
        // CurrentPalette returns null.
        ReleaseBrushes();
        if (Theme) {
            Palette.WindowBackground = ColorOf(Theme->WindowBackground);
            Palette.WindowText = ColorOf(Theme->WindowText);
            Palette.Base = ColorOf(Theme->Base);
            Palette.BaseText = ColorOf(Theme->BaseText);
            Palette.ButtonBackground = ColorOf(Theme->ButtonBackground);
            Palette.ButtonText = ColorOf(Theme->ButtonText);
            Palette.WindowBrush = CreateSolidBrush(Palette.WindowBackground);
            Palette.BaseBrush = CreateSolidBrush(Palette.Base);
            Palette.ButtonBrush = CreateSolidBrush(Palette.ButtonBackground);
            Palette.Dark = IsDark(Palette.WindowBackground);
            PaletteSet = true;
        }
        // Only the calling thread's top-level windows are redrawn, frames and children included.
        EnumThreadWindows(GetCurrentThreadId(), RedrawOurWindow, 0);
    }

    void ShowStyleError(const std::string& Text) override
    {
        ShowMessageDialog(Text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, {}, "");
    }
};

} // namespace

const TWin32Palette* CurrentPalette()
{
    return PaletteSet ? &Palette : nullptr;
}

TStylePlatform& ToolkitStylePlatform()
{
    static TWin32StylePlatform platform;
    return platform;
}

} // namespace Tarnwick::Platform
