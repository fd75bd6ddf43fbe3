// The top-level window on GTK 3: draws what the portable form logic asks
// for and reports the close request.
#include "platform/Window.h"

#include "platform/gtk/Form.h"

#include <algorithm>
#include <optional>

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

// How each border kind is drawn: the frame the window manager gives it, the
// user's resizing, the kind of window it is told, what its frame offers and
// whether it has a task-bar entry (tool windows have none).
struct TBorderLook {
    bool Decorated;
    bool Resizable;
    GdkWindowTypeHint TypeHint;
    GdkWMFunction Functions;
    bool SkipTaskbar;
};

constexpr GdkWMFunction AllFunctions = GDK_FUNC_ALL;
constexpr auto MoveAndClose = static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE);

// Indexed by TBorderStyle.
constexpr TBorderLook BorderLooks[] = {
    {false, true, GDK_WINDOW_TYPE_HINT_NORMAL, AllFunctions, false},  // bsNone: full screen needs resizing
    {true, false, GDK_WINDOW_TYPE_HINT_NORMAL, AllFunctions, false},  // bsSingle
    {true, true, GDK_WINDOW_TYPE_HINT_NORMAL, AllFunctions, false},   // bsSizeable
    {true, false, GDK_WINDOW_TYPE_HINT_DIALOG, MoveAndClose, false},  // bsDialog: no minimize or maximize
    {true, false, GDK_WINDOW_TYPE_HINT_UTILITY, AllFunctions, true},  // bsToolWindow
    {true, true, GDK_WINDOW_TYPE_HINT_UTILITY, AllFunctions, true},   // bsSizeToolWin
};

const TBorderLook& LookOf(TBorderStyle style)
{
    return BorderLooks[static_cast<int>(style)];
}

TWindowState StateOf(GdkWindowState state)
{
    if (state & GDK_WINDOW_STATE_ICONIFIED)
        return TWindowState::wsMinimized;
    if (state & GDK_WINDOW_STATE_MAXIMIZED)
        return TWindowState::wsMaximized;
    return TWindowState::wsNormal;
}

class TFormWindow final : public TForm, public IFormWindow {
public:
    TFormWindow()
    {
        g_signal_connect(Window(), "delete-event", G_CALLBACK(OnDeleteEvent), this);
        g_signal_connect(Window(), "window-state-event", G_CALLBACK(OnWindowStateEvent), this);
        g_signal_connect(Window(), "configure-event", G_CALLBACK(OnConfigureEvent), this);
        g_signal_connect_after(Window(), "realize", G_CALLBACK(OnRealized), this);
    }

    void SetCaption(const std::string& caption) override { TForm::SetCaption(caption); }
    std::string Caption() const override { return TForm::Caption(); }

    void SetBorderStyle(TBorderStyle style) override
    {
        GtkWindow* window = Window();
        const TBorderLook& look = LookOf(style);
        FBorder = style;
        gtk_window_set_decorated(window, look.Decorated);
        gtk_window_set_resizable(window, look.Resizable);
        // Told to a shown window too: window managers follow the property.
        gtk_window_set_type_hint(window, look.TypeHint);
        gtk_window_set_skip_taskbar_hint(window, look.SkipTaskbar);
        ApplyFunctions();
        // GTK tells a shown window's new resizability at its next layout; a
        // request that follows at once (maximize after leaving a fixed-size
        // border) would reach the window manager before it and be refused.
        if (gtk_widget_get_realized(GTK_WIDGET(window)))
            gtk_container_check_resize(GTK_CONTAINER(window));
    }
    TBorderStyle BorderStyle() const override { return FBorder; }

    TWindowState WindowState() const override { return FState; }
    void SetWindowState(TWindowState state) override
    {
        GtkWindow* window = Window();
        FState = state;
        switch (state) {
        case TWindowState::wsNormal:
            gtk_window_unmaximize(window);
            gtk_window_deiconify(window);
            break;
        case TWindowState::wsMinimized:
            gtk_window_iconify(window);
            break;
        case TWindowState::wsMaximized:
            gtk_window_deiconify(window);
            gtk_window_maximize(window);
            break;
        }
    }

    void SetKeepAbove(bool value) override
    {
        FKeepAbove = value;
        gtk_window_set_keep_above(Window(), value);
    }
    bool KeepAbove() const override { return FKeepAbove; }

    TRect Bounds() const override
    {
        if (FRequestedBounds)
            return *FRequestedBounds;
        TRect bounds;
        gtk_window_get_position(Window(), &bounds.Left, &bounds.Top);
        gtk_window_get_size(Window(), &bounds.Width, &bounds.Height);
        return bounds;
    }
    // The window manager answers later; until it does, the bounds asked for
    // are the window's.
    void SetBounds(const TRect& bounds) override
    {
        TRect asked = bounds;
        asked.Width = std::max(asked.Width, 1);
        asked.Height = std::max(asked.Height, 1);
        FRequestedBounds = asked;
        gtk_window_move(Window(), asked.Left, asked.Top);
        gtk_window_resize(Window(), asked.Width, asked.Height);
    }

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

    // What the frame offers is a property of the native window, which comes
    // and goes with realization.
    void ApplyFunctions()
    {
        if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(Window())))
            gdk_window_set_functions(window, LookOf(FBorder).Functions);
    }

    static void OnRealized(GtkWidget*, gpointer self) { static_cast<TFormWindow*>(self)->ApplyFunctions(); }

    // The user (or the window manager) changed the state: from now on it is
    // what the window reports.
    static gboolean OnWindowStateEvent(GtkWidget*, GdkEventWindowState* event, gpointer self)
    {
        auto* form = static_cast<TFormWindow*>(self);
        const GdkWindowState changed = event->changed_mask;
        if (changed & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED))
            form->FState = StateOf(event->new_window_state);
        if (changed & GDK_WINDOW_STATE_ABOVE)
            form->FKeepAbove = (event->new_window_state & GDK_WINDOW_STATE_ABOVE) != 0;
        return FALSE;
    }

    static gboolean OnConfigureEvent(GtkWidget*, GdkEvent*, gpointer self)
    {
        static_cast<TFormWindow*>(self)->FRequestedBounds.reset();
        return FALSE;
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

    TBorderStyle FBorder = TBorderStyle::bsSizeable;
    TWindowState FState = TWindowState::wsNormal;
    bool FKeepAbove = false;
    std::optional<TRect> FRequestedBounds;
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
