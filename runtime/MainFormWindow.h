// The main window's logic that concerns the window itself: how the app's
// settings shape it, and the close handshake with the page. Portable; the
// toolkit only draws what it is asked.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WebView.h"
#include "platform/Window.h"
#include "shared/bridge/BridgeWindow.h"
#include "shared/settings/AppSettings.h"

namespace Tarnwick::Runtime {

// The steps of the main window's creation that set up its frame: caption,
// size and limits fitted to the work area, placement, border style or full
// screen, state and order. Returns whether the window is in full screen.
bool SetUpMainWindow(Platform::IFormWindow& window, const Shared::TAppSettings& settings, const std::string& caption);

// The close handshake. A document with the bridge decides: a close request
// asks the page (its onCloseQuery event), and the window closes only once
// the page has called the bridge's close; a document without the bridge
// (a web page, the engine's error page) cannot answer, so the window closes.
class TCloseHandshake {
public:
    // Whether the window may close now; asks the page whenever the document
    // has the bridge.
    bool CloseQuery(bool documentHasBridge, const std::function<void()>& askPage) const;
    // The page agreed (its close call came).
    void Allow() { FCanClose = true; }
    bool Allowed() const { return FCanClose; }

private:
    bool FCanClose = false;
};

// Whether the page's script still runs, told by a probe of our own rather
// than by the close handshake, which a page may refuse on purpose: a close
// request sends a script that only returns, and a page from which no script
// has come back for Grace since is taken to have stopped. Any script that
// comes back, ours or another, with a value or an error, shows that the
// page's process answers; a page that has stopped answers none.
class TPageLiveness {
public:
    using TClock = std::chrono::steady_clock;
    static constexpr std::string_view ProbeScript = "0;";
    static constexpr std::chrono::seconds Grace{3};

    // At a close request, `now`: whether the probe sent at an earlier request
    // has gone unanswered for Grace or longer. Otherwise sends a probe through
    // sendProbe unless one is still on its way, and answers false.
    bool Unresponsive(TClock::time_point now, const std::function<void()>& sendProbe);
    // A script the window sent came back.
    void ScriptFinished() { FSentAt.reset(); }
    // Forgets the probe on its way: the next close request sends a new one.
    void Forget() { FSentAt.reset(); }

private:
    std::optional<TClock::time_point> FSentAt;
};

// The main window as the bridge's app and window calls see it: the toplevel
// window, the web view that fills it and the command line the process got.
class TMainFormBridgeWindow final : public Shared::IBridgeWindow {
public:
    // Args: the executable's full path, then each command-line argument.
    TMainFormBridgeWindow(Platform::IFormWindow& window, Platform::IWebView& view, std::vector<std::string> args);

    void EnterFullscreen() override;
    void ExitFullscreen(Shared::TBridgeWindowBorder Border) override;
    std::vector<std::string> Args() const override { return FArgs; }
    void Navigate(const std::string& Url) override { FView.Navigate(Url); }
    bool StaysOnTop() const override { return FWindow.KeepAbove(); }
    void SetStaysOnTop(bool Value) override { FWindow.SetKeepAbove(Value); }
    Shared::TBridgeWindowState State() const override;
    void SetState(Shared::TBridgeWindowState Value) override;
    void Show() override { FWindow.Show(); }
    void Hide() override { FWindow.Hide(); }
    void BringToFront() override { FWindow.Present(); }
    std::string Title() const override { return FWindow.Caption(); }
    void SetTitle(const std::string& Value) override { FWindow.SetCaption(Value); }
    double Zoom() const override { return FView.Zoom(); }
    void SetZoom(double Factor) override { FView.SetZoom(Factor); }
    Shared::TBridgeWindowRect Bounds() const override;
    void SetBounds(const Shared::TBridgeWindowRect& Value) override;
    Shared::TBridgeWindowBorder Border() const override;
    void SetBorder(Shared::TBridgeWindowBorder Value) override;

private:
    Platform::IFormWindow& FWindow;
    Platform::IWebView& FView;
    std::vector<std::string> FArgs;
};

} // namespace Tarnwick::Runtime
