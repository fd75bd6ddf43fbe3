// The main window's menu bar: a GtkMenuBar built from the bridge's item tree.
// Items show their access keys as mnemonics and their images beside the
// caption (greyed while disabled); a click on an item without a submenu
// reports its id.

#include "platform/Menus.h"
#include "platform/Window.h"
#include "platform/gtk/MenuBase_gtk.h"
#include "platform/gtk/MenuImages.h"
#include "shared/bridge/MenuItems.h"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

namespace Tarnwick::Platform {

namespace {

using Shared::Bridge::IsMenuSeparator;

constexpr int ImageSpacing = 6;

// A menu item's caption with its image in front, when it has one.
GtkWidget* ItemContent(const TMenuItem& Item, const std::string& Caption, int ScaleFactor)
{
    GtkWidget* Label = gtk_label_new_with_mnemonic(Caption.c_str());
    gtk_label_set_xalign(GTK_LABEL(Label), 0.0F);
    if (Item.Image.empty())
        return Label;
    GtkWidget* Box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, ImageSpacing);
    GdkPixbuf* Pixbuf = MenuPixbuf(Item.Image, MenuImageSize * ScaleFactor, !Item.Enabled);
    cairo_surface_t* Surface = gdk_cairo_surface_create_from_pixbuf(Pixbuf, ScaleFactor, nullptr);
    g_object_unref(Pixbuf);
    gtk_box_pack_start(GTK_BOX(Box), gtk_image_new_from_surface(Surface), FALSE, FALSE, 0);
    cairo_surface_destroy(Surface);
    gtk_box_pack_start(GTK_BOX(Box), Label, TRUE, TRUE, 0);
    return Box;
}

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

private:
    void Rebuild() override
    {
        GList* Children = gtk_container_get_children(GTK_CONTAINER(FMenuBar));
        for (GList* Child = Children; Child != nullptr; Child = Child->next)
            gtk_widget_destroy(GTK_WIDGET(Child->data));
        g_list_free(Children);
        Fill(FMenuBar, Items());
    }

    gpointer NewNode(const TMenuItem& Item, const std::string& Caption) override
    {
        if (IsMenuSeparator(Item))
            return gtk_separator_menu_item_new();
        GtkWidget* Widget = gtk_menu_item_new();
        gtk_container_add(GTK_CONTAINER(Widget), ItemContent(Item, Caption, gtk_widget_get_scale_factor(FMenuBar)));
        gtk_widget_set_sensitive(Widget, Item.Enabled);
        return Widget;
    }

    gpointer SubmenuOf(gpointer Entry) override
    {
        GtkWidget* Submenu = gtk_menu_new();
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(Entry), Submenu);
        return Submenu;
    }

    void Append(gpointer Parent, gpointer Child) override
    {
        gtk_menu_shell_append(GTK_MENU_SHELL(Parent), GTK_WIDGET(Child));
        gtk_widget_show_all(GTK_WIDGET(Child));
    }

    IFormWindow& FWindow;
    GtkWidget* FMenuBar;
    bool FAttached = false;
};

} // namespace

std::unique_ptr<IMainMenu> CreateMainMenu(IFormWindow& Window)
{
    return std::make_unique<TGtkMainMenu>(Window);
}

} // namespace Tarnwick::Platform
