// The main window's logic that concerns the window itself: how the app's
// settings shape it, and the close handshake with the page. Portable; the
// toolkit only draws what it is asked.
#pragma once

#include <functional>
#include <string>

#include "platform/Window.h"
#include "shared/AppSettings.h"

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

} // namespace Tarnwick::Runtime
