// HMENU trees built from TMenuItem: a separator for the caption "-" (none
// first, last or twice in a row), "&" access keys as the menu draws them,
// disabled items greyed with their image in grey scale, images as 32-bit
// bitmaps. Each item keeps the page's id as its item data; its command is a
// number of the menu's own, as item ids may repeat or be 0.
#include "platform/win32/Menus_win32.h"

#include "platform/win32/MenuImages_win32.h"
#include "platform/win32/UiThread_win32.h"
#include "shared/text/Utf8.h"

#include <map>
#include <optional>
#include <vector>

#include <commctrl.h>
#include <shellapi.h>

namespace Tarnwick::Platform {
namespace {

using Shared::Utf8::ToWide;

// Commands of menu items start here; WM_COMMAND carries 16 bits of them.
constexpr UINT FirstCommand = 0x100;
// NewCommand wraps back to FirstCommand after this value, so a menu hands out 0xEF00 (61184)
// distinct commands before any repeats.
constexpr UINT LastCommand = 0xEFFF;
// Together with WindowProc this value names the bar's subclass, so SetWindowSubclass and each
// RemoveWindowSubclass call must pass the same pair.
constexpr UINT_PTR MainMenuSubclassId = 0x74776B;
// The shell sends this message to the tray window on icon events; taking it from the WM_APP range
// keeps it apart from the system's own messages.
constexpr UINT TrayCallbackMessage = WM_APP + 0x72;
// With the tray window's handle, this id picks out the icon in every Shell_NotifyIconW call made
// for it.
constexpr UINT TrayIconId = 1;
constexpr const wchar_t* TrayWindowClassName = L"TarnwickTrayIcon";

// Where an item of the page's tree stands in the native menu; a separator
// that was left out has no place.
struct TNode {
    // The menu the item was inserted into; a skipped separator still records the menu it would
    // have gone into.
    HMENU Parent = nullptr;
    // The item's index in Parent for by-position calls; empty for a separator that AppendItems
    // skipped or deleted.
    std::optional<UINT> Position;
    // One node per entry of the item's Items, in the same order, so a path's indices can be
    // followed level by level.
    std::vector<TNode> Children;
};

// The native menu and what it owns: the submenus (through the root), the
// item images and the map from commands to the page's ids.
class TNativeMenu {
public:
    // Takes ownership of Root; the destructor destroys it.
    explicit TNativeMenu(HMENU Root) : FRoot(Root) {}
    // Clear runs first so the submenus are destroyed with their items and the image cache is
    // trimmed before the root goes.
    ~TNativeMenu()
    {
        Clear();
        DestroyMenu(FRoot);
    }
    TNativeMenu(const TNativeMenu&) = delete;
    TNativeMenu& operator=(const TNativeMenu&) = delete;

    HMENU Root() const { return FRoot; }

    // Decodes the image as the menu shows an enabled item's, so that the
    // menu finds it decoded.
    void CheckImage(std::span<const std::uint8_t> Image) const { FImages.Get(Image, false); }

    // Rebuilds the whole tree, and commands restart at FirstCommand, so a command from an earlier
    // tree may now name a different item.
    void SetItems(const std::vector<TMenuItem>& Items)
    {
        Clear();
        FNodes = AppendItems(FRoot, Items);
    }

    // Path holds one index per level into the items given to SetItems, with skipped separators
    // counted; an unknown path or a skipped separator changes nothing.
    void UpdateItem(std::span<const std::size_t> Path, const TMenuItem& Item)
    {
        const TNode* Node = Find(Path);
        if (Node == nullptr || !Node->Position)
            return;
        MENUITEMINFOW Info{};
        Info.cbSize = sizeof(Info);
        Info.fMask = MIIM_ID;
        // The command is read before Info is overwritten, because ItemInfo does not set MIIM_ID
        // and the item keeps the command it already has.
        GetMenuItemInfoW(Node->Parent, *Node->Position, TRUE, &Info);
        const UINT Command = Info.wID;
        std::wstring Caption = ToWide(Item.Caption);
        Info = ItemInfo(Item, Caption);
        // The type is left alone, so a separator stays a separator; without this, MFT_STRING would
        // turn it into a text item.
        Info.fMask &= ~static_cast<UINT>(MIIM_FTYPE);
        // With no image, the item's current bitmap stays in place instead of being cleared.
        if (Item.Image.empty())
            Info.fMask &= ~static_cast<UINT>(MIIM_BITMAP);
        SetMenuItemInfoW(Node->Parent, *Node->Position, TRUE, &Info);
        // Submenu and separator items report command 0, which FCommands never holds because
        // commands start at 0x100, so only clickable items get their id updated.
        if (FCommands.contains(Command))
            FCommands[Command] = Item.Id;
    }

    // The page's id of the item with this command.
    std::optional<std::int32_t> IdOfCommand(UINT Command) const
    {
        // Gives nullopt for 0 and for any command not handed out since the last Clear.
        const auto Found = FCommands.find(Command);
        return Found == FCommands.end() ? std::nullopt : std::make_optional(Found->second);
    }

private:
    void Clear()
    {
        // Deleting position 0 until the count reaches 0 empties the root whatever its size.
        while (GetMenuItemCount(FRoot) > 0)
            DeleteMenu(FRoot, 0, MF_BYPOSITION); // destroys the submenus too
        // No item shows any of the images now.
        FImages.DropIfFull();
        // Old commands stop resolving once the items they belonged to are gone.
        FCommands.clear();
        FNodes.clear();
        FNextCommand = FirstCommand;
    }

    // Returns one node per item at the item's own index, skipped or not; a separator is skipped
    // when nothing precedes it or the previous inserted item was a separator, and a trailing one
    // is deleted. Example: captions "-", "A", "-", "-", "B", "-" give A at 0, a separator at 1 and
    // B at 2; indices 0 and 3 are skipped, and index 5 is inserted at 3 and then deleted.
    std::vector<TNode> AppendItems(HMENU Menu, const std::vector<TMenuItem>& Items)
    {
        std::vector<TNode> Nodes(Items.size());
        std::optional<std::size_t> LastSeparator;
        UINT Count = 0;
        for (std::size_t Index = 0; Index < Items.size(); ++Index) {
            const TMenuItem& Item = Items[Index];
            TNode& Node = Nodes[Index];
            Node.Parent = Menu;
            const bool Separator = Item.Caption == "-";
            // A skipped node keeps Parent but gets no Position.
            if (Separator && (Count == 0 || LastSeparator))
                continue;
            std::wstring Caption = ToWide(Item.Caption);
            MENUITEMINFOW Info = ItemInfo(Item, Caption);
            if (Separator) {
                // A separator keeps only its type and the page's id as item data; the caption,
                // state and image are dropped from the mask.
                Info.fMask = MIIM_FTYPE | MIIM_DATA;
                Info.fType = MFT_SEPARATOR;
            } else if (Item.HasSubmenu) {
                Info.fMask |= MIIM_SUBMENU;
                // Once inserted, the submenu belongs to its item, so deleting the item destroys
                // it.
                Info.hSubMenu = CreatePopupMenu();
                // The submenu is filled before its item is inserted.
                Node.Children = AppendItems(Info.hSubMenu, Item.Items);
            } else {
                Info.fMask |= MIIM_ID;
                // Each clickable item gets a fresh command, even when page ids repeat or are 0.
                Info.wID = NewCommand(Item.Id);
            }
            // Inserting at Count appends, since Count is the number of items inserted so far.
            InsertMenuItemW(Menu, Count, TRUE, &Info);
            Node.Position = Count++;
            // LastSeparator is set only while the most recently inserted item is a separator.
            LastSeparator = Separator ? std::make_optional(Index) : std::nullopt;
        }
        if (LastSeparator) {
            // The trailing separator is the last inserted item, at position Count - 1.
            DeleteMenu(Menu, --Count, MF_BYPOSITION);
            Nodes[*LastSeparator].Position.reset();
        }
        return Nodes;
    }

    // What every item has: caption, state, the page's id and the image.
    MENUITEMINFOW ItemInfo(const TMenuItem& Item, std::wstring& Caption)
    {
        // Caption must outlive the returned Info, since dwTypeData points into its buffer.
        MENUITEMINFOW Info{};
        Info.cbSize = sizeof(Info);
        Info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_STATE | MIIM_DATA | MIIM_BITMAP;
        Info.fType = MFT_STRING;
        Info.dwTypeData = Caption.data();
        Info.fState = Item.Enabled ? MFS_ENABLED : MFS_DISABLED;
        // Going through uint32 keeps a negative id from being sign-extended on 64-bit: -1 is
        // stored as 0xFFFFFFFF.
        Info.dwItemData = static_cast<ULONG_PTR>(static_cast<std::uint32_t>(Item.Id));
        // May throw EMenuImageError from decoding, before anything is inserted for this item.
        Info.hbmpItem = ItemImage(Item);
        return Info;
    }

    HBITMAP ItemImage(const TMenuItem& Item)
    {
        // A disabled item takes the grey decoding; FImages owns both bitmaps.
        return Item.Image.empty() ? nullptr : FImages.Get(Item.Image, !Item.Enabled);
    }

    UINT NewCommand(std::int32_t Id)
    {
        const UINT Command = FNextCommand;
        // Example: after 0xEFFF the next command is 0x100 again, and FCommands[0x100] is
        // overwritten with the new id.
        FNextCommand = FNextCommand == LastCommand ? FirstCommand : FNextCommand + 1;
        FCommands[Command] = Id;
        return Command;
    }

    // An empty path gives nullptr, as does any index past the end of its level.
    const TNode* Find(std::span<const std::size_t> Path) const
    {
        const std::vector<TNode>* Level = &FNodes;
        const TNode* Node = nullptr;
        for (const std::size_t Index : Path) {
            if (Index >= Level->size())
                return nullptr;
            Node = &(*Level)[Index];
            Level = &Node->Children;
        }
        return Node;
    }

    // Owned: TNativeMenu's destructor destroys it.
    HMENU FRoot;
    std::vector<TNode> FNodes;
    // The item images, each decoded once (CheckImage runs on a const menu).
    mutable Win32::TMenuBitmaps FImages;
    // The page's id for each command handed out since the last Clear.
    std::map<UINT, std::int32_t> FCommands;
    UINT FNextCommand = FirstCommand;
};

// What the menu bar and the tray menu share: the native menu and the click.
template <typename TInterface> class TMenuBase : public TInterface {
public:
    explicit TMenuBase(HMENU Root) : FMenu(Root) {}

    // Changed runs after each change so that a shown menu bar is redrawn.
    void SetItems(const std::vector<TMenuItem>& Items) override
    {
        FMenu.SetItems(Items);
        Changed();
    }
    void UpdateItem(std::span<const std::size_t> Path, const TMenuItem& Item) override
    {
        FMenu.UpdateItem(Path, Item);
        Changed();
    }
    void SetOnItemClick(std::function<void(std::int32_t Id)> Handler) override { FOnItemClick = std::move(Handler); }
    void CheckImage(std::span<const std::uint8_t> Image) const override { FMenu.CheckImage(Image); }

    HMENU Native() const { return FMenu.Root(); }

    // True when the command belongs to this menu, whether or not a handler is set.
    bool Click(UINT Command)
    {
        const std::optional<std::int32_t> Id = FMenu.IdOfCommand(Command);
        if (!Id)
            return false;
        if (FOnItemClick)
            FOnItemClick(*Id);
        return true;
    }

protected:
    // Does nothing by default; the tray menu is read fresh each time it is shown.
    virtual void Changed() {}

private:
    TNativeMenu FMenu;
    std::function<void(std::int32_t Id)> FOnItemClick;
};

// ---- the menu bar ----------------------------------------------------------

class TWin32MainMenu final : public TMenuBase<IMainMenu> {
public:
    // A menu bar needs CreateMenu, whereas the tray uses a pop-up menu.
    explicit TWin32MainMenu(std::function<HWND()> MainWindow)
        : TMenuBase(CreateMenu()), FMainWindow(std::move(MainWindow))
    {
    }
    ~TWin32MainMenu() override
    {
        // The window is let go of here, before the base's TNativeMenu destroys the HMENU, so the
        // window never holds a destroyed menu.
        if (FWindow != nullptr && IsWindow(FWindow)) {
            RemoveWindowSubclass(FWindow, WindowProc, MainMenuSubclassId);
            SetMenu(FWindow, nullptr);
        }
    }
    TWin32MainMenu(const TWin32MainMenu&) = delete;
    TWin32MainMenu& operator=(const TWin32MainMenu&) = delete;

    // Can be called repeatedly: the subclass moves to a new window and the menu is set again each
    // time.
    void AttachToMainWindow() override
    {
        const HWND Window = FMainWindow ? FMainWindow() : nullptr;
        if (Window == nullptr)
            return;
        if (Window != FWindow) {
            if (FWindow != nullptr && IsWindow(FWindow))
                RemoveWindowSubclass(FWindow, WindowProc, MainMenuSubclassId);
            // this rides along as the subclass's data; WindowProc casts it back.
            SetWindowSubclass(Window, WindowProc, MainMenuSubclassId, reinterpret_cast<DWORD_PTR>(this));
            FWindow = Window;
        }
        SetMenu(Window, Native());
        // The bar is drawn again after SetMenu so the change shows.
        DrawMenuBar(Window);
    }

protected:
    void Changed() override
    {
        // The bar is redrawn only while the window still shows this menu.
        if (FWindow != nullptr && GetMenu(FWindow) == Native())
            DrawMenuBar(FWindow);
    }

private:
    static LRESULT CALLBACK WindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam, UINT_PTR,
                                       DWORD_PTR Data)
    {
        // A menu choice: notification code 0 and no control.
        if (Message == WM_COMMAND && HIWORD(WParam) == 0 && LParam == 0 &&
            reinterpret_cast<TWin32MainMenu*>(Data)->Click(LOWORD(WParam)))
            return 0;
        // Other messages, and commands this menu does not know, go on to the next handler.
        return DefSubclassProc(Window, Message, WParam, LParam);
    }

    std::function<HWND()> FMainWindow;
    HWND FWindow = nullptr;
};

// ---- the tray icon ---------------------------------------------------------

// The program's first icon resource, else the system's application icon.
HICON ApplicationIcon()
{
    const HMODULE Module = GetModuleHandleW(nullptr);
    LPWSTR First = nullptr;
    // The callback stores the first name and returns FALSE, which stops the enumeration after one
    // resource.
    EnumResourceNamesW(
        Module, RT_GROUP_ICON,
        [](HMODULE, LPCWSTR, LPWSTR Name, LONG_PTR Data) -> BOOL {
            *reinterpret_cast<LPWSTR*>(Data) = Name;
            return FALSE;
        },
        reinterpret_cast<LONG_PTR>(&First));
    // The icon is loaded at the small-icon size the notification area uses.
    const HICON Icon = First != nullptr ? static_cast<HICON>(LoadImageW(Module, First, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                                       GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR))
                                        : nullptr;
    return Icon != nullptr ? Icon : LoadIconW(nullptr, IDI_APPLICATION);
}

class TWin32TrayIcon final : public TMenuBase<ITrayIcon> {
public:
    explicit TWin32TrayIcon(const std::string& Tooltip) : TMenuBase(CreatePopupMenu()), FTooltip(ToWide(Tooltip))
    {
        // this is passed so WindowProc can find the object through OwnerOf.
        FWindow = Win32::CreateMessageWindow(TrayWindowClassName, WindowProc, this);
    }
    ~TWin32TrayIcon() override
    {
        // The icon is removed while its window still exists.
        Hide();
        DestroyWindow(FWindow);
    }
    TWin32TrayIcon(const TWin32TrayIcon&) = delete;
    TWin32TrayIcon& operator=(const TWin32TrayIcon&) = delete;

    void Show() override
    {
        if (FVisible)
            return;
        NOTIFYICONDATAW Data = IconData();
        Data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
        Data.uCallbackMessage = TrayCallbackMessage;
        Data.hIcon = ApplicationIcon();
        // Copies at most the buffer size minus one characters, so a longer tooltip is cut short.
        FTooltip.copy(Data.szTip, std::size(Data.szTip) - 1);
        // FVisible becomes true only when the shell accepted the icon, so a failed Show can simply
        // be retried.
        FVisible = Shell_NotifyIconW(NIM_ADD, &Data) != FALSE;
        if (FVisible) {
            // Version 4 puts the event in LOWORD(lParam) and the point in wParam, which is what
            // WindowProc reads.
            Data.uVersion = NOTIFYICON_VERSION_4;
            Shell_NotifyIconW(NIM_SETVERSION, &Data);
        }
    }

    void Hide() override
    {
        if (!FVisible)
            return;
        NOTIFYICONDATAW Data = IconData();
        Shell_NotifyIconW(NIM_DELETE, &Data);
        FVisible = false;
    }

    bool Visible() const override { return FVisible; }
    void SetOnIconClick(std::function<void()> Handler) override { FOnIconClick = std::move(Handler); }

private:
    NOTIFYICONDATAW IconData() const { return Win32::NotifyIconOf(FWindow, TrayIconId); }

    // The pop-up menu at the point the shell gives; the chosen item's
    // click runs after the menu has closed.
    void ShowMenu(POINT At)
    {
        // The window must be in the foreground so the menu closes when the user clicks elsewhere;
        // the WM_NULL posted afterwards belongs with this.
        SetForegroundWindow(FWindow);
        const auto Command = static_cast<UINT>(
            TrackPopupMenuEx(Native(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, At.x, At.y, FWindow, nullptr));
        PostMessageW(FWindow, WM_NULL, 0, 0);
        if (Command != 0)
            Click(Command);
    }

    static LRESULT CALLBACK WindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam)
    {
        auto* Self = Win32::OwnerOf<TWin32TrayIcon>(Window);
        // Messages that arrive before an owner is known take the default path.
        if (Message != TrayCallbackMessage || Self == nullptr)
            return DefWindowProcW(Window, Message, WParam, LParam);
        switch (LOWORD(LParam)) {
        case WM_LBUTTONUP:
            if (Self->FOnIconClick)
                Self->FOnIconClick();
            break;
        case WM_CONTEXTMENU:
            // The casts to short keep coordinates signed, so a menu on a monitor left of the
            // primary gets x = -10 from 0xFFF6.
            Self->ShowMenu(POINT{static_cast<short>(LOWORD(WParam)), static_cast<short>(HIWORD(WParam))});
            break;
        default:
            break;
        }
        return 0;
    }

    std::wstring FTooltip;
    HWND FWindow = nullptr;
    bool FVisible = false;
    std::function<void()> FOnIconClick;
};

// Menu must be one of the two classes here; for any other IMenu, the dynamic_cast to a reference
// throws std::bad_cast.
template <typename TFunction> auto WithMenu(const IMenu& Menu, TFunction&& Function)
{
    if (const auto* Bar = dynamic_cast<const TWin32MainMenu*>(&Menu))
        return Function(const_cast<TWin32MainMenu&>(*Bar));
    return Function(const_cast<TWin32TrayIcon&>(dynamic_cast<const TWin32TrayIcon&>(Menu)));
}

} // namespace

std::unique_ptr<IMainMenu> CreateWin32MainMenu(std::function<HWND()> MainWindow)
{
    Win32::BindUiThread();
    return std::make_unique<TWin32MainMenu>(std::move(MainWindow));
}

std::unique_ptr<ITrayIcon> CreateWin32TrayIcon(const std::string& Tooltip)
{
    Win32::BindUiThread();
    return std::make_unique<TWin32TrayIcon>(Tooltip);
}

HMENU NativeMenuOf(const IMenu& Menu)
{
    // Gives the bar's HMENU or the tray's pop-up menu.
    return WithMenu(Menu, [](auto& Native) { return Native.Native(); });
}

bool ClickNativeCommand(IMenu& Menu, UINT Command)
{
    // Takes the same path as a choice from the menu: the item's id goes to the click handler.
    return WithMenu(Menu, [Command](auto& Native) { return Native.Click(Command); });
}

} // namespace Tarnwick::Platform
