// Start-up's error and confirmation boxes, from the localized messages.
#pragma once

#include <string>

namespace Tarnwick::Runtime {

// The start-up message dialogs, every text and caption in the user's language.

// Error kind, one button captioned message 3, titled message 1.
void ShowStartupError(int messageIndex);
// The same dialog for a text of its own (what failed and where).
void ShowStartupErrorText(const std::string& text);
// Confirmation kind, Yes and Cancel captioned messages 3 and 4, titled
// message 2; returns the dialog's modal result (2 for Cancel).
int AskStartupConfirmation(int messageIndex);

} // namespace Tarnwick::Runtime
