// Base of our Win32 top-level windows: one window class, the theme palette,
// the dark title bar and the rounded-corner request.
#include "platform/win32/Form_win32.h"

#include <dwmapi.h>

#include "shared/text/Utf8.h"

namespace Tarnwick::Platform {
namespace {

using Shared::Utf8::FromWide;
using Shared::Utf8::ToWide;

// The name RegisterFormClass registers and FromHandle compares against, so it is also what tells
// our windows apart from any other window a handle may name.
constexpr const wchar_t* FormClassName = L"TwkForm";
// The DPI at which Scale leaves sizes unchanged; DpiOf also falls back to it when the system
// reports none.
constexpr int DesignDpi = 96;

ATOM RegisterFormClass(WNDPROC procedure)
{
    // A function-local static: the class is registered on the first call only, and the procedure
    // passed by any later call is ignored. Every call returns that one atom, which is 0 if
    // registration failed.
    static const ATOM atom = [procedure] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // A system colour index plus one is how a window class asks for a system colour brush;
        // ThemeMessage paints over it whenever a palette is set.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.hIcon = LoadIconW(wc.hInstance, L"MAINICON");
        wc.lpszClassName = FormClassName;
        return RegisterClassExW(&wc);
    }();
    return atom;
}

UINT DpiOf(HWND window)
{
    const UINT dpi = window ? GetDpiForWindow(window) : GetDpiForSystem();
    // GetDpiForWindow gives 0 for a handle that is not a valid window, so such a case scales as 96
    // DPI.
    return dpi ? dpi : DesignDpi;
}

} // namespace

TForm::TForm(DWORD style, DWORD exStyle, const std::string& caption)
{
    RegisterFormClass(WindowProc);
    // Passing this as the creation parameter lets WindowProc bind the object at WM_NCCREATE,
    // before CreateWindowExW returns. While TForm is still being constructed, virtual calls reach
    // TForm::HandleMessage rather than a subclass's, so subclasses see none of the creation
    // messages.
    FHandle = CreateWindowExW(exStyle, FormClassName, ToWide(caption).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    ApplyFrameAttributes();
}

TForm::~TForm()
{
    if (FHandle) {
        // Unbinding before DestroyWindow sends the destruction messages to DefWindowProcW, because
        // by this point the subclass part of the object is already gone.
        SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
        DestroyWindow(FHandle);
    }
}

TForm* TForm::FromHandle(HWND window)
{
    wchar_t name[16]{};
    // The class name is checked first so that the user data of some other window is never read as
    // a TForm pointer.
    if (!window || !GetClassNameW(window, name, 16) || lstrcmpW(name, FormClassName) != 0)
        return nullptr;
    return reinterpret_cast<TForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK TForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages that arrive before WM_NCCREATE find no user data yet and take the default path
    // below.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* form = static_cast<TForm*>(create->lpCreateParams);
        form->FHandle = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form)
        return DefWindowProcW(window, message, wParam, lParam);
    bool handled = false;
    // The palette gets the first say; only the messages it leaves unhandled reach the subclass.
    const LRESULT themed = form->ThemeMessage(message, wParam, lParam, handled);
    return handled ? themed : form->HandleMessage(message, wParam, lParam);
}

LRESULT TForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefaultHandling(message, wParam, lParam);
}

LRESULT TForm::DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(FHandle, message, wParam, lParam);
}

// Our windows and their controls in the palette's colours; without a
// palette the system draws them.
LRESULT TForm::ThemeMessage(UINT message, WPARAM wParam, LPARAM, bool& handled)
{
    const TWin32Palette* palette = CurrentPalette();
    if (!palette)
        return 0;
    // For WM_ERASEBKGND and the WM_CTLCOLOR messages, wParam is the device context to draw with;
    // for any other message the value goes unused.
    auto dc = reinterpret_cast<HDC>(wParam);
    switch (message) {
    case WM_ERASEBKGND: {
        RECT area;
        GetClientRect(FHandle, &area);
        FillRect(dc, &area, palette->WindowBrush);
        handled = true;
        // A nonzero result tells the system the background has been erased.
        return 1;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        SetTextColor(dc, palette->BaseText);
        SetBkColor(dc, palette->Base);
        handled = true;
        // The returned brush paints the control's background, and the colours set just above apply
        // to its text.
        return reinterpret_cast<LRESULT>(palette->BaseBrush);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORDLG:
        SetTextColor(dc, palette->WindowText);
        SetBkColor(dc, palette->WindowBackground);
        handled = true;
        return reinterpret_cast<LRESULT>(palette->WindowBrush);
    case WM_CTLCOLORBTN:
        SetTextColor(dc, palette->ButtonText);
        SetBkColor(dc, palette->ButtonBackground);
        handled = true;
        return reinterpret_cast<LRESULT>(palette->ButtonBrush);
    default:
        return 0;
    }
}

void TForm::ApplyFrameAttributes()
{
    if (!FHandle)
        return;
    const TWin32Palette* palette = CurrentPalette();
    // With no palette, the title bar is asked to be light.
    const BOOL dark = palette && palette->Dark;
    // Offered from Windows 10 20H1 on; older systems refuse the attribute,
    // which leaves the system's title bar.
    DwmSetWindowAttribute(FHandle, DwmUseImmersiveDarkMode, &dark, sizeof dark);
    // Offered from Windows 11 on; elsewhere the request is refused harmlessly.
    const DWORD corners = CornerPreferenceValue(FRoundedCorners);
    DwmSetWindowAttribute(FHandle, DwmWindowCornerPreference, &corners, sizeof corners);
}

void TForm::SetRoundedCorners(TRoundedCornerType value)
{
    FRoundedCorners = value;
    ApplyFrameAttributes();
}

void TForm::SetCaption(const std::string& caption)
{
    SetWindowTextW(FHandle, ToWide(caption).c_str());
}

std::string TForm::Caption() const
{
    const int length = GetWindowTextLengthW(FHandle);
    // The buffer holds the length plus the terminating zero and is then cut to the count actually
    // copied, so an empty caption gives an empty string.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(FHandle, text.data(), length + 1)));
    return FromWide(text);
}

int TForm::Scale(int value) const
{
    // MulDiv rounds to the nearest: 100 gives 150 at 144 DPI and 125 at 120 DPI.
    return MulDiv(value, static_cast<int>(DpiOf(FHandle)), DesignDpi);
}

void TForm::SetClientSize(int width, int height)
{
    RECT frame{0, 0, Scale(width), Scale(height)};
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(FHandle, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(FHandle, GWL_EXSTYLE));
    // The rectangle grows by the frame, and by the menu bar when the window has a menu, at the
    // window's DPI. Its left and top go negative, so the outer width is right minus left.
    AdjustWindowRectExForDpi(&frame, style, GetMenu(FHandle) != nullptr, exStyle, DpiOf(FHandle));
    SetWindowPos(FHandle, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::CenterOnWorkArea()
{
    const RECT area = WorkAreaOf(FHandle);
    RECT frame;
    GetWindowRect(FHandle, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // For example, a work area 1920 wide starting at 0 and a window 800 wide give a left edge of
    // 560; the size is kept.
    SetWindowPos(FHandle, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT WorkAreaOf(HWND window)
{
    // A window that is on no monitor counts as being on the primary one.
    HMONITOR monitor = window ? MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY)
                              : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info))
        return info.rcWork;
    // When the monitor cannot be queried, the primary work area from the system parameters is used
    // instead, and 800 by 600 if that call fails as well.
    RECT area{0, 0, 800, 600};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

HFONT CreateMessageFont(HWND window)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // The metrics are asked for at the window's DPI, so the font is sized for that window's
    // monitor.
    SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, DpiOf(window));
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

} // namespace Tarnwick::Platform
