// What the Windows half of the web view control offers the rest of the
// Windows layer beyond shared/EdgeEx.h.
#pragma once

#include <exception>
#include <functional>

#include <windows.h>

namespace Tarnwick::WebView2 {

// Receives an exception that an owner handler raised inside a callback of
// the engine (none may cross into the engine). Without one, the error is
// shown in a message box and the program goes on.
using TCallbackErrorHandler = std::function<void(std::exception_ptr)>;
void SetCallbackErrorHandler(TCallbackErrorHandler handler);

// The shortcut test of a top-level window: a key pressed while the page has
// the focus is sent to the window that contains the control as this
// registered message, lParam pointing to the key message (a MSG whose
// message is WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN or WM_SYSKEYUP). A window
// that ran the key as one of its shortcuts answers non-zero, and the page
// never sees the key; DefWindowProc answers 0.
UINT ShortCutMessage();

} // namespace Tarnwick::WebView2
