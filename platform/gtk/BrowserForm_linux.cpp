// The browser view's widgets on GTK 3: the web view and the progress
// marquee below it. What the view does with the engine's events is in
// shared/BrowserFormEvents.cpp.
#include "shared/BrowserForm.h"

#include <utility>

#include <gtk/gtk.h>

namespace Tarnwick::Shared {
namespace {

constexpr int ProgressBarHeight = 4;
constexpr guint PulseIntervalMs = 80;

} // namespace

struct TBrowserForm::TWidgets {
    GtkWidget* Form = nullptr;
    GtkWidget* ProgressBar = nullptr;
    guint PulseSource = 0;

    ~TWidgets()
    {
        if (PulseSource)
            g_source_remove(PulseSource);
        g_object_unref(Form);
    }

    void HideProgressBar()
    {
        if (PulseSource)
            g_source_remove(PulseSource);
        PulseSource = 0;
        gtk_widget_hide(ProgressBar);
    }
};

TBrowserForm::TBrowserForm(TEngineOptions engineOptions) : FWidgets(std::make_unique<TWidgets>())
{
    FWidgets->Form = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    g_object_ref_sink(FWidgets->Form);
    gtk_widget_set_name(FWidgets->Form, "BrowserForm");
    // A marquee until the first navigation completes.
    FWidgets->ProgressBar = gtk_progress_bar_new();
    gtk_widget_set_name(FWidgets->ProgressBar, "ProgressBar");
    gtk_widget_set_size_request(FWidgets->ProgressBar, -1, ProgressBarHeight);
    gtk_box_pack_end(GTK_BOX(FWidgets->Form), FWidgets->ProgressBar, FALSE, FALSE, 0);
    FWidgets->PulseSource = g_timeout_add(
        PulseIntervalMs,
        +[](gpointer bar) -> gboolean {
            gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar));
            return G_SOURCE_CONTINUE;
        },
        FWidgets->ProgressBar);
    gtk_widget_show_all(FWidgets->Form);
    FormCreate(std::move(engineOptions));
}

TBrowserForm::~TBrowserForm()
{
    FEdgeBrowser.reset(); // closes the browser
}

void* TBrowserForm::Widget() const
{
    return FWidgets->Form;
}

bool TBrowserForm::ProgressBarVisible() const
{
    return gtk_widget_get_visible(FWidgets->ProgressBar);
}

void TBrowserForm::PlaceWebView(void* widget)
{
    GtkWidget* host = static_cast<GtkWidget*>(widget);
    gtk_widget_set_hexpand(host, TRUE);
    gtk_widget_set_vexpand(host, TRUE);
    gtk_box_pack_start(GTK_BOX(FWidgets->Form), host, TRUE, TRUE, 0);
    gtk_widget_show(host);
}

void TBrowserForm::HideProgressBar()
{
    FWidgets->HideProgressBar();
}

void TBrowserForm::FocusHost()
{
    GtkWidget* toplevel = gtk_widget_get_toplevel(FWidgets->Form);
    if (gtk_widget_is_toplevel(toplevel) && GTK_IS_WINDOW(toplevel))
        gtk_window_present(GTK_WINDOW(toplevel));
}

} // namespace Tarnwick::Shared
