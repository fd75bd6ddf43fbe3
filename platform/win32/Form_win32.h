// Base of our Win32 top-level windows: one window class, the theme palette,
// the dark title bar and the rounded-corner request.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/WindowCorners.h"

namespace Tarnwick::Platform {

// The window attributes of the desktop window manager that our windows ask
// for (values of the system's DWMWINDOWATTRIBUTE).
inline constexpr DWORD DwmUseImmersiveDarkMode = 20;
inline constexpr DWORD DwmWindowCornerPreference = 33;

// A top-level window of ours. Subclasses handle their messages in
// HandleMessage and fall back to the default handling.
class TForm {
public:
    TForm(DWORD style, DWORD exStyle, const std::string& caption);
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    HWND Handle() const { return FHandle; }

    TRoundedCornerType RoundedCorners() const { return FRoundedCorners; }
    void SetRoundedCorners(TRoundedCornerType value);

    void SetCaption(const std::string& caption);
    std::string Caption() const;

    // Sizes in 96-DPI units scaled to the window's monitor.
    int Scale(int value) const;
    // Gives the window a client area of width x height (96-DPI units).
    void SetClientSize(int width, int height);
    // Centres the window in the work area of its monitor.
    void CenterOnWorkArea();

    // Asks the window manager again for what the theme and the corner
    // choice want (after a palette change).
    void ApplyFrameAttributes();

    // The form an HWND of ours belongs to; null for any other window.
    static TForm* FromHandle(HWND window);

protected:
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT ThemeMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);

    HWND FHandle = nullptr;
    TRoundedCornerType FRoundedCorners = TRoundedCornerType::rcDefault;
};

// The work area (the screen less the task bar) of the monitor `window` is
// on; of the primary monitor for null.
RECT WorkAreaOf(HWND window);

// The message font of the desktop, at the window's DPI; owned by the caller.
HFONT CreateMessageFont(HWND window);

// The palette our windows are drawn with now; null for the system look.
struct TWin32Palette {
    COLORREF WindowBackground, WindowText, Base, BaseText, ButtonBackground, ButtonText;
    HBRUSH WindowBrush, BaseBrush, ButtonBrush;
    bool Dark;
};
const TWin32Palette* CurrentPalette();

} // namespace Tarnwick::Platform
