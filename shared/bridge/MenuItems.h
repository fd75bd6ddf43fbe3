// The menus of the script bridge: the menu item JSON the page gives to
// mainMenu.setItems and trayMenu.setItems, the rules of setItems and
// updateItem, and what a toolkit shows of a caption (separators and access
// keys). The same code serves the main window's menu bar and the tray menu.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Menus.h"
#include "shared/text/Json.h"

namespace Tarnwick::Shared::Bridge {

// The failure replies of the menu calls.
inline constexpr std::string_view MissingMenuItemsText = "Missing menu items";
inline constexpr std::string_view WrongMenuItemsJsonText = "Wrong menu items JSON";
inline constexpr std::string_view WrongMenuItemJsonText = "Wrong menu item JSON";
inline constexpr std::string_view MissingItemIdText = "Missing item ID";
inline constexpr std::string_view WrongItemIdText = "Wrong item ID";
inline constexpr std::string_view NoMenuItemsText = "No menu items";

// The largest image file a menu item may name.
inline constexpr std::uint64_t MaxMenuImageBytes = 16U * 1024U * 1024U;

// Reading a menu ended; what() is the text of the failure reply.
class EMenuItemsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes of the image an item's image member names, empty when nothing
// is found under that name. Throws EMenuItemsError for data that is no image.
using TMenuImageLoader = std::function<std::vector<std::uint8_t>(std::string_view Name)>;

// An item's id from its text: a whole number in the bridge's form (decimal,
// "$" or "0x" hexadecimal), or 0 for any other text.
std::int32_t MenuItemId(std::string_view Text);

// An enabled flag from its text: "true" and "false" in any letter case, or a
// whole number (zero is false). Throws EMenuItemsError for any other text.
bool MenuEnabledFromText(std::string_view Text);

// The items of a menu item array (a JSON array of objects, numbers held as
// their text). Throws EMenuItemsError with "Wrong menu item JSON" for an item
// without caption or id, or whose items member is not an array, at any
// depth; with a text naming what is wrong for an element that is no object
// or a member that holds no usable value; and whatever LoadImage throws.
std::vector<Platform::TMenuItem> ReadMenuItems(const TJsonValue& Array, const TMenuImageLoader& LoadImage);

// The place of the first item with Id, searching each top-level item and
// then its submenu, depth first; nothing when no item has it.
std::optional<std::vector<std::size_t>> FindMenuItemPath(const std::vector<Platform::TMenuItem>& Items,
                                                         std::int32_t Id);

// The item at Path (as FindMenuItemPath gives it); throws std::out_of_range
// for a path that names none.
Platform::TMenuItem& MenuItemAt(std::vector<Platform::TMenuItem>& Items, std::span<const std::size_t> Path);

// Replaces the item at Path with Item, keeping the submenu it has.
void ReplaceMenuItemAt(std::vector<Platform::TMenuItem>& Items, std::span<const std::size_t> Path,
                       const Platform::TMenuItem& Item);

// ---- what a toolkit shows ---------------------------------------------------

// Whether the caption draws a separator line.
bool IsMenuSeparator(const Platform::TMenuItem& Item);

// The indexes of the items of one menu level that are shown: every item but
// the separators that would stand first, last or right after another shown
// separator.
std::vector<std::size_t> ShownMenuItems(const std::vector<Platform::TMenuItem>& Items);

// The captions of one menu level with their access keys marked with Mark
// (the toolkit's mnemonic character): "&x" marks x, "&&" is a literal "&",
// a literal Mark is doubled. A caption without an access key gets the first
// letter or digit that no other caption of the level uses as its key yet.
std::vector<std::string> MenuCaptionsWithAccessKeys(const std::vector<Platform::TMenuItem>& Items, char Mark);

// The access keys of one menu level as MenuCaptionsWithAccessKeys gives
// them, kept so that a caption change works out only the captions it
// changes: the item holding each key is known, so the keys in use before
// any item are known at once, and for each key the items that offer it, so
// that after the changed item only those offering a key whose use changed
// are looked at again.
class TMenuAccessKeys {
public:
    // Receives the index and new caption of an item whose caption changes.
    using TChanged = std::function<void(std::size_t Index, std::string Caption)>;

    explicit TMenuAccessKeys(char Mark) : FMark(Mark) {}

    // The captions of Items, which the level now holds.
    std::vector<std::string> Assign(const std::vector<Platform::TMenuItem>& Items);

    // Items[Index] (a separator before and after, or neither) had Before as
    // its caption: tells Changed of the item's caption and of every other
    // one that changes with it.
    void Update(const std::vector<Platform::TMenuItem>& Items, std::size_t Index, std::string_view Before,
                const TChanged& Changed);

private:
    using TKeySet = std::bitset<256>;
    static constexpr std::uint32_t NoHolder = UINT32_MAX;
    // Larger levels list their offers as they are assigned, so that no
    // caption change waits for it; smaller ones at their first change.
    static constexpr std::size_t ListedOffersFrom = 1024;

    std::string CaptionOf(const Platform::TMenuItem& Item, TKeySet& Used, unsigned char& Taken) const;
    void Take(std::size_t Index, unsigned char Key);
    void ListOffers(std::size_t Index, const TKeySet& Keys, bool Add);
    void ListAllOffers(const std::vector<Platform::TMenuItem>& Items);
    std::size_t NextOffering(std::size_t Index, const TKeySet& Keys, std::size_t Count) const;

    const char FMark;
    TKeySet FExplicit;                    // the keys captions name with "&"
    std::vector<unsigned char> FKeys;     // the free key each item took, 0 for none
    std::vector<std::uint32_t> FHolders;  // the item holding each free key
    // For each key, the items that may take a free key and offer it, in
    // order (see ListedOffersFrom).
    std::vector<std::vector<std::uint32_t>> FOffering;
};

} // namespace Tarnwick::Shared::Bridge
