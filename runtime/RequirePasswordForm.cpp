// The password prompt's steps, without a toolkit.
#include "runtime/RequirePasswordForm.h"

#include <utility>

#include "platform/Dialogs.h"

namespace Tarnwick::Runtime {

bool PasswordMatches(const std::string& typed, const std::string& password)
{
    return typed == password;
}

TRequirePasswordForm::TRequirePasswordForm(std::unique_ptr<Platform::IPasswordDialog> dialog) : FDialog(std::move(dialog))
{
    // Every key release checks the whole text again, so the dialog ends the moment the text
    // matches, with no confirm step.
    FDialog->OnKeyUp = [this] { PasswordEditKeyUp(); };
}

TRequirePasswordForm::~TRequirePasswordForm()
{
    // The callback captures this; clearing it stops a late key event from reaching a form being
    // destroyed.
    FDialog->OnKeyUp = nullptr;
}

void TRequirePasswordForm::SetCaption(const std::string& caption)
{
    FDialog->SetCaption(caption);
}

void TRequirePasswordForm::PasswordEditKeyUp()
{
    if (PasswordMatches(FDialog->TypedText(), FPassword))
        FDialog->EndModal(Platform::mrOk);
}

int TRequirePasswordForm::ShowModal()
{
    // Any result other than mrOk becomes mrCancel.
    return FDialog->RunModal() == Platform::mrOk ? Platform::mrOk : Platform::mrCancel;
}

} // namespace Tarnwick::Runtime
