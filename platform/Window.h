// The top-level window as the portable code sees it: what the main window's
// logic asks of the toolkit, which only draws it and reports the user's
// close request.
// Implemented by platform/gtk/FormWindow_gtk.cpp and
// platform/win32/FormWindow_win32.cpp.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Tarnwick::Platform {

// The kinds of frame a top-level window can have.
enum class TBorderStyle { bsNone = 0, bsSingle = 1, bsSizeable = 2, bsDialog = 3, bsToolWindow = 4, bsSizeToolWin = 5 };

// A rectangle in desktop pixels.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// The states a top-level window can be in, as far as the app sets them.
enum class TWindowState { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

// Size limits of a window; 0 means no limit.
struct TSizeLimits {
    int MinWidth = 0;
    int MinHeight = 0;
    int MaxWidth = 0;
    int MaxHeight = 0;
};

class IFormWindow {
public:
    virtual ~IFormWindow() = default;

    virtual void SetCaption(const std::string& caption) = 0;
    virtual std::string Caption() const = 0;
    // The frame; it may change while the window is shown.
    virtual void SetBorderStyle(TBorderStyle style) = 0;
    virtual TBorderStyle BorderStyle() const = 0;
    // Normal (restored), minimized or maximized, as the window manager
    // reports it.
    virtual TWindowState WindowState() const = 0;
    virtual void SetWindowState(TWindowState state) = 0;
    virtual void SetKeepAbove(bool value) = 0;
    virtual bool KeepAbove() const = 0;
    // Position of the frame's top-left corner and size of the window, in
    // desktop pixels, as the window manager reports them; SetBounds asks
    // for all four at once.
    virtual TRect Bounds() const = 0;
    virtual void SetBounds(const TRect& bounds) = 0;
    // The size the window opens with.
    virtual void SetDefaultSize(int width, int height) = 0;
    virtual void SetSizeLimits(const TSizeLimits& limits) = 0;
    // Centred on the desktop, or where the window manager puts new windows.
    virtual void SetCentered(bool value) = 0;
    // The work area (the screen less panels and docks) of the monitor the
    // window opens on.
    virtual TRect WorkArea() const = 0;

    // The control that fills the client area (a toolkit widget or native
    // window handle, as the web view control gives it), and the menu bar
    // above it; nullptr removes it.
    virtual void SetContent(void* nativeControl) = 0;
    virtual void SetMenuBar(void* nativeMenuBar) = 0;

    virtual void Show() = 0;
    virtual void Hide() = 0;
    // Brings the window to the front and gives it the keyboard.
    virtual void Present() = 0;
    // Asks the window to close, as its close box does.
    virtual void Close() = 0;

    // Asked when the user (or Close) wants the window closed: true lets it
    // close, after which OnClose runs and the window hides.
    std::function<bool()> OnCloseQuery;
    std::function<void()> OnClose;
};

// A new, hidden top-level window of the toolkit.
std::unique_ptr<IFormWindow> CreateFormWindow();

} // namespace Tarnwick::Platform
