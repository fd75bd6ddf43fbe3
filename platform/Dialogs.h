// The message dialog as portable code asks for it; its GTK 3 form is platform/gtk/Dialogs_gtk.cpp.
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
// The platform's own caption of a button.
const char* DefaultCaptionOf(TMsgDlgBtn button);

} // namespace Tarnwick::Platform
