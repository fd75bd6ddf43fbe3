// The password prompt's dialog on GTK 3: it draws and reports key presses;
// the prompt's steps decide when it ends.
#include "platform/RequirePasswordForm.h"

#include <gtk/gtk.h>

#include "platform/Dialogs.h"
#include "platform/Resources.h"
#include "platform/gtk/Form.h"

TWK_DECLARE_RESOURCE(twk_icon_key_16)
TWK_DECLARE_RESOURCE(twk_icon_key_32)

namespace Tarnwick::Platform {
namespace {


GdkPixbuf* LoadPng(std::string_view bytes)
{
    GInputStream* stream =
        g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
    g_object_unref(stream);
    return pixbuf;
}

// The key image in the size that suits the screen's scaling.
GdkPixbuf* KeyImage(GtkWidget* widget)
{
    return LoadPng(gtk_widget_get_scale_factor(widget) > 1 ? TWK_RESOURCE_VIEW(twk_icon_key_32)
                                                           : TWK_RESOURCE_VIEW(twk_icon_key_16));
}

class TDialogForm : public TForm {
public:
    TDialogForm() : TForm(GTK_WINDOW(gtk_dialog_new())) {}
};

// The prompt's dialog: a fixed-size dialog border around the edit box.
class TPasswordDialog final : public IPasswordDialog {
public:
    TPasswordDialog();
    void SetCaption(const std::string& caption) override { FForm.SetCaption(caption); }
    std::string TypedText() const override { return gtk_entry_get_text(GTK_ENTRY(FPasswordEdit)); }
    void EndModal(int modalResult) override { gtk_dialog_response(GTK_DIALOG(FForm.Window()), modalResult); }
    int RunModal() override
    {
        const int response = gtk_dialog_run(GTK_DIALOG(FForm.Window()));
        gtk_widget_hide(GTK_WIDGET(FForm.Window()));
        return response;
    }

private:
    TDialogForm FForm;
    GtkWidget* FPasswordEdit = nullptr;
};

TPasswordDialog::TPasswordDialog()
{
    GtkWindow* window = FForm.Window();
    gtk_window_set_title(window, "[App Name]");
    gtk_window_set_modal(window, TRUE);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_skip_taskbar_hint(window, FALSE);
    // A dialog border: it can be moved and closed, nothing else.
    g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                         gdk_window_set_functions(gtk_widget_get_window(widget),
                                                  static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
                     }),
                     nullptr);

    // Escape does not cancel: only the close box, Alt+F4 or the system menu
    // end the prompt (the dialog's key binding for Escape emits "close").
    g_signal_connect(window, "close",
                     G_CALLBACK(+[](GtkDialog* dialog, gpointer) { g_signal_stop_emission_by_name(dialog, "close"); }),
                     nullptr);

    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(window));
    gtk_container_set_border_width(GTK_CONTAINER(content), 0);
    GtkWidget* area = gtk_fixed_new();
    gtk_widget_set_size_request(area, PasswordClientWidth, PasswordClientHeight);
    gtk_box_pack_start(GTK_BOX(content), area, TRUE, TRUE, 0);

    GtkWidget* edit = gtk_entry_new();
    gtk_widget_set_name(edit, "PasswordEdit");
    gtk_entry_set_visibility(GTK_ENTRY(edit), FALSE);
    gtk_entry_set_invisible_char(GTK_ENTRY(edit), '*');
    gtk_widget_set_size_request(edit, PasswordEditWidth, PasswordEditHeight);
    GdkPixbuf* key = KeyImage(edit);
    gtk_entry_set_icon_from_pixbuf(GTK_ENTRY(edit), GTK_ENTRY_ICON_PRIMARY, key);
    gtk_entry_set_icon_activatable(GTK_ENTRY(edit), GTK_ENTRY_ICON_PRIMARY, FALSE);
    g_object_unref(key);
    gtk_fixed_put(GTK_FIXED(area), edit, PasswordEditLeft, PasswordEditTop);
    FPasswordEdit = edit;

    g_signal_connect(edit, "key-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey*, gpointer self) -> gboolean {
                         auto* dialog = static_cast<TPasswordDialog*>(self);
                         if (dialog->OnKeyUp)
                             dialog->OnKeyUp();
                         return FALSE;
                     }),
                     this);
    gtk_widget_show_all(content);
    gtk_widget_grab_focus(edit);
}

} // namespace

std::unique_ptr<IPasswordDialog> CreatePasswordDialog()
{
    return std::make_unique<TPasswordDialog>();
}

} // namespace Tarnwick::Platform
