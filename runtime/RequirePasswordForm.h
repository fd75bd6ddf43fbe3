// The password prompt: its steps are portable; the toolkit layer draws the
// dialog and reports what the user does.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Tarnwick::Runtime {

// The prompt's dialog as the toolkit layer provides it: a caption, one
// hidden-text edit box, a modal run that ends when the prompt closes it or
// the user closes the window.
class IPasswordDialog {
public:
    virtual ~IPasswordDialog() = default;
    virtual void SetCaption(const std::string& caption) = 0;
    // The whole text of the edit box.
    virtual std::string TypedText() const = 0;
    // Ends the modal run with `modalResult`.
    virtual void EndModal(int modalResult) = 0;
    // Shows the dialog and runs until it is ended or closed; the result given
    // to EndModal, any other number when the user closed it. Hidden after.
    virtual int RunModal() = 0;

    // Called after every key the user releases in the edit box.
    std::function<void()> OnKeyUp;
};

// The toolkit's password dialog.
std::unique_ptr<IPasswordDialog> CreatePasswordDialog();

// The dialog's layout: its client area and where the edit box sits in it.
inline constexpr int PasswordClientWidth = 308;
inline constexpr int PasswordClientHeight = 71;
inline constexpr int PasswordEditLeft = 24;
inline constexpr int PasswordEditTop = 24;
inline constexpr int PasswordEditWidth = 257;
inline constexpr int PasswordEditHeight = 21;

// The modal password prompt shown before an app with a password opens. It
// closes by itself the moment the typed text equals the password; closing
// it any other way cancels.
class TRequirePasswordForm {
public:
    explicit TRequirePasswordForm(std::unique_ptr<IPasswordDialog> dialog);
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
    std::unique_ptr<IPasswordDialog> FDialog;
    std::string FPassword;
};

// Whether a typed text opens the app: exactly the password, letter case and
// white space included.
bool PasswordMatches(const std::string& typed, const std::string& password);

} // namespace Tarnwick::Runtime
