// The menu item JSON of the script bridge and the rules of what a menu shows.

#include "shared/bridge/MenuItems.h"

#include "shared/bridge/BridgeCall.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

namespace Tarnwick::Shared::Bridge {

namespace {

using Platform::TMenuItem;

bool HasMember(const TJsonValue& Object, const char* Name)
{
    return Object.FindMember(Name) != Object.MemberEnd();
}

using TTextReader = std::optional<std::string> (*)(const TJsonValue& Data, std::string_view Name);

// The text of a member as the bridge reads arguments with Read (a number as
// written, true and false as words); what the reader refuses names the member.
std::optional<std::string> ItemText(const TJsonValue& Object, const char* Name, TTextReader Read = &ReadTextArg)
{
    try {
        return Read(Object, Name);
    } catch (const EBridgeMessageError& Error) {
        throw EMenuItemsError(std::string("Menu item: ") + Error.what());
    }
}

TMenuItem ReadMenuItem(const TJsonValue& Object, const TMenuImageLoader& LoadImage);

std::vector<TMenuItem> ReadItemArray(const TJsonValue& Array, const TMenuImageLoader& LoadImage)
{
    std::vector<TMenuItem> Items;
    Items.reserve(Array.Size());
    for (rapidjson::SizeType Index = 0; Index < Array.Size(); ++Index) {
        if (!Array[Index].IsObject())
            throw EMenuItemsError("Menu item " + std::to_string(Index) + " of its array is not a JSON object");
        Items.push_back(ReadMenuItem(Array[Index], LoadImage));
    }
    return Items;
}

// One item and its submenu, members read in the order the page's items are
// built: caption and id are checked first, then id, caption, enabled, image
// and items are taken.
TMenuItem ReadMenuItem(const TJsonValue& Object, const TMenuImageLoader& LoadImage)
{
    if (!HasMember(Object, "caption") || !HasMember(Object, "id"))
        throw EMenuItemsError(std::string(WrongMenuItemJsonText));
    TMenuItem Item;
    Item.Id = MenuItemId(ItemText(Object, "id").value_or(""));
    Item.Caption = ItemText(Object, "caption").value_or("");
    if (HasMember(Object, "enabled")) {
        const std::optional<std::string> Enabled = ItemText(Object, "enabled");
        Item.Enabled = MenuEnabledFromText(Enabled.value_or(""));
    }
    if (const std::optional<std::string> Image = ItemText(Object, "image", &ReadPathTextArg); Image && !Image->empty())
        Item.Image = LoadImage(*Image);
    const auto Children = Object.FindMember("items");
    if (Children != Object.MemberEnd()) {
        if (!Children->value.IsArray())
            throw EMenuItemsError(std::string(WrongMenuItemJsonText));
        Item.HasSubmenu = true;
        Item.Items = ReadItemArray(Children->value, LoadImage);
    }
    return Item;
}

bool FindPath(const std::vector<TMenuItem>& Items, std::int32_t Id, std::vector<std::size_t>& Path)
{
    for (std::size_t Index = 0; Index < Items.size(); ++Index) {
        Path.push_back(Index);
        if (Items[Index].Id == Id || FindPath(Items[Index].Items, Id, Path))
            return true;
        Path.pop_back();
    }
    return false;
}

bool IsAccessKeyCandidate(char Character)
{
    return std::isalnum(static_cast<unsigned char>(Character)) != 0;
}

char KeyOf(char Character)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(Character)));
}

// The character after the caption's access-key "&", or 0 without one.
char ExplicitAccessKey(std::string_view Caption)
{
    for (std::size_t Index = 0; Index + 1 < Caption.size(); ++Index) {
        if (Caption[Index] != '&')
            continue;
        if (Caption[Index + 1] != '&')
            return Caption[Index + 1];
        ++Index;
    }
    return 0;
}

// Caption with "&&" made "&", the first access-key "&" made Mark, further
// lone "&" dropped, and each Mark of the text doubled.
std::string MarkExplicitKey(std::string_view Caption, char Mark)
{
    std::string Shown;
    bool Marked = false;
    for (std::size_t Index = 0; Index < Caption.size(); ++Index) {
        const char Character = Caption[Index];
        if (Character == '&' && Index + 1 < Caption.size() && Caption[Index + 1] == '&') {
            Shown += '&';
            ++Index;
        } else if (Character == '&') {
            if (!Marked && Index + 1 < Caption.size())
                Shown += Mark;
            Marked = true;
        } else if (Character == Mark) {
            Shown += {Mark, Mark};
        } else {
            Shown += Character;
        }
    }
    return Shown;
}

// Caption (which has no access key) with Mark put before its first letter or
// digit that is not in Used, which then joins Used.
std::string MarkFreeKey(std::string_view Caption, char Mark, std::set<char>& Used)
{
    std::string Shown = MarkExplicitKey(Caption, Mark);
    for (std::size_t Index = 0; Index < Shown.size(); ++Index) {
        if (Shown[Index] == Mark) {
            ++Index; // a doubled Mark is text
            continue;
        }
        if (IsAccessKeyCandidate(Shown[Index]) && Used.insert(KeyOf(Shown[Index])).second) {
            Shown.insert(Index, 1, Mark);
            break;
        }
    }
    return Shown;
}

} // namespace

std::int32_t MenuItemId(std::string_view Text)
{
    return BridgeStrToInt(Text).value_or(0);
}

bool MenuEnabledFromText(std::string_view Text)
{
    std::string Lower(Text);
    std::transform(Lower.begin(), Lower.end(), Lower.begin(), [](char C) { return KeyOf(C); });
    if (Lower == "true")
        return true;
    if (Lower == "false")
        return false;
    if (const std::optional<std::int32_t> Number = BridgeStrToInt(Text))
        return *Number != 0;
    throw EMenuItemsError("The menu item's enabled value \"" + std::string(Text) +
                          "\" is neither true, false nor a number");
}

std::vector<TMenuItem> ReadMenuItems(const TJsonValue& Array, const TMenuImageLoader& LoadImage)
{
    return ReadItemArray(Array, LoadImage);
}

std::optional<std::vector<std::size_t>> FindMenuItemPath(const std::vector<TMenuItem>& Items, std::int32_t Id)
{
    std::vector<std::size_t> Path;
    if (FindPath(Items, Id, Path))
        return Path;
    return std::nullopt;
}

TMenuItem& MenuItemAt(std::vector<TMenuItem>& Items, std::span<const std::size_t> Path)
{
    std::vector<TMenuItem>* Level = &Items;
    TMenuItem* Item = nullptr;
    for (const std::size_t Index : Path) {
        Item = &Level->at(Index);
        Level = &Item->Items;
    }
    if (Item == nullptr)
        throw std::out_of_range("An empty path names no menu item");
    return *Item;
}

void ReplaceMenuItemAt(std::vector<TMenuItem>& Items, std::span<const std::size_t> Path, const TMenuItem& Item)
{
    TMenuItem& Target = MenuItemAt(Items, Path);
    std::vector<TMenuItem> Submenu = std::move(Target.Items);
    const bool HasSubmenu = Target.HasSubmenu;
    Target = Item;
    Target.Items = std::move(Submenu);
    Target.HasSubmenu = HasSubmenu;
}

bool IsMenuSeparator(const TMenuItem& Item)
{
    return Item.Caption == "-";
}

std::vector<std::size_t> ShownMenuItems(const std::vector<TMenuItem>& Items)
{
    std::vector<std::size_t> Shown;
    for (std::size_t Index = 0; Index < Items.size(); ++Index) {
        const bool Separator = IsMenuSeparator(Items[Index]);
        if (Separator && (Shown.empty() || IsMenuSeparator(Items[Shown.back()])))
            continue;
        Shown.push_back(Index);
    }
    if (!Shown.empty() && IsMenuSeparator(Items[Shown.back()]))
        Shown.pop_back();
    return Shown;
}

std::vector<std::string> MenuCaptionsWithAccessKeys(const std::vector<TMenuItem>& Items, char Mark)
{
    std::set<char> Used;
    for (const TMenuItem& Item : Items)
        if (const char Key = ExplicitAccessKey(Item.Caption); Key != 0)
            Used.insert(KeyOf(Key));
    std::vector<std::string> Captions;
    Captions.reserve(Items.size());
    for (const TMenuItem& Item : Items) {
        if (IsMenuSeparator(Item) || ExplicitAccessKey(Item.Caption) != 0)
            Captions.push_back(MarkExplicitKey(Item.Caption, Mark));
        else
            Captions.push_back(MarkFreeKey(Item.Caption, Mark, Used));
    }
    return Captions;
}

} // namespace Tarnwick::Shared::Bridge
