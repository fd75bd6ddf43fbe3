// The page's script dialogs on GTK 3: a GtkMessageDialog each, answered
// through its "response" signal while the main loop goes on; the engine waits
// for the answer on its own.
#include "platform/gtk/ScriptDialog_gtk.h"

#include "platform/gtk/WebKitFunctions.h"

namespace Tarnwick::Platform {
namespace {

// The two answers of a dialog: its accept button and its cancel button
// (none for an alert, which only has OK).
struct TScriptDialogButtons {
    const char* Accept;
    const char* Cancel;
};

TScriptDialogButtons ButtonsOf(WebKitScriptDialogType type)
{
    switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
        return {"_OK", nullptr};
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        return {"_Leave Page", "_Stay on Page"};
    default:
        return {"_OK", "_Cancel"};
    }
}

// What one open dialog answers for; lives as long as its window.
struct TOpenScriptDialog {
    WebKitScriptDialog* Dialog;
    GtkWidget* Entry; // the prompt's text box; null for other kinds
};

// The user's answer goes to the page; the window then closes, which lets
// the engine go on (see ForgetScriptDialog).
void OnScriptDialogResponse(GtkDialog* window, gint response, gpointer data)
{
    const auto* open = static_cast<TOpenScriptDialog*>(data);
    const bool accepted = response == GTK_RESPONSE_OK;
    switch (Engine.webkit_script_dialog_get_dialog_type(open->Dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        Engine.webkit_script_dialog_confirm_set_confirmed(open->Dialog, accepted);
        break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        // A prompt cancelled gives null: the engine's answer without a text.
        if (accepted)
            Engine.webkit_script_dialog_prompt_set_text(open->Dialog, gtk_entry_get_text(GTK_ENTRY(open->Entry)));
        break;
    default:
        break;
    }
    gtk_widget_destroy(GTK_WIDGET(window));
}

// The window is gone (answered, or destroyed with its owner): the engine's
// dialog closes, with the answer set, or as cancelled when none was.
void ForgetScriptDialog(gpointer data)
{
    auto* open = static_cast<TOpenScriptDialog*>(data);
    Engine.webkit_script_dialog_close(open->Dialog);
    Engine.webkit_script_dialog_unref(open->Dialog);
    delete open;
}

GtkWidget* AddPromptEntry(GtkWidget* window, WebKitScriptDialog* dialog)
{
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), Engine.webkit_script_dialog_prompt_get_default_text(dialog));
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(window));
    gtk_box_pack_end(GTK_BOX(area), entry, FALSE, FALSE, 0);
    gtk_widget_show(entry);
    return entry;
}

} // namespace

void ShowScriptDialog(WebKitScriptDialog* dialog, GtkWindow* owner, const std::string& title)
{
    const WebKitScriptDialogType type = Engine.webkit_script_dialog_get_dialog_type(dialog);
    GtkWidget* window =
        gtk_message_dialog_new(owner, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s",
                               Engine.webkit_script_dialog_get_message(dialog));
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    const TScriptDialogButtons buttons = ButtonsOf(type);
    if (buttons.Cancel)
        gtk_dialog_add_button(GTK_DIALOG(window), buttons.Cancel, GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(window), buttons.Accept, GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(window), GTK_RESPONSE_OK);
    auto* open = new TOpenScriptDialog{Engine.webkit_script_dialog_ref(dialog), nullptr};
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT)
        open->Entry = AddPromptEntry(window, dialog);
    // Forgotten once, with the window, whichever way it goes.
    g_object_set_data_full(G_OBJECT(window), "twk-script-dialog", open, ForgetScriptDialog);
    g_signal_connect(window, "response", G_CALLBACK(OnScriptDialogResponse), open);
    gtk_widget_show(window);
    if (open->Entry)
        gtk_widget_grab_focus(open->Entry);
}

} // namespace Tarnwick::Platform
