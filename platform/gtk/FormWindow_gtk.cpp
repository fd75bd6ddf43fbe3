// The top-level window on GTK 3: draws what the portable form logic asks
// for and reports the close request.
#include "platform/Window.h"

#include "platform/gtk/Form.h"

namespace Tarnwick::Platform {
namespace {

// The largest size a window may have on X (its sizes are 16-bit): the
// stand-in for "no largest size".
constexpr int NoLargestSize = 32767;

// A limit of 0 means none.
int LimitOr(int value, int none)
{
    return value > 0 ? value : none;
}

void SetWindowFunctions(GtkWidget* widget, GdkWMFunction functions)
{
    if (GdkWindow* window = gtk_widget_get_window(widget))
        gdk_window_set_functions(window, functions);
}

class TFormWindow final : public TForm, public IFormWindow {
public:
    TFormWindow() { g_signal_connect(Window(), "delete-event", G_CALLBACK(OnDeleteEvent), this); }

    void SetCaption(const std::string& caption) override { TForm::SetCaption(caption); }
    std::string Caption() const override { return TForm::Caption(); }

    void SetBorderStyle(TBorderStyle style) override
    {
        GtkWindow* window = Window();
        switch (style) {
        case TBorderStyle::bsNone:
            gtk_window_set_decorated(window, FALSE);
            break;
        case TBorderStyle::bsSingle:
            gtk_window_set_resizable(window, FALSE);
            break;
        case TBorderStyle::bsDialog:
            gtk_window_set_resizable(window, FALSE);
            gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
            g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                                 SetWindowFunctions(widget, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
                             }),
                             nullptr);
            break;
        case TBorderStyle::bsToolWindow:
            gtk_window_set_resizable(window, FALSE);
            gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
            break;
        case TBorderStyle::bsSizeToolWin:
            gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
            break;
        case TBorderStyle::bsSizeable:
            break;
        }
    }

    void Maximize() override { gtk_window_maximize(Window()); }
    void SetKeepAbove(bool value) override { gtk_window_set_keep_above(Window(), value); }
    void SetDefaultSize(int width, int height) override { gtk_window_set_default_size(Window(), width, height); }

    void SetSizeLimits(const TSizeLimits& limits) override
    {
        GdkGeometry hints{};
        hints.min_width = LimitOr(limits.MinWidth, 1);
        hints.min_height = LimitOr(limits.MinHeight, 1);
        hints.max_width = LimitOr(limits.MaxWidth, NoLargestSize);
        hints.max_height = LimitOr(limits.MaxHeight, NoLargestSize);
        gtk_window_set_geometry_hints(Window(), nullptr, &hints,
                                      static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    }

    void SetCentered(bool value) override
    {
        gtk_window_set_position(Window(), value ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
    }

    TRect WorkArea() const override
    {
        const GdkRectangle area = PrimaryWorkArea();
        return {area.x, area.y, area.width, area.height};
    }

    void SetContent(void* nativeControl) override { ReplaceChild(FContent, nativeControl); }
    void SetMenuBar(void* nativeMenuBar) override { ReplaceChild(FMenuBar, nativeMenuBar); }

    void Show() override { gtk_widget_show(GTK_WIDGET(Window())); }
    void Hide() override { gtk_widget_hide(GTK_WIDGET(Window())); }
    void Present() override { gtk_window_present(Window()); }
    void Close() override { gtk_window_close(Window()); }

private:
    // The content fills the window alone; with a menu bar both go into a
    // vertical box, the menu bar on top.
    void ReplaceChild(GtkWidget*& slot, void* widget)
    {
        GtkContainer* window = GTK_CONTAINER(Window());
        if (FContent)
            g_object_ref(FContent);
        if (FContent)
            gtk_container_remove(GTK_CONTAINER(gtk_widget_get_parent(FContent)), FContent);
        if (FMenuBar)
            gtk_container_remove(GTK_CONTAINER(FBox), FMenuBar);
        if (FBox)
            gtk_container_remove(window, FBox);
        FBox = nullptr;
        GtkWidget* keptContent = FContent;
        slot = static_cast<GtkWidget*>(widget);
        if (FMenuBar) {
            FBox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
            gtk_box_pack_start(GTK_BOX(FBox), FMenuBar, FALSE, FALSE, 0);
            if (FContent)
                gtk_box_pack_start(GTK_BOX(FBox), FContent, TRUE, TRUE, 0);
            gtk_container_add(window, FBox);
            gtk_widget_show(FBox);
            gtk_widget_show(FMenuBar);
        } else if (FContent) {
            gtk_container_add(window, FContent);
        }
        if (FContent)
            gtk_widget_show(FContent);
        if (keptContent)
            g_object_unref(keptContent);
    }

    static gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self)
    {
        auto* form = static_cast<TFormWindow*>(self);
        if (form->OnCloseQuery && !form->OnCloseQuery())
            return TRUE;
        if (form->OnClose)
            form->OnClose();
        form->Hide();
        return TRUE;
    }

    GtkWidget* FBox = nullptr;
    GtkWidget* FContent = nullptr;
    GtkWidget* FMenuBar = nullptr;
};

} // namespace

std::unique_ptr<IFormWindow> CreateFormWindow()
{
    return std::make_unique<TFormWindow>();
}

} // namespace Tarnwick::Platform
