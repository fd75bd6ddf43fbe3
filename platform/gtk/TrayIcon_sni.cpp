// The tray icon: a StatusNotifierItem on the session bus, registered with the
// desktop's org.kde.StatusNotifierWatcher, with its menu exported as
// com.canonical.dbusmenu (libdbusmenu-glib). The tray host calls Activate on
// a primary click and shows the exported menu itself; a menu event "clicked"
// on an item without a submenu reports the item's id. Without a session bus
// or a watcher the icon simply shows nowhere.

#include "platform/Menus.h"
#include "platform/Resources.h"
#include "platform/gtk/MenuBase_gtk.h"
#include "platform/gtk/MenuImages.h"
#include "shared/bridge/MenuItems.h"

#include <gio/gio.h>
#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>

// The application icon that IconPixmaps reads through TWK_RESOURCE_VIEW.
TWK_DECLARE_RESOURCE(twk_app_icon)

namespace Tarnwick::Platform {

namespace {

using Shared::Bridge::IsMenuSeparator;

constexpr const char* ItemPath = "/StatusNotifierItem";
// The dbusmenu server exports the menu here, and the Menu property reports this path.
constexpr const char* MenuPath = "/MenuBar";
constexpr const char* ItemInterface = "org.kde.StatusNotifierItem";
// Serves as both the watcher's bus name and the interface name in the RegisterStatusNotifierItem
// call.
constexpr const char* WatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* WatcherPath = "/StatusNotifierWatcher";
// Ten seconds for the watcher to answer a registration whose reply is ignored anyway.
constexpr int RegisterTimeoutMs = 10000;

// Show parses this XML on each call and registers only interfaces[0]. Of the four methods, only
// Activate does anything in MethodCalled.
constexpr const char* ItemIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The application's icon as StatusNotifierItem pixmaps: one ARGB32 image
// with its bytes in network order.
GVariant* IconPixmaps()
{
    GVariantBuilder Pixmaps;
    g_variant_builder_init(&Pixmaps, G_VARIANT_TYPE("a(iiay)"));
    const std::string_view Icon = TWK_RESOURCE_VIEW(twk_app_icon);
    GdkPixbuf* Image = nullptr;
    try {
        Image = DecodeMenuImage({reinterpret_cast<const std::uint8_t*>(Icon.data()), Icon.size()}, 0);
    } catch (const std::runtime_error&) {
        // An icon that fails to decode yields an empty pixmap array, and the item still registers.
        return g_variant_builder_end(&Pixmaps); // no icon rather than no item
    }
    // Gives every pixel four bytes even when the decoded image has no alpha channel, which the X *
    // 4 step below relies on.
    GdkPixbuf* Rgba = gdk_pixbuf_add_alpha(Image, FALSE, 0, 0, 0);
    g_object_unref(Image);
    const int Width = gdk_pixbuf_get_width(Rgba);
    const int Height = gdk_pixbuf_get_height(Rgba);
    const int Stride = gdk_pixbuf_get_rowstride(Rgba);
    const guchar* Pixels = gdk_pixbuf_read_pixels(Rgba);
    std::vector<guchar> Argb;
    Argb.reserve(static_cast<std::size_t>(Width) * Height * 4);
    // Rows are addressed by Stride, which may exceed Width * 4. Each RGBA pixel becomes A, R, G,
    // B, so R=10, G=20, B=30, A=255 is stored as 255, 10, 20, 30.
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X) {
            const guchar* Pixel = Pixels + Y * Stride + X * 4;
            Argb.insert(Argb.end(), {Pixel[3], Pixel[0], Pixel[1], Pixel[2]});
        }
    g_object_unref(Rgba);
    // g_variant_new_fixed_array copies the bytes, so Argb may go out of scope once this returns.
    GVariant* Bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, Argb.data(), Argb.size(), 1);
    g_variant_builder_add(&Pixmaps, "(ii@ay)", Width, Height, Bytes);
    return g_variant_builder_end(&Pixmaps);
}

class TSniTrayIcon final : public TGtkMenuBase<ITrayIcon> {
public:
    // The service name carries the process id, so pid 4242 gives
    // "org.kde.StatusNotifierItem-4242-1". FBus is null when no session bus is reachable. The menu
    // is then still built, but with no server to export it.
    explicit TSniTrayIcon(std::string Title)
        : TGtkMenuBase(DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED), FTitle(std::move(Title)),
          FServiceName("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1"),
          FBus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr))
    {
        if (FBus != nullptr)
            FMenuServer = dbusmenu_server_new(MenuPath);
        Rebuild();
    }

    ~TSniTrayIcon() override
    {
        // Hide runs first so the watch, the bus name and the object are released while FBus is
        // still held. Their callbacks carry this pointer.
        Hide();
        if (FMenuServer != nullptr)
            g_object_unref(FMenuServer);
        if (FRoot != nullptr)
            g_object_unref(FRoot);
        if (FBus != nullptr)
            g_object_unref(FBus);
        if (FIcon != nullptr)
            g_variant_unref(FIcon);
    }

    void Show() override
    {
        if (FVisible)
            return;
        // Set even without a bus, so Visible reports true although nothing appears anywhere.
        FVisible = true;
        if (FBus == nullptr)
            return;
        GDBusNodeInfo* Node = g_dbus_node_info_new_for_xml(ItemIntrospection, nullptr);
        // Method calls and property reads only; the host cannot set properties.
        static const GDBusInterfaceVTable VTable{MethodCalled, GetProperty, nullptr, {}};
        FObjectId = g_dbus_connection_register_object(FBus, ItemPath, Node->interfaces[0], &VTable, this, nullptr,
                                                      nullptr);
        g_dbus_node_info_unref(Node);
        // Only acquiring the name is handled. Losing it leaves FNameOwned true until Hide.
        FOwnerId = g_bus_own_name_on_connection(FBus, FServiceName.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, NameAcquired,
                                                nullptr, this, nullptr);
        FWatchId = g_bus_watch_name_on_connection(FBus, WatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, WatcherAppeared,
                                                  WatcherVanished, this, nullptr);
    }

    // The watcher drops the item when its bus name goes.
    void Hide() override
    {
        if (!FVisible)
            return;
        FVisible = false;
        if (FBus == nullptr)
            return;
        g_bus_unwatch_name(FWatchId);
        g_bus_unown_name(FOwnerId);
        g_dbus_connection_unregister_object(FBus, FObjectId);
        // Hide clears every id and flag so that a later Show registers from scratch.
        FWatchId = FOwnerId = FObjectId = 0;
        FNameOwned = FWatcherPresent = false;
    }

    bool Visible() const override { return FVisible; }
    void SetOnIconClick(std::function<void()> Handler) override { FOnIconClick = std::move(Handler); }

private:
    static TSniTrayIcon& Self(gpointer Data) { return *static_cast<TSniTrayIcon*>(Data); }

    // NameAcquired and WatcherAppeared each set their flag and try to register. Whichever fires
    // second makes the call.
    static void NameAcquired(GDBusConnection*, const gchar*, gpointer Data)
    {
        Self(Data).FNameOwned = true;
        Self(Data).RegisterWithWatcher();
    }

    static void WatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer Data)
    {
        Self(Data).FWatcherPresent = true;
        Self(Data).RegisterWithWatcher();
    }

    // Only the flag is cleared. A watcher that starts again fires WatcherAppeared, and the item
    // registers anew.
    static void WatcherVanished(GDBusConnection*, const gchar*, gpointer Data) { Self(Data).FWatcherPresent = false; }

    // Once the item's name is ours and a watcher runs; a watcher that starts
    // later is told again.
    void RegisterWithWatcher()
    {
        if (!FNameOwned || !FWatcherPresent)
            return;
        // No callback is given, so the reply and any error are dropped.
        g_dbus_connection_call(FBus, WatcherName, WatcherPath, WatcherName, "RegisterStatusNotifierItem",
                               g_variant_new("(s)", FServiceName.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                               RegisterTimeoutMs, nullptr, nullptr, nullptr);
    }

    static void MethodCalled(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* Method,
                             GVariant*, GDBusMethodInvocation* Invocation, gpointer Data)
    {
        // Every method call gets an empty reply before anything else runs. ContextMenu,
        // SecondaryActivate and Scroll do nothing more.
        g_dbus_method_invocation_return_value(Invocation, nullptr);
        if (g_strcmp0(Method, "Activate") == 0 && Self(Data).FOnIconClick)
            Self(Data).FOnIconClick();
    }

    static GVariant* GetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* Name,
                                 GError**, gpointer Data)
    {
        const TSniTrayIcon& Icon = Self(Data);
        // Id and Title both report FTitle. With IconName empty, hosts are left with IconPixmap.
        // The tool tip is a struct of icon name, pixmaps, title and description. Any other name,
        // which among the declared properties can only be Menu, gets MenuPath.
        const std::string_view Property = Name;
        if (Property == "Category")
            return g_variant_new_string("ApplicationStatus");
        if (Property == "Id" || Property == "Title")
            return g_variant_new_string(Icon.FTitle.c_str());
        if (Property == "Status")
            return g_variant_new_string("Active");
        if (Property == "WindowId")
            return g_variant_new_int32(0);
        if (Property == "IconName")
            return g_variant_new_string("");
        if (Property == "IconPixmap")
            return g_variant_ref(Icon.FIcon);
        if (Property == "ToolTip")
            return g_variant_new("(s@a(iiay)ss)", "", Icon.FIcon, Icon.FTitle.c_str(), "");
        if (Property == "ItemIsMenu")
            return g_variant_new_boolean(FALSE);
        return g_variant_new_object_path(MenuPath);
    }

    gpointer NewNode(const TMenuItem& Item, const std::string& Caption) override
    {
        DbusmenuMenuitem* Entry = dbusmenu_menuitem_new();
        if (IsMenuSeparator(Item)) {
            // A separator carries only its type: no label, enabled state or icon.
            dbusmenu_menuitem_property_set(Entry, DBUSMENU_MENUITEM_PROP_TYPE, DBUSMENU_CLIENT_TYPES_SEPARATOR);
            return Entry;
        }
        UpdateNode(Entry, Item, Caption);
        return Entry;
    }

    void UpdateNode(gpointer Node, const TMenuItem& Item, const std::string& Caption) override
    {
        DbusmenuMenuitem* Entry = DBUSMENU_MENUITEM(Node);
        dbusmenu_menuitem_property_set(Entry, DBUSMENU_MENUITEM_PROP_LABEL, Caption.c_str());
        dbusmenu_menuitem_property_set_bool(Entry, DBUSMENU_MENUITEM_PROP_ENABLED, Item.Enabled);
        if (Item.Image.empty()) {
            // An item whose image was cleared must lose the icon it had, since UpdateNode also
            // rewrites existing entries.
            dbusmenu_menuitem_property_remove(Entry, DBUSMENU_MENUITEM_PROP_ICON_DATA);
            return;
        }
        // The cache keeps one PNG per image and enabled state, so a rebuild does not encode again.
        const std::vector<std::uint8_t>& Png = FImages.Get(Item.Image, MenuImageSize, !Item.Enabled);
        dbusmenu_menuitem_property_set_byte_array(Entry, DBUSMENU_MENUITEM_PROP_ICON_DATA, Png.data(), Png.size());
    }

    void CheckShownImage(std::span<const std::uint8_t> Image) const override
    {
        // Fills the cache for Image at the menu size in its enabled form, the same lookup
        // UpdateNode makes.
        FImages.Get(Image, MenuImageSize, false);
    }

    // A submenu's items are the entry's own children.
    gpointer SubmenuOf(gpointer Entry) override
    {
        // dbusmenu has no separate submenu object. The entry itself is marked as a submenu, and
        // AddNodes appends its children to it directly.
        dbusmenu_menuitem_property_set(DBUSMENU_MENUITEM(Entry), DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY,
                                       DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
        return Entry;
    }

    // The parent takes the only reference to each child.
    void AddNodes(gpointer Parent, const std::vector<gpointer>& Children) override
    {
        for (const gpointer Child : Children) {
            // The reference from NewNode is dropped right after the append, so each child lives
            // only as long as its parent holds it.
            dbusmenu_menuitem_child_append(DBUSMENU_MENUITEM(Parent), DBUSMENU_MENUITEM(Child));
            g_object_unref(Child);
        }
    }

    void RemoveNodes(gpointer Parent) override
    {
        // The children are detached from Parent and handed back as a list. Freeing it drops the
        // last reference to each.
        GList* Children = dbusmenu_menuitem_take_children(DBUSMENU_MENUITEM(Parent));
        g_list_free_full(Children, g_object_unref);
    }

    // A new root for the exported menu; the old one is dropped.
    void Rebuild() override
    {
        DbusmenuMenuitem* Root = dbusmenu_menuitem_new();
        // The whole tree is built before the server sees the root, so the host never reads a
        // half-built menu.
        TGtkMenuBase::Rebuild(Root);
        if (FMenuServer != nullptr)
            dbusmenu_server_set_root(FMenuServer, Root);
        // Dropped only after the server has the new root.
        if (FRoot != nullptr)
            g_object_unref(FRoot);
        FRoot = Root;
    }

    const std::string FTitle;
    const std::string FServiceName;
    GDBusConnection* FBus;
    // The application's icon, decoded once.
    GVariant* FIcon = g_variant_ref_sink(IconPixmaps());
    DbusmenuServer* FMenuServer = nullptr;
    DbusmenuMenuitem* FRoot = nullptr;
    bool FVisible = false;
    bool FNameOwned = false;
    bool FWatcherPresent = false;
    guint FObjectId = 0;
    guint FOwnerId = 0;
    guint FWatchId = 0;
    std::function<void()> FOnIconClick;
    // The PNG of each image shown, made once (CheckImage runs on a const menu).
    mutable TMenuImageCache<std::vector<std::uint8_t>> FImages{&PngOf};
};

} // namespace

std::unique_ptr<ITrayIcon> CreateTrayIcon(const std::string& Title)
{
    // One item per call, each with its own root menu. The bus name carries a fixed "-1", so a
    // second item in the same process would ask for the same name.
    return std::make_unique<TSniTrayIcon>(Title);
}

} // namespace Tarnwick::Platform
