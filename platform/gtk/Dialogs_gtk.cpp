// The message dialog on GTK 3.
#include <algorithm>

#include <gtk/gtk.h>

#include "platform/Dialogs.h"
#include "platform/gtk/Form.h"

namespace Tarnwick::Platform {
namespace {

// Room the window manager's frame and the dialog's icon and buttons take
// beside the text, and the widest a line of text gets.
constexpr int FrameAllowance = 48;
constexpr int ButtonsAllowance = 160;
constexpr int MaxLineChars = 80;

// The label inside `widget` that shows `text`, or null.
GtkWidget* FindLabel(GtkWidget* widget, const std::string& text)
{
    if (GTK_IS_LABEL(widget) && text == gtk_label_get_text(GTK_LABEL(widget)))
        return widget;
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* child = children; child && !found; child = child->next)
        found = FindLabel(GTK_WIDGET(child->data), text);
    g_list_free(children);
    return found;
}

// Long text wraps, also inside words, and scrolls when the screen cannot
// hold it: the dialog and its buttons always fit the work area.
void FitTextToScreen(GtkWidget* dialog, const std::string& text)
{
    const GdkRectangle area = PrimaryWorkArea();
    GtkWidget* label = FindLabel(dialog, text);
    if (!label)
        return;
    GtkWidget* messageArea = gtk_widget_get_parent(label);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(label), MaxLineChars);

    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller),
                                               std::max(area.height - FrameAllowance - ButtonsAllowance, 1));
    gtk_scrolled_window_set_max_content_width(GTK_SCROLLED_WINDOW(scroller),
                                              std::max(area.width - FrameAllowance - ButtonsAllowance, 1));
    g_object_ref(label);
    gtk_container_remove(GTK_CONTAINER(messageArea), label);
    gtk_container_add(GTK_CONTAINER(scroller), label);
    g_object_unref(label);
    gtk_box_pack_start(GTK_BOX(messageArea), scroller, TRUE, TRUE, 0);
    gtk_box_reorder_child(GTK_BOX(messageArea), scroller, 0);
    gtk_widget_show(scroller);
    // The window itself never grows past the work area either.
    GdkGeometry limits{};
    limits.max_width = std::max(area.width - FrameAllowance, 1);
    limits.max_height = std::max(area.height - FrameAllowance, 1);
    gtk_window_set_geometry_hints(GTK_WINDOW(dialog), nullptr, &limits, GDK_HINT_MAX_SIZE);
}

// GTK marks the access key with "_" where our captions use "&".
std::string WithGtkMnemonic(std::string caption)
{
    std::replace(caption.begin(), caption.end(), '&', '_');
    return caption;
}

} // namespace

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
    FitTextToScreen(dialog, Text);
    // The kind's icon beside the text, as desktop message boxes show it.
    if (Kind != TMsgDlgType::mtCustom) {
        GtkWidget* icon = gtk_image_new_from_icon_name(Kind == TMsgDlgType::mtError ? "dialog-error" : "dialog-question",
                                                       GTK_ICON_SIZE_DIALOG);
        gtk_widget_show(icon);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), icon);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }

    for (const TDialogButton& laidOut : LaidOutButtons(Buttons, ButtonCaptions)) {
        const std::string label = laidOut.Replaced ? laidOut.Caption : WithGtkMnemonic(laidOut.Caption);
        GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog), label.c_str(), laidOut.Result);
        gtk_button_set_use_underline(GTK_BUTTON(button), !laidOut.Replaced);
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
