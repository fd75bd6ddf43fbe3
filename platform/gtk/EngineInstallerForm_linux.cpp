// The installer splash's window on GTK 3: a borderless window with the
// activity indicator drawn by cairo from the portable frame geometry.
#include "platform/EngineInstallerForm.h"

#include <cmath>

#include <gtk/gtk.h>

#include "platform/gtk/Form.h"

namespace Tarnwick::Platform {
namespace {

constexpr double Pi = 3.14159265358979323846;

// Draws one frame of the activity indicator at time `t` (seconds).
void DrawIndicator(cairo_t* cr, TActivityIndicatorType type, double t, double size)
{
    for (const TIndicatorShape& shape : IndicatorFrame(type, t, size)) {
        cairo_save(cr);
        // Each shape is filled into its own group and then painted with its Alpha, so a shape's
        // opacity applies to the whole shape and the colour set by the caller fills it.
        cairo_push_group(cr);
        cairo_new_path(cr);
        if (shape.Dot) {
            cairo_arc(cr, shape.CenterX, shape.CenterY, shape.Radius, 0, 2 * Pi);
        } else {
            cairo_arc(cr, shape.CenterX, shape.CenterY, shape.Outer, shape.Start, shape.End);
            // With an Inner radius the outline returns along the inner arc in reverse, giving a
            // ring segment; without one it closes to the centre, giving a pie wedge.
            if (shape.Inner > 0)
                cairo_arc_negative(cr, shape.CenterX, shape.CenterY, shape.Inner, shape.End, shape.Start);
            else
                cairo_line_to(cr, shape.CenterX, shape.CenterY);
            cairo_close_path(cr);
        }
        cairo_fill(cr);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, shape.Alpha);
        // The explicit save and restore bring back the caller's colour source, because
        // pop_group_to_source leaves the group pattern as the source, which the next shape must
        // not inherit.
        cairo_restore(cr);
    }
}

class TEngineInstallerForm final : public IEngineInstallerForm {
public:
    TEngineInstallerForm();
    ~TEngineInstallerForm() override;

    void SetColor(TRgb color) override;
    void SetIndicatorColor(TActivityIndicatorColor color) override { FIndicatorColor = color; }
    void SetIndicatorType(TActivityIndicatorType type) override { FType = type; }
    void Show() override { gtk_widget_show_all(GTK_WIDGET(FForm.Window())); }
    void Hide() override { gtk_widget_hide(GTK_WIDGET(FForm.Window())); }
    void* Handle() const override { return FForm.Window(); }

private:
    static gboolean DrawActivityIndicator(GtkWidget*, cairo_t* cr, gpointer self);

    TForm FForm;
    GtkCssProvider* FCss = nullptr;
    TActivityIndicatorType FType = TActivityIndicatorType::aitMomentumDots;
    TActivityIndicatorColor FIndicatorColor = TActivityIndicatorColor::aicWhite;
    // Start time in microseconds, taken at construction; every drawn frame measures its animation
    // time from here.
    gint64 FStarted = g_get_monotonic_time();
};

TEngineInstallerForm::TEngineInstallerForm()
{
    GtkWindow* window = FForm.Window();
    gtk_window_set_title(window, "EdgeInstallerForm");
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_default_size(window, SplashFormSize, SplashFormSize);
    // The size request together with the non-resizable flag keeps the window at SplashFormSize on
    // both axes.
    gtk_widget_set_size_request(GTK_WIDGET(window), SplashFormSize, SplashFormSize);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_SPLASHSCREEN);
    gtk_widget_set_name(GTK_WIDGET(window), "EdgeInstallerForm");
    // The user cannot close the splash (Alt+F4 or otherwise).
    g_signal_connect(window, "delete-event", G_CALLBACK(gtk_true), nullptr);
    // The cursor is set on realize because the widget's GdkWindow exists only from then on.
    g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                         GdkCursor* busy = gdk_cursor_new_from_name(gtk_widget_get_display(widget), "progress");
                         gdk_window_set_cursor(gtk_widget_get_window(widget), busy);
                         g_object_unref(busy);
                     }),
                     nullptr);

    GtkWidget* area = gtk_fixed_new();
    GtkWidget* indicator = gtk_drawing_area_new();
    gtk_widget_set_name(indicator, "ActivityIndicator");
    gtk_widget_set_size_request(indicator, SplashIndicatorSize, SplashIndicatorSize);
    gtk_fixed_put(GTK_FIXED(area), indicator, SplashIndicatorLeft, SplashIndicatorTop);
    gtk_container_add(GTK_CONTAINER(window), area);

    // The draw handler receives this form as user data to read FType, FIndicatorColor and
    // FStarted.
    g_signal_connect(indicator, "draw", G_CALLBACK(DrawActivityIndicator), this);
    // Queues a redraw on every frame clock tick; returning G_SOURCE_CONTINUE keeps the animation
    // running.
    gtk_widget_add_tick_callback(
        indicator,
        +[](GtkWidget* widget, GdkFrameClock*, gpointer) -> gboolean {
            gtk_widget_queue_draw(widget);
            return G_SOURCE_CONTINUE;
        },
        nullptr, nullptr);
    // Creates and attaches the CSS provider with the default background, so FCss is set once
    // construction finishes.
    SetColor(SplashDefaultColor);
}

TEngineInstallerForm::~TEngineInstallerForm()
{
    if (FCss)
        g_object_unref(FCss);
}

gboolean TEngineInstallerForm::DrawActivityIndicator(GtkWidget*, cairo_t* cr, gpointer self)
{
    const auto* form = static_cast<const TEngineInstallerForm*>(self);
    // Every colour other than aicBlack draws white.
    const double shade = form->FIndicatorColor == TActivityIndicatorColor::aicBlack ? 0.0 : 1.0;
    cairo_set_source_rgb(cr, shade, shade, shade);
    // Elapsed seconds since construction, e.g. 1,500,000 microseconds gives t = 1.5.
    const double t = static_cast<double>(g_get_monotonic_time() - form->FStarted) / 1e6;
    DrawIndicator(cr, form->FType, t, SplashIndicatorSize);
    // FALSE lets any further draw handlers of the widget run.
    return FALSE;
}

void TEngineInstallerForm::SetColor(TRgb color)
{
    // For color {0,120,215} the rule reads background-color: rgb(0,120,215) and targets the window
    // named at construction.
    gchar* css = g_strdup_printf("#EdgeInstallerForm { background-color: rgb(%u,%u,%u); }", color.R, color.G, color.B);
    // The provider is created and attached only once; later calls reload it, replacing the
    // previous rule, and a parse error is not reported.
    if (!FCss) {
        FCss = gtk_css_provider_new();
        gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(FForm.Window())),
                                       GTK_STYLE_PROVIDER(FCss), GTK_STYLE_PROVIDER_PRIORITY_USER);
    }
    gtk_css_provider_load_from_data(FCss, css, -1, nullptr);
    g_free(css);
}

} // namespace

std::unique_ptr<IEngineInstallerForm> CreateEngineInstallerForm()
{
    return std::make_unique<TEngineInstallerForm>();
}

} // namespace Tarnwick::Platform
