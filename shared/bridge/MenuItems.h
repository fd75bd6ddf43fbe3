// The menus of the script bridge: the menu item JSON the page gives to
// mainMenu.setItems and trayMenu.setItems, the rules of setItems and
// updateItem, and what a toolkit shows of a caption (separators and access
// keys). The same code serves the main window's menu bar and the tray menu.
#pragma once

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

} // namespace Tarnwick::Shared::Bridge
