// The main window's menu bar: a GtkMenuBar built from the bridge's item tree.
// Items show their access keys as mnemonics and their images beside the
// caption (greyed while disabled); a click on an item without a submenu
// reports its id.

#include "platform/gtk/MainMenu_gtk.h"

#include "platform/Window.h"
#include "platform/gtk/MenuBase_gtk.h"
#include "platform/gtk/MenuImages.h"
#include "shared/bridge/MenuItems.h"

#include <memory>
#include <utility>

namespace Tarnwick::Platform {

namespace {

using Shared::Bridge::IsMenuSeparator;

constexpr int ImageSpacing = 6;

struct TSurfaceDestroy {
    void operator()(cairo_surface_t* Surface) const { cairo_surface_destroy(Surface); }
};
using TSurfacePtr = std::unique_ptr<cairo_surface_t, TSurfaceDestroy>;

class TGtkMainMenu final : public TGtkMenuBase<IMainMenu> {
public:
    explicit TGtkMainMenu(IFormWindow& Window)
        : TGtkMenuBase("activate"), FWindow(Window), FMenuBar(g_object_ref_sink(gtk_menu_bar_new()))
    {
        gtk_widget_show(FMenuBar);
    }

    // The window keeps the menu bar it holds until it goes itself.
    ~TGtkMainMenu() override { g_object_unref(FMenuBar); }

    void AttachToMainWindow() override
    {
        if (FAttached)
            return;
        FWindow.SetMenuBar(FMenuBar);
        FAttached = true;
    }

    GtkWidget* MenuBar() const { return FMenuBar; }

private:
    void Rebuild() override { TGtkMenuBase::Rebuild(FMenuBar); }

    int ScaleFactor() const { return gtk_widget_get_scale_factor(FMenuBar); }

    // The image's surface at the menu's size in device pixels, drawn at the
    // widget's scale.
    cairo_surface_t* ItemSurface(const TMenuItem& Item) const
    {
        const int Scale = ScaleFactor();
        return FImages.Get(Item.Image, MenuImageSize * Scale, !Item.Enabled).get();
    }

    void CheckShownImage(std::span<const std::uint8_t> Image) const override
    {
        FImages.Get(Image, MenuImageSize * ScaleFactor(), false);
    }

    // A menu item's caption with its image in front, when it has one.
    GtkWidget* ItemContent(const TMenuItem& Item, const std::string& Caption) const
    {
        GtkWidget* Label = gtk_label_new_with_mnemonic(Caption.c_str());
        gtk_label_set_xalign(GTK_LABEL(Label), 0.0F);
        if (Item.Image.empty())
            return Label;
        GtkWidget* Box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, ImageSpacing);
        gtk_box_pack_start(GTK_BOX(Box), gtk_image_new_from_surface(ItemSurface(Item)), FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(Box), Label, TRUE, TRUE, 0);
        return Box;
    }

    gpointer NewNode(const TMenuItem& Item, const std::string& Caption) override
    {
        if (IsMenuSeparator(Item))
            return gtk_separator_menu_item_new();
        GtkWidget* Widget = gtk_menu_item_new();
        gtk_container_add(GTK_CONTAINER(Widget), ItemContent(Item, Caption));
        gtk_widget_set_sensitive(Widget, Item.Enabled);
        return Widget;
    }

    void UpdateNode(gpointer Node, const TMenuItem& Item, const std::string& Caption) override
    {
        GtkWidget* Widget = GTK_WIDGET(Node);
        if (GtkWidget* Content = gtk_bin_get_child(GTK_BIN(Widget)))
            gtk_widget_destroy(Content);
        GtkWidget* Content = ItemContent(Item, Caption);
        gtk_container_add(GTK_CONTAINER(Widget), Content);
        gtk_widget_show_all(Content);
        gtk_widget_set_sensitive(Widget, Item.Enabled);
    }

    gpointer SubmenuOf(gpointer Entry) override
    {
        GtkWidget* Submenu = gtk_menu_new();
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(Entry), Submenu);
        return Submenu;
    }

    // A menu shell finds the end of its list by walking it, and its start
    // at once: the children go in from the last one.
    void AddNodes(gpointer Parent, const std::vector<gpointer>& Children) override
    {
        for (auto Child = Children.rbegin(); Child != Children.rend(); ++Child) {
            gtk_menu_shell_prepend(GTK_MENU_SHELL(Parent), GTK_WIDGET(*Child));
            gtk_widget_show_all(GTK_WIDGET(*Child));
        }
    }

    // From the first child on, each removal finds its child at the list's start.
    void RemoveNodes(gpointer Parent) override
    {
        GList* Children = gtk_container_get_children(GTK_CONTAINER(Parent));
        for (GList* Child = Children; Child != nullptr; Child = Child->next)
            gtk_widget_destroy(GTK_WIDGET(Child->data));
        g_list_free(Children);
    }

    IFormWindow& FWindow;
    GtkWidget* FMenuBar;
    bool FAttached = false;
    // The images shown, each decoded once (CheckImage runs on a const menu).
    mutable TMenuImageCache<TSurfacePtr> FImages{[this](GdkPixbuf* Square) {
        return TSurfacePtr(gdk_cairo_surface_create_from_pixbuf(Square, ScaleFactor(), nullptr));
    }};
};

} // namespace

std::unique_ptr<IMainMenu> CreateMainMenu(IFormWindow& Window)
{
    return std::make_unique<TGtkMainMenu>(Window);
}

GtkWidget* NativeMenuBarOf(const IMainMenu& Menu)
{
    return dynamic_cast<const TGtkMainMenu&>(Menu).MenuBar();
}

} // namespace Tarnwick::Platform
