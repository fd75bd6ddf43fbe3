#include <algorithm>
#include <array>

#include <gtk/gtk.h>

#include "platform/Dialogs.h"
#include "platform/gtk/Form.h"

namespace Tarnwick::Platform {
namespace {

struct TButtonInfo {
    TMsgDlgBtn Button;
    int Result;
    const char* Caption;
};

constexpr std::array<TButtonInfo, 12> ButtonTable{{
    {TMsgDlgBtn::mbYes, mrYes, "_Yes"},
    {TMsgDlgBtn::mbNo, mrNo, "_No"},
    {TMsgDlgBtn::mbOK, mrOk, "_OK"},
    {TMsgDlgBtn::mbCancel, mrCancel, "_Cancel"},
    {TMsgDlgBtn::mbAbort, mrAbort, "_Abort"},
    {TMsgDlgBtn::mbRetry, mrRetry, "_Retry"},
    {TMsgDlgBtn::mbIgnore, mrIgnore, "_Ignore"},
    {TMsgDlgBtn::mbAll, mrAll, "_All"},
    {TMsgDlgBtn::mbNoToAll, mrNoToAll, "N_o to All"},
    {TMsgDlgBtn::mbYesToAll, mrYesToAll, "Yes to _All"},
    {TMsgDlgBtn::mbHelp, mrHelp, "_Help"},
    {TMsgDlgBtn::mbClose, mrClose, "_Close"},
}};

const TButtonInfo& InfoOf(TMsgDlgBtn button)
{
    return ButtonTable[static_cast<std::size_t>(button)];
}

} // namespace

int ModalResultOf(TMsgDlgBtn button)
{
    return InfoOf(button).Result;
}

const char* DefaultCaptionOf(TMsgDlgBtn button)
{
    return InfoOf(button).Caption;
}

int ShowMessageDialog(const std::string& Text, TMsgDlgType Kind, std::initializer_list<TMsgDlgBtn> Buttons,
                      const std::vector<std::string>& ButtonCaptions, const std::string& Caption)
{
    const GtkMessageType type = Kind == TMsgDlgType::mtError          ? GTK_MESSAGE_ERROR
                                : Kind == TMsgDlgType::mtConfirmation ? GTK_MESSAGE_QUESTION
                                                                      : GTK_MESSAGE_OTHER;
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", Text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), Caption.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_style_context_add_class(gtk_widget_get_style_context(dialog), NativeStyleClass);
    // The kind's icon beside the text, as desktop message boxes show it.
    if (Kind != TMsgDlgType::mtCustom) {
        GtkWidget* icon = gtk_image_new_from_icon_name(Kind == TMsgDlgType::mtError ? "dialog-error" : "dialog-question",
                                                       GTK_ICON_SIZE_DIALOG);
        gtk_widget_show(icon);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), icon);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }

    // Walk the buttons in layout order, whatever order the caller named them in.
    std::size_t index = 0;
    for (const TButtonInfo& info : ButtonTable) {
        if (std::find(Buttons.begin(), Buttons.end(), info.Button) == Buttons.end())
            continue;
        const bool replaced = index < ButtonCaptions.size();
        GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog),
                                                  replaced ? ButtonCaptions[index].c_str() : info.Caption, info.Result);
        gtk_button_set_use_underline(GTK_BUTTON(button), !replaced);
        ++index;
    }
    if (std::find(Buttons.begin(), Buttons.end(), TMsgDlgBtn::mbYes) != Buttons.end())
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), mrYes);

    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // Escape and the close box end the dialog as its Cancel button would; a
    // dialog without one reports the same result.
    if (response == GTK_RESPONSE_DELETE_EVENT || response == GTK_RESPONSE_NONE)
        return mrCancel;
    return response;
}

} // namespace Tarnwick::Platform
