// The message dialog as portable code asks for it; its toolkit forms are
// platform/gtk/Dialogs_gtk.cpp and platform/win32/Dialogs_win32.cpp, the
// buttons' order, results and captions platform/Dialogs.cpp.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace Tarnwick::Platform {

// mtCustom: the text alone, without an icon.
enum class TMsgDlgType { mtError, mtConfirmation, mtCustom };

// The buttons a message dialog can carry, in the order it lays them out.
enum class TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};

// Modal results of the buttons.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrHelp = 9,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14,
};

// Shows a modal message dialog with the given buttons laid out in their fixed
// order; the i-th button takes ButtonCaptions[i] where given. Yes is the
// default button; Escape and the close box give mrCancel. Returns the modal
// result of the button that closed it.
int ShowMessageDialog(const std::string& Text, TMsgDlgType Kind, std::initializer_list<TMsgDlgBtn> Buttons,
                      const std::vector<std::string>& ButtonCaptions, const std::string& Caption);

// The modal result a button gives.
int ModalResultOf(TMsgDlgBtn button);
// A button's own caption; "&" marks its access key.
const char* DefaultCaptionOf(TMsgDlgBtn button);

// One button as a dialog shows it.
struct TDialogButton {
    int Result;
    std::string Caption;
    bool Replaced; // the caller's caption (shown as written) instead of the button's own
};

// The dialog's Buttons in their layout order, whatever order the caller
// named them in; the i-th takes ButtonCaptions[i] where given.
std::vector<TDialogButton> LaidOutButtons(std::initializer_list<TMsgDlgBtn> Buttons,
                                          const std::vector<std::string>& ButtonCaptions);

} // namespace Tarnwick::Platform
