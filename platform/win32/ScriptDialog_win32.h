// The page's script dialogs (alert, confirm, prompt, the question before
// leaving a page) as the web view shows them itself: a small modal dialog
// under the app's own heading instead of the engine's, which names the
// page's internal address.
#pragma once

#include <optional>
#include <string>

#include <windows.h>

namespace Tarnwick::WebView2 {

enum class TScriptDialogKind { Alert, Confirm, Prompt, LeavePage };

struct TScriptDialogAnswer {
    bool Accepted = false;           // OK, or leave the page
    std::optional<std::wstring> Text; // the prompt's text, when accepted
};

// Shows the dialog modal on `owner` (may be null), titled `title`, and
// returns once it is answered. A prompt starts with `defaultText`. A dialog
// closed any other way (Escape, the close box, its owner gone) answers as
// cancelled.
TScriptDialogAnswer ShowScriptDialog(HWND owner, const std::wstring& title, TScriptDialogKind kind,
                                     const std::wstring& message, const std::wstring& defaultText);

} // namespace Tarnwick::WebView2
