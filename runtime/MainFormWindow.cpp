// The main window's frame and close handshake, without a toolkit.
#include "runtime/MainFormWindow.h"

#include "runtime/WindowSizes.h"

#include <utility>

namespace Tarnwick::Runtime {
namespace {

using Platform::TBorderStyle;

// WindowBorder's numbers are the border styles; any other number is sizeable.
TBorderStyle BorderStyleOf(std::int32_t value)
{
    if (value < static_cast<int>(TBorderStyle::bsNone) || value > static_cast<int>(TBorderStyle::bsSizeToolWin))
        return TBorderStyle::bsSizeable;
    return static_cast<TBorderStyle>(value);
}

void ApplyGeometry(Platform::IFormWindow& window, const Shared::TAppSettings& settings)
{
    TWindowSizes read{settings.Width,    settings.Height,   settings.MinWidth,
                      settings.MinHeight, settings.MaxWidth, settings.MaxHeight};
    const Platform::TRect area = window.WorkArea();
    const TWindowSizes sizes = FitWindowSizes(read, area.Width, area.Height);
    // Top and Left give way to the placement rule below either way, so they
    // never move the window.
    window.SetDefaultSize(sizes.Width, sizes.Height);
    window.SetSizeLimits({sizes.MinWidth, sizes.MinHeight, sizes.MaxWidth, sizes.MaxHeight});
    window.SetCentered(settings.WindowPosition == 0);
}

bool ApplyStyle(Platform::IFormWindow& window, const Shared::TAppSettings& settings)
{
    const bool fullScreen = settings.WindowStyle == 1;
    if (fullScreen) {
        window.SetBorderStyle(TBorderStyle::bsNone);
        window.Maximize();
    } else {
        const TBorderStyle border = BorderStyleOf(settings.WindowBorder);
        if (border != TBorderStyle::bsSizeable)
            window.SetBorderStyle(border);
        if (settings.WindowState == 1)
            window.Maximize();
    }
    if (settings.WindowOrder == 1)
        window.SetKeepAbove(true);
    return fullScreen;
}

} // namespace

bool SetUpMainWindow(Platform::IFormWindow& window, const Shared::TAppSettings& settings, const std::string& caption)
{
    window.SetCaption(caption);
    ApplyGeometry(window, settings);
    return ApplyStyle(window, settings);
}

bool TCloseHandshake::CloseQuery(bool documentHasBridge, const std::function<void()>& askPage) const
{
    if (!documentHasBridge)
        return true;
    askPage();
    return FCanClose;
}

TMainFormBridgeWindow::TMainFormBridgeWindow(Platform::IFormWindow& window, Shared::TEdgeBrowser& browser,
                                             std::vector<std::string> args)
    : FWindow(window), FBrowser(browser), FArgs(std::move(args))
{
}

// Border none and maximized, as at start-up.
void TMainFormBridgeWindow::EnterFullscreen()
{
    FWindow.SetBorderStyle(TBorderStyle::bsNone);
    FWindow.SetWindowState(Platform::TWindowState::wsMaximized);
}

void TMainFormBridgeWindow::ExitFullscreen(Shared::TBridgeWindowBorder Border)
{
    FWindow.SetWindowState(Platform::TWindowState::wsNormal);
    SetBorder(Border);
}

// The bridge's states and borders are numbered as the platform's.
Shared::TBridgeWindowState TMainFormBridgeWindow::State() const
{
    switch (FWindow.WindowState()) {
    case Platform::TWindowState::wsMinimized:
        return Shared::TBridgeWindowState::Minimized;
    case Platform::TWindowState::wsMaximized:
        return Shared::TBridgeWindowState::Maximized;
    case Platform::TWindowState::wsNormal:
        break;
    }
    return Shared::TBridgeWindowState::Normal;
}

void TMainFormBridgeWindow::SetState(Shared::TBridgeWindowState Value)
{
    constexpr Platform::TWindowState States[] = {Platform::TWindowState::wsNormal, Platform::TWindowState::wsMinimized,
                                                 Platform::TWindowState::wsMaximized};
    FWindow.SetWindowState(States[static_cast<int>(Value)]);
}

Shared::TBridgeWindowRect TMainFormBridgeWindow::Bounds() const
{
    const Platform::TRect bounds = FWindow.Bounds();
    return {bounds.Top, bounds.Left, bounds.Width, bounds.Height};
}

void TMainFormBridgeWindow::SetBounds(const Shared::TBridgeWindowRect& Value)
{
    FWindow.SetBounds({Value.Left, Value.Top, Value.Width, Value.Height});
}

Shared::TBridgeWindowBorder TMainFormBridgeWindow::Border() const
{
    return static_cast<Shared::TBridgeWindowBorder>(FWindow.BorderStyle());
}

void TMainFormBridgeWindow::SetBorder(Shared::TBridgeWindowBorder Value)
{
    FWindow.SetBorderStyle(static_cast<TBorderStyle>(Value));
}

} // namespace Tarnwick::Runtime
