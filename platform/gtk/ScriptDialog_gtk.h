// The page's script dialogs (alert, confirm, prompt, the question before
// leaving a page) as the web view shows them itself: a message dialog under
// the app's own heading instead of the engine's, which names the page's
// internal address.
#pragma once

#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace Tarnwick::Platform {

// Shows `dialog` without waiting, modal on `owner` (may be null) and titled
// `title`; the page gets its answer when the user closes it. A dialog whose
// owner goes away answers as cancelled.
void ShowScriptDialog(WebKitScriptDialog* dialog, GtkWindow* owner, const std::string& title);

} // namespace Tarnwick::Platform
