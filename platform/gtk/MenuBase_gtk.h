// What the GTK menu bar and the tray icon's menu share: the item tree the
// page gave, the walk over the items to show, the nodes shown for them (so
// that one item changes without the rest being made again), and the click
// on an item.
#pragma once

#include "platform/Menus.h"
#include "platform/gtk/MenuImages.h"
#include "shared/bridge/MenuItems.h"

#include <glib-object.h>

#include <cstdint>
#include <functional>
#include <memory>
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

    // Changes the item's own node. A caption change can move the access keys
    // the level's other captions get, so those nodes whose caption changes
    // follow; an item that becomes or stops being a separator changes which
    // separators show, so its level is made again.
    void UpdateItem(std::span<const std::size_t> Path, const TMenuItem& Item) override
    {
        const std::size_t Index = Path.back();
        std::vector<TMenuItem>& LevelItems = LevelAt(Path);
        TLevel& Level = ShownLevelAt(Path);
        const bool WasSeparator = Shared::Bridge::IsMenuSeparator(LevelItems.at(Index));
        const std::string CaptionBefore = LevelItems[Index].Caption;
        Shared::Bridge::ReplaceMenuItemAt(FItems, Path, Item);
        const TMenuItem& After = LevelItems[Index];
        if (WasSeparator != Shared::Bridge::IsMenuSeparator(After)) {
            RemoveNodes(Level.Parent);
            Fill(Level, LevelItems);
            return;
        }
        if (CaptionBefore == After.Caption) {
            if (TNode& Node = Level.Nodes[Index]; Node.Node != nullptr)
                UpdateNode(Node.Node, After, Node.Caption);
            return;
        }
        Level.Keys->Update(LevelItems, Index, CaptionBefore, [&](std::size_t Other, std::string Caption) {
            TNode& Node = Level.Nodes[Other];
            if (Node.Node == nullptr)
                return;
            Node.Caption = std::move(Caption);
            UpdateNode(Node.Node, LevelItems[Other], Node.Caption);
        });
    }

    void SetOnItemClick(std::function<void(std::int32_t Id)> Handler) override { FOnItemClick = std::move(Handler); }

    // Decodes the image as the menu will show it, so that the menu finds it
    // decoded.
    void CheckImage(std::span<const std::uint8_t> Image) const override { CheckShownImage(Image); }

protected:
    // One item's node (nullptr for a separator that is not shown), the
    // caption it shows, and the level of its submenu.
    struct TNode;
    struct TLevel {
        gpointer Parent = nullptr;
        std::vector<TNode> Nodes; // one for each item of the level
        std::unique_ptr<Shared::Bridge::TMenuAccessKeys> Keys; // of a level that was filled
    };
    struct TNode {
        gpointer Node = nullptr;
        std::string Caption;
        TLevel Submenu;
    };

    // Makes the toolkit's menu afresh from Items() below Root, removing what
    // was there.
    void Rebuild(gpointer Root)
    {
        RemoveNodes(Root);
        FShown.Parent = Root;
        Fill(FShown, FItems);
    }
    virtual void Rebuild() = 0;

    const std::vector<TMenuItem>& Items() const { return FItems; }

    // The toolkit's part of the walk over the items. A new node for Item:
    // a separator, or an entry showing Caption, Item's state and its image.
    virtual gpointer NewNode(const TMenuItem& Item, const std::string& Caption) = 0;
    // Shows Item's new caption, state and image on its node.
    virtual void UpdateNode(gpointer Node, const TMenuItem& Item, const std::string& Caption) = 0;
    // The node below which the items of Entry's submenu go.
    virtual gpointer SubmenuOf(gpointer Entry) = 0;
    // Puts Children, in order, at the end of Parent, which keeps them.
    virtual void AddNodes(gpointer Parent, const std::vector<gpointer>& Children) = 0;
    // Removes all nodes below Parent (none of which is used again).
    virtual void RemoveNodes(gpointer Parent) = 0;
    // See CheckImage.
    virtual void CheckShownImage(std::span<const std::uint8_t> Image) const = 0;

private:
    // The items of the level Path ends in.
    std::vector<TMenuItem>& LevelAt(std::span<const std::size_t> Path)
    {
        return Path.size() == 1 ? FItems : Shared::Bridge::MenuItemAt(FItems, Path.first(Path.size() - 1)).Items;
    }

    TLevel& ShownLevelAt(std::span<const std::size_t> Path)
    {
        TLevel* Level = &FShown;
        for (const std::size_t Index : Path.first(Path.size() - 1))
            Level = &Level->Nodes.at(Index).Submenu;
        return *Level;
    }

    // Adds a node for each item of Items that shows, in order, to the level's parent:
    // captions with their access keys marked by '_', submenus filled alike,
    // and a chosen node of any other item reports the item's id.
    void Fill(TLevel& Level, const std::vector<TMenuItem>& Items)
    {
        Level.Keys = std::make_unique<Shared::Bridge::TMenuAccessKeys>('_');
        std::vector<TNode> Nodes(Items.size());
        std::vector<gpointer> Children;
        std::vector<std::string> Captions = Level.Keys->Assign(Items);
        for (const std::size_t Index : Shared::Bridge::ShownMenuItems(Items)) {
            const TMenuItem& Item = Items[Index];
            TNode& Node = Nodes[Index];
            Node.Caption = std::move(Captions[Index]);
            Node.Node = NewNode(Item, Node.Caption);
            const bool Separator = Shared::Bridge::IsMenuSeparator(Item);
            if (!Separator && Item.HasSubmenu) {
                Node.Submenu.Parent = SubmenuOf(Node.Node);
                Fill(Node.Submenu, Item.Items);
            }
            if (!Separator && !Item.HasSubmenu)
                ConnectClick(Node.Node, Item.Id);
            Children.push_back(Node.Node);
        }
        AddNodes(Level.Parent, Children);
        Level.Nodes = std::move(Nodes);
    }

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
    TLevel FShown;
    std::function<void(std::int32_t Id)> FOnItemClick;
};

} // namespace Tarnwick::Platform
