// What the GTK menu bar and the tray icon's menu share: the item tree the
// page gave, the walk over the items to show, and the click on an item.
#pragma once

#include "platform/Menus.h"
#include "platform/gtk/MenuImages.h"
#include "shared/bridge/MenuItems.h"

#include <glib-object.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick::Platform {

template <typename TInterface> class TGtkMenuBase : public TInterface {
public:
    // ClickSignal: the signal a node of the toolkit emits when it is chosen.
    explicit TGtkMenuBase(const char* ClickSignal) : FClickSignal(ClickSignal) {}

    void SetItems(const std::vector<TMenuItem>& Items) override
    {
        FItems = Items;
        Rebuild();
    }

    void UpdateItem(std::span<const std::size_t> Path, const TMenuItem& Item) override
    {
        Shared::Bridge::ReplaceMenuItemAt(FItems, Path, Item);
        Rebuild();
    }

    void SetOnItemClick(std::function<void(std::int32_t Id)> Handler) override { FOnItemClick = std::move(Handler); }

    void CheckImage(std::span<const std::uint8_t> Image) const override { g_object_unref(DecodeMenuImage(Image)); }

protected:
    // Makes the toolkit's menu afresh from Items().
    virtual void Rebuild() = 0;

    const std::vector<TMenuItem>& Items() const { return FItems; }

    // The toolkit's part of the walk over the items. A new node for Item:
    // a separator, or an entry showing Caption, Item's state and its image.
    virtual gpointer NewNode(const TMenuItem& Item, const std::string& Caption) = 0;
    // The node below which the items of Entry's submenu go.
    virtual gpointer SubmenuOf(gpointer Entry) = 0;
    // Puts Child at the end of Parent; Parent keeps it.
    virtual void Append(gpointer Parent, gpointer Child) = 0;

    // Adds a node for each item of Items that shows, in order, to Parent:
    // captions with their access keys marked by '_', submenus filled alike,
    // and a chosen node of any other item reports the item's id.
    void Fill(gpointer Parent, const std::vector<TMenuItem>& Items)
    {
        const std::vector<std::string> Captions = Shared::Bridge::MenuCaptionsWithAccessKeys(Items, '_');
        for (const std::size_t Index : Shared::Bridge::ShownMenuItems(Items)) {
            const TMenuItem& Item = Items[Index];
            const gpointer Node = NewNode(Item, Captions[Index]);
            const bool Separator = Shared::Bridge::IsMenuSeparator(Item);
            if (!Separator && Item.HasSubmenu)
                Fill(SubmenuOf(Node), Item.Items);
            if (!Separator && !Item.HasSubmenu)
                ConnectClick(Node, Item.Id);
            Append(Parent, Node);
        }
    }

private:
    // The click handler is connected swapped, so it sees its data first and
    // needs none of the signal's own arguments; the target goes with the node.
    void ConnectClick(gpointer Node, std::int32_t Id)
    {
        g_signal_connect_data(Node, FClickSignal, G_CALLBACK(Clicked), new TClickTarget{this, Id}, FreeClickTarget,
                              G_CONNECT_SWAPPED);
    }

    struct TClickTarget {
        TGtkMenuBase* Menu;
        std::int32_t Id;
    };

    static void Clicked(gpointer Data)
    {
        const auto* Target = static_cast<const TClickTarget*>(Data);
        if (Target->Menu->FOnItemClick)
            Target->Menu->FOnItemClick(Target->Id);
    }

    static void FreeClickTarget(gpointer Data, GClosure*) { delete static_cast<TClickTarget*>(Data); }

    const char* const FClickSignal;
    std::vector<TMenuItem> FItems;
    std::function<void(std::int32_t Id)> FOnItemClick;
};

} // namespace Tarnwick::Platform
