// Start-up's error and confirmation boxes, from the localized messages.
#include "runtime/StartupMessages.h"

#include "platform/Dialogs.h"
#include "runtime/LocalizedMessages.h"

namespace Tarnwick::Runtime {

using Platform::TMsgDlgBtn;
using Platform::TMsgDlgType;

void ShowStartupErrorText(const std::string& text)
{
    // The single button is the Yes kind, captioned with message 3 like the confirmation's Yes, so
    // both dialogs share one button caption; the result is discarded.
    Platform::ShowMessageDialog(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbYes}, {GetLocalizedMessage(3)},
                                GetLocalizedMessage(1));
}

void ShowStartupError(int messageIndex)
{
    // The message text goes through the same dialog as a custom text, so both share title and
    // button.
    ShowStartupErrorText(GetLocalizedMessage(messageIndex));
}

int AskStartupConfirmation(int messageIndex)
{
    // The dialog's result is passed back unchanged for the caller to compare.
    return Platform::ShowMessageDialog(GetLocalizedMessage(messageIndex), TMsgDlgType::mtConfirmation,
                                       {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbCancel},
                                       {GetLocalizedMessage(3), GetLocalizedMessage(4)}, GetLocalizedMessage(2));
}

} // namespace Tarnwick::Runtime
