// The top-level window on Win32: draws what the portable form logic asks
// for and reports the close request.
#include "platform/Window.h"

#include <array>
#include <string>

#include "platform/win32/Form_win32.h"
#include "platform/win32/WebView_win32.h"

namespace Tarnwick::Platform {
namespace {

struct TBorderStyles {
    DWORD Style;
    DWORD ExStyle;
};

// The window styles of each border kind, in TBorderStyle's order.
constexpr std::array<TBorderStyles, 6> BorderStyles{{
    {WS_POPUP | WS_CLIPCHILDREN, 0},                                                             // bsNone
    {WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN, 0},          // bsSingle
    {WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0},                                                // bsSizeable
    {WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPCHILDREN, WS_EX_DLGMODALFRAME},           // bsDialog
    {WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW},                              // bsToolWindow
    {WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW},              // bsSizeToolWin
}};

constexpr TBorderStyles StylesOf(TBorderStyle style)
{
    return BorderStyles[static_cast<std::size_t>(style)];
}

// A limit of 0 means none.
void ApplyLimit(LONG& target, int limit, const TForm& form)
{
    if (limit > 0)
        target = form.Scale(limit);
}

// The access key of a menu caption: the character after the first "&"
// that is not doubled ("&&" shows one "&"); 0 when there is none.
wchar_t AccessKeyOf(const std::wstring& caption)
{
    for (std::size_t i = caption.find(L'&'); i != std::wstring::npos && i + 1 < caption.size();
         i = caption.find(L'&', i + 2))
        if (caption[i + 1] != L'&')
            return caption[i + 1];
    return 0;
}

bool SameLetter(wchar_t a, wchar_t b)
{
    return CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(a))) ==
           CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(b)));
}

// Whether a top-level item of `menu` has `key` as its access key.
bool MenuBarHasAccessKey(HMENU menu, wchar_t key)
{
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t caption[256] = {};
        if (GetMenuStringW(menu, static_cast<UINT>(i), caption, 256, MF_BYPOSITION) > 0) {
            const wchar_t access = AccessKeyOf(caption);
            if (access && SameLetter(access, key))
                return true;
        }
    }
    return false;
}

// The shortcut test of the main window, asked by the web view for a key
// pressed in the page: the keys that reach the menu bar of a window whose
// focus is not in a web page. F10 activates the menu bar; Alt and the
// access key of a top-level item open that item's menu. Both are run as
// the system runs them (the window's keyboard menu command), posted so
// that the menu opens after the engine's event has returned. Any other key
// stays the page's.
bool RunMenuShortCut(HWND window, const MSG& key)
{
    HMENU menu = GetMenu(window);
    if (!menu || (key.message != WM_SYSKEYDOWN && key.message != WM_KEYDOWN))
        return false;
    if (key.wParam == VK_F10)
        return PostMessageW(window, WM_SYSCOMMAND, SC_KEYMENU, 0) != FALSE;
    constexpr LPARAM AltDown = 1 << 29; // the key message's context code
    if (key.message != WM_SYSKEYDOWN || !(key.lParam & AltDown))
        return false;
    const auto character =
        static_cast<wchar_t>(MapVirtualKeyW(static_cast<UINT>(key.wParam), MAPVK_VK_TO_CHAR) & 0xFFFF);
    if (!character || !MenuBarHasAccessKey(menu, character))
        return false;
    return PostMessageW(window, WM_SYSCOMMAND, SC_KEYMENU, character) != FALSE;
}

class TFormWindow final : public TForm, public IFormWindow {
public:
    TFormWindow() : TForm(StylesOf(TBorderStyle::bsSizeable).Style, 0, "") {}

    void SetCaption(const std::string& caption) override { TForm::SetCaption(caption); }
    std::string Caption() const override { return TForm::Caption(); }

    void SetBorderStyle(TBorderStyle style) override
    {
        FBorderStyle = style;
        const TBorderStyles styles = StylesOf(style);
        // A window that is shown keeps its visibility, state and topmost flag.
        const auto current = static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_STYLE));
        const auto currentEx = static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_EXSTYLE));
        const DWORD kept = current & (WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE);
        SetWindowLongPtrW(Handle(), GWL_STYLE, static_cast<LONG_PTR>(styles.Style | kept));
        SetWindowLongPtrW(Handle(), GWL_EXSTYLE, static_cast<LONG_PTR>(styles.ExStyle | (currentEx & WS_EX_TOPMOST)));
        // The outer size stays: the client area gives or takes the frame.
        SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }

    TBorderStyle BorderStyle() const override { return FBorderStyle; }

    TWindowState WindowState() const override
    {
        if (!IsWindowVisible(Handle()))
            return FMaximized ? TWindowState::wsMaximized : TWindowState::wsNormal;
        if (IsIconic(Handle()))
            return TWindowState::wsMinimized;
        return IsZoomed(Handle()) ? TWindowState::wsMaximized : TWindowState::wsNormal;
    }
    void SetWindowState(TWindowState state) override
    {
        // Before the window is first shown only "maximized" is remembered;
        // Show opens it in that state.
        if (!IsWindowVisible(Handle())) {
            FMaximized = state == TWindowState::wsMaximized;
            return;
        }
        ShowWindow(Handle(), state == TWindowState::wsMinimized   ? SW_MINIMIZE
                             : state == TWindowState::wsMaximized ? SW_MAXIMIZE
                                                                  : SW_RESTORE);
    }

    void SetKeepAbove(bool value) override
    {
        SetWindowPos(Handle(), value ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    bool KeepAbove() const override { return (GetWindowLongPtrW(Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

    TRect Bounds() const override
    {
        RECT frame{};
        GetWindowRect(Handle(), &frame);
        return {frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top};
    }
    void SetBounds(const TRect& bounds) override
    {
        SetWindowPos(Handle(), nullptr, bounds.Left, bounds.Top, bounds.Width, bounds.Height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The window's outer size, frame included, as its size limits are.
    void SetDefaultSize(int width, int height) override
    {
        SetWindowPos(Handle(), nullptr, 0, 0, Scale(width), Scale(height), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void SetSizeLimits(const TSizeLimits& limits) override { FLimits = limits; }
    void SetCentered(bool value) override { FCentered = value; }

    TRect WorkArea() const override
    {
        const RECT area = WorkAreaOf(Handle());
        return {area.left, area.top, area.right - area.left, area.bottom - area.top};
    }

    void SetContent(void* nativeControl) override
    {
        FContent = static_cast<HWND>(nativeControl);
        if (FContent) {
            SetParent(FContent, Handle());
            LayOutContent();
        }
    }
    void SetMenuBar(void* nativeMenuBar) override
    {
        SetMenu(Handle(), static_cast<HMENU>(nativeMenuBar));
        DrawMenuBar(Handle());
    }

    void Show() override
    {
        if (FCentered && !FMaximized)
            CenterOnWorkArea();
        ShowWindow(Handle(), FMaximized ? SW_SHOWMAXIMIZED : SW_SHOW);
        UpdateWindow(Handle());
    }
    void Hide() override { ShowWindow(Handle(), SW_HIDE); }
    void Present() override
    {
        if (IsIconic(Handle()))
            ShowWindow(Handle(), SW_RESTORE);
        SetForegroundWindow(Handle());
    }
    void Close() override { PostMessageW(Handle(), WM_CLOSE, 0, 0); }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WebView2::ShortCutMessage())
            return RunMenuShortCut(Handle(), *reinterpret_cast<const MSG*>(lParam)) ? 1 : 0;
        switch (message) {
        case WM_CLOSE:
            if (OnCloseQuery && !OnCloseQuery())
                return 0;
            if (OnClose)
                OnClose();
            Hide();
            return 0;
        case WM_SIZE:
            LayOutContent();
            return 0;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            ApplyLimit(info->ptMinTrackSize.x, FLimits.MinWidth, *this);
            ApplyLimit(info->ptMinTrackSize.y, FLimits.MinHeight, *this);
            ApplyLimit(info->ptMaxTrackSize.x, FLimits.MaxWidth, *this);
            ApplyLimit(info->ptMaxTrackSize.y, FLimits.MaxHeight, *this);
            return 0;
        }
        default:
            return DefaultHandling(message, wParam, lParam);
        }
    }

private:
    // The content fills the client area (below the menu bar).
    void LayOutContent()
    {
        if (!FContent)
            return;
        RECT area;
        GetClientRect(Handle(), &area);
        MoveWindow(FContent, 0, 0, area.right, area.bottom, TRUE);
    }

    HWND FContent = nullptr;
    TBorderStyle FBorderStyle = TBorderStyle::bsSizeable;
    TSizeLimits FLimits;
    bool FCentered = false;
    bool FMaximized = false;
};

} // namespace

std::unique_ptr<IFormWindow> CreateFormWindow()
{
    return std::make_unique<TFormWindow>();
}

} // namespace Tarnwick::Platform
