// The main window's menu bar and the tray icon with its pop-up menu, as the
// bridge's mainMenu.*, trayMenu.* and window.setState calls use them.
// Implemented by the toolkit layer; the bridge keeps the item tree built
// from the page's JSON and hands it over whole.
// Files: platform/gtk/MainMenu_gtk.cpp and TrayIcon_sni.cpp,
// platform/win32/MainWindowMenus_win32.cpp and Menus_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Tarnwick::Platform {

// The most pixels a menu image's source may have when it must be decoded
// whole before it is scaled to the size shown (a drawing such as SVG is drawn
// at that size and has no such limit). Larger images are refused unread: one
// of this size decodes in a few tens of milliseconds.
inline constexpr std::uint64_t MaxMenuImageSourcePixels = 2048ULL * 2048ULL;

// One menu item. Caption "-" draws a separator, "&" marks the access key.
struct TMenuItem {
    std::int32_t Id = 0;
    std::string Caption;
    bool Enabled = true;
    std::vector<std::uint8_t> Image; // encoded image (PNG, JPEG, BMP, GIF, ICO); empty: none
    std::vector<TMenuItem> Items;    // the submenu's items
    bool HasSubmenu = false;         // set even for an empty submenu; such an item raises no click
};

// What the menu bar and the tray menu have in common.
class IMenu {
public:
    virtual ~IMenu() = default;

    // Replaces all items of the menu with Items (empty: the menu is emptied).
    virtual void SetItems(const std::vector<TMenuItem>& Items) = 0;
    // Changes the item at Path (indexes from the top level down) to Item; its
    // submenu is left as it is.
    virtual void UpdateItem(std::span<const std::size_t> Path, const TMenuItem& Item) = 0;
    // Called on the user-interface thread with the id of a clicked item that
    // has no submenu.
    virtual void SetOnItemClick(std::function<void(std::int32_t Id)> Handler) = 0;
    // Throws std::runtime_error with the decoder's message when Image is no
    // image the toolkit can show.
    virtual void CheckImage(std::span<const std::uint8_t> Image) const = 0;
};

// The menu bar of the main window.
class IMainMenu : public IMenu {
public:
    // Makes the menu the main window's menu bar (shown even while empty).
    virtual void AttachToMainWindow() = 0;
};

// The application's icon in the notification area, with its pop-up menu
// (opened by the secondary button). Hidden at start; the tooltip is the
// application's title.
class ITrayIcon : public IMenu {
public:
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool Visible() const = 0;
    // Called on the user-interface thread when the primary button clicks the icon.
    virtual void SetOnIconClick(std::function<void()> Handler) = 0;
};

class IFormWindow;

// The menu bar of Window (attached at the first AttachToMainWindow).
std::unique_ptr<IMainMenu> CreateMainMenu(IFormWindow& Window);
// The desktop's tray icon with the application's icon and Title as tooltip.
std::unique_ptr<ITrayIcon> CreateTrayIcon(const std::string& Title);

} // namespace Tarnwick::Platform
