// What the script bridge needs of the browser view and the main window: the
// channel its replies, page events and runtime-only messages go through.
#pragma once

#include <string>

namespace Tarnwick::Shared {

class IBridgeHost {
public:
    virtual ~IBridgeHost() = default;

    // Posts a JSON text to the page as a web message; the outcome is not examined.
    virtual void PostWebMessageAsJson(const std::string& json) = 0;
    // Runs a script in the page without waiting for its result; only in the
    // app document shown, never in a page that has replaced it.
    virtual void ExecuteScript(const std::string& script) = 0;
    // A plain message box: the text, one OK button, centred on the screen,
    // captioned with the application title.
    virtual void ShowRuntimeOnlyMessage(const std::string& text) = 0;
    // Gives the keyboard focus to the window hosting the browser view, then
    // to the web view itself.
    virtual void FocusBrowserHost() = 0;
};

} // namespace Tarnwick::Shared
