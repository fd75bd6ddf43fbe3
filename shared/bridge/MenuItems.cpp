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

// The place of the first letter or digit of Shown (a caption as
// MarkExplicitKey gives it) whose key Accept takes, or npos.
template <typename TAccept> std::size_t FindCandidate(const std::string& Shown, char Mark, TAccept Accept)
{
    for (std::size_t Index = 0; Index < Shown.size(); ++Index) {
        if (Shown[Index] == Mark) {
            ++Index; // a doubled Mark is text
            continue;
        }
        if (IsAccessKeyCandidate(Shown[Index]) && Accept(static_cast<unsigned char>(KeyOf(Shown[Index]))))
            return Index;
    }
    return std::string::npos;
}

// Caption (which has no access key) with Mark put before its first letter or
// digit whose key is not in Used; that key joins Used and is given in Taken
// (0 when every candidate is taken).
std::string MarkFreeKey(std::string_view Caption, char Mark, std::bitset<256>& Used, unsigned char& Taken)
{
    std::string Shown = MarkExplicitKey(Caption, Mark);
    Taken = 0;
    const std::size_t Index = FindCandidate(Shown, Mark, [&Used](unsigned char Key) { return !Used.test(Key); });
    if (Index != std::string::npos) {
        Taken = static_cast<unsigned char>(KeyOf(Shown[Index]));
        Used.set(Taken);
        Shown.insert(Index, 1, Mark);
    }
    return Shown;
}

// The keys a caption without an access key of its own may take.
std::bitset<256> OfferedKeys(std::string_view Caption, char Mark)
{
    std::bitset<256> Keys;
    FindCandidate(MarkExplicitKey(Caption, Mark), Mark, [&Keys](unsigned char Key) {
        Keys.set(Key);
        return false;
    });
    return Keys;
}

// Whether the item's caption takes a free key: no separator, and no key of
// its own named with "&".
bool TakesFreeKey(const TMenuItem& Item)
{
    return !IsMenuSeparator(Item) && ExplicitAccessKey(Item.Caption) == 0;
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
    return TMenuAccessKeys(Mark).Assign(Items);
}

std::string TMenuAccessKeys::CaptionOf(const TMenuItem& Item, TKeySet& Used, unsigned char& Taken) const
{
    Taken = 0;
    if (!TakesFreeKey(Item))
        return MarkExplicitKey(Item.Caption, FMark);
    return MarkFreeKey(Item.Caption, FMark, Used, Taken);
}

// Index now holds Key (0: none) instead of the key it held.
void TMenuAccessKeys::Take(std::size_t Index, unsigned char Key)
{
    if (const unsigned char Old = FKeys[Index]; Old != 0 && FHolders[Old] == Index)
        FHolders[Old] = NoHolder;
    FKeys[Index] = Key;
    if (Key != 0)
        FHolders[Key] = static_cast<std::uint32_t>(Index);
}

std::vector<std::string> TMenuAccessKeys::Assign(const std::vector<TMenuItem>& Items)
{
    FExplicit.reset();
    for (const TMenuItem& Item : Items)
        if (const char Key = ExplicitAccessKey(Item.Caption); Key != 0)
            FExplicit.set(static_cast<unsigned char>(KeyOf(Key)));
    FKeys.assign(Items.size(), 0);
    FHolders.assign(256, NoHolder);
    FOffering.clear();
    if (Items.size() > ListedOffersFrom)
        ListAllOffers(Items);
    TKeySet Used = FExplicit;
    std::vector<std::string> Captions;
    Captions.reserve(Items.size());
    for (std::size_t Index = 0; Index < Items.size(); ++Index) {
        unsigned char Taken = 0;
        Captions.push_back(CaptionOf(Items[Index], Used, Taken));
        Take(Index, Taken);
    }
    return Captions;
}

// Lists Index among the items offering each key of Keys (or takes it out of
// those lists), keeping each list in order.
void TMenuAccessKeys::ListOffers(std::size_t Index, const TKeySet& Keys, bool Add)
{
    const auto Item = static_cast<std::uint32_t>(Index);
    for (std::size_t Key = 0; Key < Keys.size(); ++Key) {
        if (!Keys.test(Key))
            continue;
        std::vector<std::uint32_t>& List = FOffering[Key];
        const auto At = std::lower_bound(List.begin(), List.end(), Item);
        if (Add && (At == List.end() || *At != Item))
            List.insert(At, Item);
        else if (!Add && At != List.end() && *At == Item)
            List.erase(At);
    }
}

void TMenuAccessKeys::ListAllOffers(const std::vector<TMenuItem>& Items)
{
    FOffering.assign(256, {});
    for (std::size_t Index = 0; Index < Items.size(); ++Index)
        if (TakesFreeKey(Items[Index]))
            ListOffers(Index, OfferedKeys(Items[Index].Caption, FMark), true);
}

// The first item after Index offering a key of Keys, or Items' count.
std::size_t TMenuAccessKeys::NextOffering(std::size_t Index, const TKeySet& Keys, std::size_t Count) const
{
    std::size_t Next = Count;
    for (std::size_t Key = 0; Key < Keys.size(); ++Key) {
        if (!Keys.test(Key))
            continue;
        const std::vector<std::uint32_t>& List = FOffering[Key];
        const auto At = std::upper_bound(List.begin(), List.end(), static_cast<std::uint32_t>(Index));
        if (At != List.end())
            Next = std::min<std::size_t>(Next, *At);
    }
    return Next;
}

void TMenuAccessKeys::Update(const std::vector<TMenuItem>& Items, std::size_t Index, std::string_view Before,
                             const TChanged& Changed)
{
    const TMenuItem& Item = Items[Index];
    // A key named with "&" that comes or goes changes what every caption
    // may take: the level is assigned anew.
    if (KeyOf(ExplicitAccessKey(Before)) != KeyOf(ExplicitAccessKey(Item.Caption))) {
        const std::vector<unsigned char> KeysBefore = FKeys;
        std::vector<std::string> Captions = Assign(Items);
        for (std::size_t Other = 0; Other < Items.size(); ++Other)
            if (Other == Index || FKeys[Other] != KeysBefore[Other])
                Changed(Other, std::move(Captions[Other]));
        return;
    }
    if (FOffering.empty()) {
        ListAllOffers(Items);
    } else if (TakesFreeKey(Item)) {
        ListOffers(Index, OfferedKeys(Before, FMark), false);
        ListOffers(Index, OfferedKeys(Item.Caption, FMark), true);
    }
    // The keys that the items looked at so far take now and did not before,
    // or took before and do not now. Only an item offering one of them can
    // take another key than before: the others find the keys they offer
    // used or free as before.
    TKeySet Differing;
    for (std::size_t Other = Index; Other < Items.size(); Other = NextOffering(Other, Differing, Items.size())) {
        TKeySet Used = FExplicit;
        for (std::size_t Key = 0; Key < FHolders.size(); ++Key)
            if (FHolders[Key] < Other)
                Used.set(Key);
        unsigned char Taken = 0;
        std::string Caption = CaptionOf(Items[Other], Used, Taken);
        const unsigned char Old = FKeys[Other];
        if (Old != Taken && Old != 0)
            Differing.flip(Old);
        if (Old != Taken && Taken != 0)
            Differing.flip(Taken);
        Take(Other, Taken);
        if (Other == Index || Taken != Old)
            Changed(Other, std::move(Caption));
    }
}

} // namespace Tarnwick::Shared::Bridge
