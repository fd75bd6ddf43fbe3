#include "runtime/MainForm.h"

#include "platform/gtk/Application.h"
#include "runtime/ExeZipLoader.h"

namespace Tarnwick::Runtime {

TMainForm::TMainForm(const TStartupState& startup)
{
    GtkWindow* window = Window();
    SetCaption(startup.AppName);
    gtk_window_set_default_size(window, 800, 600);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                         Platform::TApplication::Terminate();
                         return TRUE;
                     }),
                     nullptr);
}

void TMainForm::Show()
{
    gtk_widget_show_all(GTK_WIDGET(Window()));
}

} // namespace Tarnwick::Runtime
