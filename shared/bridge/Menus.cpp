// Bridge handlers of the mainMenu and trayMenu namespaces: the same setItems
// and updateItem rules applied to the main window's menu bar and to the tray
// icon's menu, and the tray icon's showIcon and hideIcon. The items as the
// page set them are kept in the bridge's app state; the toolkit gets them
// whole (Platform::IMenu).

#include "shared/bridge/BridgeHandlers.h"

#include "platform/Menus.h"
#include "shared/bridge/MenuItems.h"
#include "shared/payload/AppFiles.h"
#include "shared/payload/ByteSource.h"
#include "shared/text/StrUtils.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tarnwick::Shared::Bridge {

namespace {

using Platform::IMenu;
using Platform::TMenuItem;

void AnswerFailure(TBridgeCall& Call, std::string_view Text)
{
    Call.PostFailure(TStrUtils::StringToJsonString(Text));
}

void AnswerTrue(TBridgeCall& Call)
{
    Call.PostSuccess(JsonBool(true));
}

using TMemberReader = std::string (TBridgeCall::*)(std::string_view Name, std::string_view Default) const;

// A member's text read by Read; a member the reader refuses (an object or an
// array, a NUL in a path) answers the call with a failure saying so and
// gives nothing.
std::optional<std::string> ReadMenuArg(TBridgeCall& Call, std::string_view Name,
                                       TMemberReader Read = &TBridgeCall::ReadStringArg)
{
    try {
        return (Call.*Read)(Name, "");
    } catch (const EBridgeMessageError& Error) {
        AnswerFailure(Call, Error.what());
        return std::nullopt;
    }
}

// The bytes of the image Name names, looked up as the browser view looks up
// app files, except that the payload entry is named as it stands (not under
// the content folder). Data the toolkit cannot show, or a file larger than
// a menu image may be, ends the call with the reason.
std::vector<std::uint8_t> LoadMenuImage(const TBridgeApp& App, const IMenu& Menu, std::string_view Name)
{
    const std::string Path(Name);
    std::vector<std::uint8_t> Bytes;
    try {
        if (const auto Source = FindAppFile(App.AppFiles, Path, App.AppFolder + Path, Path)) {
            if (Source->Size() > MaxMenuImageBytes)
                throw std::runtime_error("the file has " + std::to_string(Source->Size()) + " bytes, more than the " +
                                         std::to_string(MaxMenuImageBytes) + " a menu image may have");
            Bytes = ReadAllBytes(*Source);
        }
        if (!Bytes.empty())
            Menu.CheckImage(Bytes);
    } catch (const std::runtime_error& Error) {
        throw EMenuItemsError("The menu item image " + Path + " cannot be shown: " + Error.what());
    }
    return Bytes;
}

// Within one setItems call, the items naming one image share its reading
// and its check.
TMenuImageLoader ImageLoader(const TBridgeApp& App, const IMenu& Menu)
{
    auto Loaded = std::make_shared<std::map<std::string, std::vector<std::uint8_t>, std::less<>>>();
    return [&App, &Menu, Loaded](std::string_view Name) {
        if (const auto Found = Loaded->find(Name); Found != Loaded->end())
            return Found->second;
        return Loaded->emplace(std::string(Name), LoadMenuImage(App, Menu, Name)).first->second;
    };
}

void EmptyMenu(std::vector<TMenuItem>& Items, IMenu& Menu)
{
    Items.clear();
    Menu.SetItems(Items);
}

// setItems once its items text has been read: the menu is replaced only when
// it is empty or the new array is; malformed JSON empties it.
void SetItemsFromText(TBridgeCall& Call, const TBridgeApp& App, std::vector<TMenuItem>& Items, IMenu& Menu,
                      std::string_view Text)
{
    TJsonDocument Document;
    if (!ParseBridgeJson(Text, Document) || !Document.IsArray()) {
        EmptyMenu(Items, Menu);
        AnswerFailure(Call, WrongMenuItemsJsonText);
        return;
    }
    if (!Items.empty() && !Document.Empty()) {
        AnswerTrue(Call);
        return;
    }
    std::vector<TMenuItem> NewItems;
    try {
        NewItems = ReadMenuItems(Document, ImageLoader(App, Menu));
    } catch (const EMenuItemsError& Error) {
        EmptyMenu(Items, Menu);
        AnswerFailure(Call, Error.what());
        return;
    }
    Items = std::move(NewItems);
    Menu.SetItems(Items);
    AnswerTrue(Call);
}

// The text of items, or nothing once the call has been answered.
std::optional<std::string> ReadItemsText(TBridgeCall& Call)
{
    std::optional<std::string> Text = ReadMenuArg(Call, "items");
    if (Text && Text->empty()) {
        AnswerFailure(Call, MissingMenuItemsText);
        return std::nullopt;
    }
    return Text;
}

// The new state of Item from the non-empty members caption, enabled and image.
std::optional<TMenuItem> UpdatedItem(TBridgeCall& Call, const TBridgeApp& App, const IMenu& Menu, TMenuItem Item)
{
    const std::optional<std::string> Caption = ReadMenuArg(Call, "caption");
    if (!Caption)
        return std::nullopt;
    const std::optional<std::string> Enabled = ReadMenuArg(Call, "enabled");
    if (!Enabled)
        return std::nullopt;
    const std::optional<std::string> Image = ReadMenuArg(Call, "image", &TBridgeCall::ReadPathArg);
    if (!Image)
        return std::nullopt;
    try {
        if (!Caption->empty())
            Item.Caption = *Caption;
        if (!Enabled->empty())
            Item.Enabled = MenuEnabledFromText(*Enabled);
        if (!Image->empty())
            if (std::vector<std::uint8_t> Bytes = LoadMenuImage(App, Menu, *Image); !Bytes.empty())
                Item.Image = std::move(Bytes);
    } catch (const EMenuItemsError& Error) {
        AnswerFailure(Call, Error.what());
        return std::nullopt;
    }
    return Item;
}

// updateItem: the first item with the id, depth first, takes the members
// that are not empty; true whether or not one was found.
void UpdateItem(TBridgeCall& Call, const TBridgeApp& App, std::vector<TMenuItem>& Items, IMenu& Menu)
{
    const std::optional<std::string> IdText = ReadMenuArg(Call, "id");
    if (!IdText)
        return;
    if (IdText->empty()) {
        AnswerFailure(Call, MissingItemIdText);
        return;
    }
    const std::int32_t Id = BridgeStrToInt(*IdText).value_or(-1);
    if (Id == -1) {
        AnswerFailure(Call, WrongItemIdText);
        return;
    }
    if (Items.empty()) {
        AnswerFailure(Call, NoMenuItemsText);
        return;
    }
    const std::optional<std::vector<std::size_t>> Path = FindMenuItemPath(Items, Id);
    if (!Path) {
        AnswerTrue(Call);
        return;
    }
    const TMenuItem& Found = MenuItemAt(Items, *Path);
    // The item without its submenu, which stays as it is.
    TMenuItem Item{Found.Id, Found.Caption, Found.Enabled, Found.Image, {}, Found.HasSubmenu};
    const std::optional<TMenuItem> Updated = UpdatedItem(Call, App, Menu, std::move(Item));
    if (!Updated)
        return;
    ReplaceMenuItemAt(Items, *Path, *Updated);
    Menu.UpdateItem(*Path, *Updated);
    AnswerTrue(Call);
}

} // namespace

void MainMenuSetItems(TBridgeCall& Call, TBridgeApp& App, Platform::IMainMenu& Menu)
{
    const std::optional<std::string> Text = ReadItemsText(Call);
    if (!Text)
        return;
    Menu.AttachToMainWindow();
    SetItemsFromText(Call, App, App.MainMenuItems, Menu, *Text);
}

void MainMenuUpdateItem(TBridgeCall& Call, TBridgeApp& App, Platform::IMainMenu& Menu)
{
    UpdateItem(Call, App, App.MainMenuItems, Menu);
}

void TrayMenuShowIcon(TBridgeCall& Call, Platform::ITrayIcon& Tray)
{
    Tray.Show();
    AnswerTrue(Call);
}

void TrayMenuHideIcon(TBridgeCall& Call, Platform::ITrayIcon& Tray)
{
    Tray.Hide();
    AnswerTrue(Call);
}

void TrayMenuSetItems(TBridgeCall& Call, TBridgeApp& App, Platform::ITrayIcon& Tray)
{
    if (const std::optional<std::string> Text = ReadItemsText(Call))
        SetItemsFromText(Call, App, App.TrayMenuItems, Tray, *Text);
}

void TrayMenuUpdateItem(TBridgeCall& Call, TBridgeApp& App, Platform::ITrayIcon& Tray)
{
    UpdateItem(Call, App, App.TrayMenuItems, Tray);
}

} // namespace Tarnwick::Shared::Bridge
