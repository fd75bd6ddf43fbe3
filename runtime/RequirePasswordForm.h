// The password prompt: the check is portable, the widgets are in platform/gtk.
#pragma once

#include <memory>
#include <string>

namespace Tarnwick::Runtime {

// The modal password prompt shown before an app with a password opens. It
// closes by itself the moment the typed text equals the password; closing
// it any other way cancels.
class TRequirePasswordForm {
public:
    TRequirePasswordForm();
    ~TRequirePasswordForm();

    void SetCaption(const std::string& caption);
    void SetPassword(const std::string& password) { FPassword = password; }
    const std::string& Password() const { return FPassword; }

    // mrOk when the password was typed, mrCancel when the user closed it.
    int ShowModal();

    // Compares the whole text of the edit box with the password.
    void PasswordEditKeyUp();

private:
    void FormCreate();

    struct TWidgets;
    std::unique_ptr<TWidgets> FWidgets;
    std::string FPassword;
};

// Whether a typed text opens the app: exactly the password, letter case and
// white space included.
bool PasswordMatches(const std::string& typed, const std::string& password);

} // namespace Tarnwick::Runtime
