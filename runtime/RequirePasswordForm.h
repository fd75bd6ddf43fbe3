// The password prompt: its steps are portable; the toolkit layer draws the
// dialog (platform/RequirePasswordForm.h) and reports what the user does.
#pragma once

#include <memory>
#include <string>

#include "platform/RequirePasswordForm.h"

namespace Tarnwick::Runtime {

// The modal password prompt shown before an app with a password opens. It
// closes by itself the moment the typed text equals the password; closing
// it any other way cancels.
class TRequirePasswordForm {
public:
    explicit TRequirePasswordForm(std::unique_ptr<Platform::IPasswordDialog> dialog);
    ~TRequirePasswordForm();
    TRequirePasswordForm(const TRequirePasswordForm&) = delete;
    TRequirePasswordForm& operator=(const TRequirePasswordForm&) = delete;

    void SetCaption(const std::string& caption);
    void SetPassword(const std::string& password) { FPassword = password; }
    const std::string& Password() const { return FPassword; }

    // mrOk when the password was typed, mrCancel when the user closed it.
    int ShowModal();

    // Compares the whole text of the edit box with the password.
    void PasswordEditKeyUp();

private:
    std::unique_ptr<Platform::IPasswordDialog> FDialog;
    std::string FPassword;
};

// Whether a typed text opens the app: exactly the password, letter case and
// white space included.
bool PasswordMatches(const std::string& typed, const std::string& password);

} // namespace Tarnwick::Runtime
