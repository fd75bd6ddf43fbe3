// What the app.* and window.* calls ask of the main window: full screen,
// command line, navigation, style, state, visibility, title, zoom, size and
// border. Implemented by the portable main-window logic over the platform's
// window and web view.
#pragma once

#include <string>
#include <vector>

namespace Tarnwick::Shared {

enum class TBridgeWindowState { Normal, Minimized, Maximized };

// The border kinds, numbered as the WindowBorder key of twk.ini.
enum class TBridgeWindowBorder { None = 0, Single = 1, Sizeable = 2, Dialog = 3, ToolWindow = 4, SizeToolWindow = 5 };

struct TBridgeWindowRect {
    int Top = 0;
    int Left = 0;
    int Width = 0;
    int Height = 0;
};

class IBridgeWindow {
public:
    virtual ~IBridgeWindow() = default;

    // Full screen is border none and state maximized; leaving it gives state
    // normal, then Border. The bridge keeps
    // the mode flag (TBridgeApp::InFullscreen) and calls each only on a
    // change of mode.
    virtual void EnterFullscreen() = 0;
    virtual void ExitFullscreen(TBridgeWindowBorder Border) = 0;
    // The executable's full path, then each command-line argument.
    virtual std::vector<std::string> Args() const = 0;
    // Tells the web view to open Url, without waiting for it.
    virtual void Navigate(const std::string& Url) = 0;
    // Whether the window stays above ordinary windows.
    virtual bool StaysOnTop() const = 0;
    virtual void SetStaysOnTop(bool Value) = 0;
    virtual TBridgeWindowState State() const = 0;
    virtual void SetState(TBridgeWindowState Value) = 0;
    // Shows or hides the window (a hidden window has no task-bar entry);
    // BringToFront raises it and gives it the keyboard.
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void BringToFront() = 0;
    virtual std::string Title() const = 0;
    virtual void SetTitle(const std::string& Value) = 0;
    // The web view's zoom factor, 1.0 for 100 %.
    virtual double Zoom() const = 0;
    virtual void SetZoom(double Factor) = 0;
    // Position and size in pixels, as the window reports them.
    virtual TBridgeWindowRect Bounds() const = 0;
    virtual void SetBounds(const TBridgeWindowRect& Value) = 0;
    virtual TBridgeWindowBorder Border() const = 0;
    virtual void SetBorder(TBridgeWindowBorder Value) = 0;
};

} // namespace Tarnwick::Shared
