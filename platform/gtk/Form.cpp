// Base of our GTK 3 top-level windows: style class and rounded-corner request.
#include "platform/gtk/Form.h"

namespace Tarnwick::Platform {
namespace {

constexpr const char* CornerRequestKey = "twk-corner-request";

// X11 and Wayland have no standard request for rounded window corners; the
// request is recorded on the window so that it is visible to the toolkit
// layer (and to tests), and asked of nothing else.
void RequestCornerPreference(GtkWindow* window, std::uint32_t value)
{
    g_object_set_data(G_OBJECT(window), CornerRequestKey, GUINT_TO_POINTER(value + 1));
}

} // namespace

TForm::TForm() : TForm(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))) {}

TForm::TForm(GtkWindow* window) : FWindow(window)
{
    g_object_ref_sink(FWindow);
    Attach();
}

TForm::~TForm()
{
    g_signal_handlers_disconnect_by_data(FWindow, this);
    gtk_widget_destroy(GTK_WIDGET(FWindow));
    g_object_unref(FWindow);
}

void TForm::Attach()
{
    gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(FWindow)), NativeStyleClass);
    g_signal_connect(FWindow, "realize", G_CALLBACK(OnRealize), this);
    if (gtk_widget_get_realized(GTK_WIDGET(FWindow)))
        ApplyRoundedCorners();
}

void TForm::OnRealize(GtkWidget*, gpointer self)
{
    static_cast<TForm*>(self)->ApplyRoundedCorners();
}

void TForm::SetRoundedCorners(TRoundedCornerType value)
{
    FRoundedCorners = value;
    ApplyRoundedCorners();
}

void TForm::ApplyRoundedCorners()
{
    if (gtk_widget_get_realized(GTK_WIDGET(FWindow)))
        RequestCornerPreference(FWindow, CornerPreferenceValue(FRoundedCorners));
}

std::int64_t TForm::LastCornerRequest(GtkWindow* window)
{
    return static_cast<std::int64_t>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(window), CornerRequestKey))) - 1;
}

void TForm::SetCaption(const std::string& caption)
{
    gtk_window_set_title(FWindow, caption.c_str());
}

std::string TForm::Caption() const
{
    const char* title = gtk_window_get_title(FWindow);
    return title ? title : "";
}

GdkRectangle PrimaryWorkArea()
{
    GdkRectangle area{0, 0, 800, 600};
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (monitor)
        gdk_monitor_get_workarea(monitor, &area);
    return area;
}

} // namespace Tarnwick::Platform
