// The password prompt's dialog as the toolkit layer draws it: a caption and
// one hidden-text edit box. The prompt's steps (runtime/RequirePasswordForm.h)
// decide when it ends. Implemented by platform/gtk/RequirePasswordForm_linux.cpp
// and platform/win32/RequirePasswordForm_win32.cpp.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Tarnwick::Platform {

// The prompt's dialog: a caption, one hidden-text edit box, a modal run that
// ends when the prompt closes it or the user closes the window.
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

} // namespace Tarnwick::Platform
