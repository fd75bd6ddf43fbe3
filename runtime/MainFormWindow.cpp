// The main window's frame and close handshake, without a toolkit.
#include "runtime/MainFormWindow.h"

#include "runtime/WindowSizes.h"

namespace Tarnwick::Runtime {
namespace {

using Platform::TBorderStyle;
using Platform::TWindowState;

// WindowBorder's numbers are the border styles; any other number is sizeable.
TBorderStyle BorderStyleOf(std::int32_t value)
{
    // Only bsNone through bsSizeToolWin pass the range test, so a number such as -1 or 9 becomes
    // bsSizeable.
    if (value < static_cast<int>(TBorderStyle::bsNone) || value > static_cast<int>(TBorderStyle::bsSizeToolWin))
        return TBorderStyle::bsSizeable;
    return static_cast<TBorderStyle>(value);
}

void ApplyGeometry(Platform::IFormWindow& window, const Shared::TAppSettings& settings)
{
    // The sizes from the settings are fitted to the work area first, so the default size and
    // limits set below are the fitted values, not the raw settings.
    TWindowSizes read{settings.Width,    settings.Height,   settings.MinWidth,
                      settings.MinHeight, settings.MaxWidth, settings.MaxHeight};
    const Platform::TRect area = window.WorkArea();
    const TWindowSizes sizes = FitWindowSizes(read, area.Width, area.Height);
    // Top and Left give way to the placement rule below either way, so they
    // never move the window.
    window.SetDefaultSize(sizes.Width, sizes.Height);
    window.SetSizeLimits({sizes.MinWidth, sizes.MinHeight, sizes.MaxWidth, sizes.MaxHeight});
    // A WindowPosition of 0 centres the window; any other number, 1 or 7 alike, turns centring
    // off.
    window.SetCentered(settings.WindowPosition == 0);
}

bool ApplyStyle(Platform::IFormWindow& window, const Shared::TAppSettings& settings)
{
    // With WindowStyle 1 the window is borderless and maximized, and WindowBorder and WindowState
    // are not read.
    const bool fullScreen = settings.WindowStyle == 1;
    if (fullScreen) {
        window.SetBorderStyle(TBorderStyle::bsNone);
        window.SetWindowState(TWindowState::wsMaximized);
    } else {
        const TBorderStyle border = BorderStyleOf(settings.WindowBorder);
        // Sizeable is never set explicitly, so an out-of-range WindowBorder leaves the border
        // style unchanged.
        if (border != TBorderStyle::bsSizeable)
            window.SetBorderStyle(border);
        if (settings.WindowState == 1)
            window.SetWindowState(TWindowState::wsMaximized);
    }
    // WindowOrder is applied in both branches, full screen included.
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
    // The result is FCanClose as it stands after askPage returns: false until the page's close
    // call reaches Allow, so a first request is refused and a later one passes.
    askPage();
    return FCanClose;
}

bool TPageLiveness::Unresponsive(TClock::time_point now, const std::function<void()>& sendProbe)
{
    // A probe already sent is not sent again. With Grace at 3 s, a probe sent at t=10 s makes a
    // request at t=12 s answer false and one at t=13 s answer true, until ScriptFinished or Forget
    // clears it.
    if (FSentAt)
        return now - *FSentAt >= Grace;
    // The time is stored before the probe goes out, so a sendProbe whose answer comes back at once
    // and calls ScriptFinished still clears it.
    FSentAt = now;
    sendProbe();
    return false;
}

} // namespace Tarnwick::Runtime
