// The Win32 menus built from item trees, read back from the real HMENU with
// GetMenuItemInfoW, and their clicks through the real WM_COMMAND of a window.
#include "platform/win32/Menus_win32.h"

#include "unit/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

namespace {

using namespace Tarnwick;
using Platform::TMenuItem;

// A 2 by 2 pixel, 24-bit bottom-up BMP file of one colour.
std::vector<std::uint8_t> SolidBmp(std::uint8_t Red, std::uint8_t Green, std::uint8_t Blue)
{
    // Standard BMP layout: a 14-byte file header and a 40-byte info header make 54 bytes, then 16
    // pixel bytes, because each row of 2 pixels times 3 bytes is 6 bytes padded to 8.
    Tarnwick::Test::TBytes File(54 + 16, 0);
    File[0] = 'B';
    File[1] = 'M';
    // Offset 2 holds the whole file size (70), 10 the start of the pixels (54), 14 the info header
    // size (40), 18 and 22 the width and height (2), 26 the planes (1) and 28 the bits per pixel
    // (24); a positive height means the last row is stored first.
    Tarnwick::Test::Put32(File, 2, static_cast<std::uint32_t>(File.size()));
    Tarnwick::Test::Put32(File, 10, 54);
    Tarnwick::Test::Put32(File, 14, 40);
    Tarnwick::Test::Put32(File, 18, 2);
    Tarnwick::Test::Put32(File, 22, 2);
    Tarnwick::Test::Put16(File, 26, 1);
    Tarnwick::Test::Put16(File, 28, 24);
    for (std::size_t Row = 0; Row < 2; ++Row)
        for (std::size_t Column = 0; Column < 2; ++Column) {
            // For Row 1, Column 1 the pixel starts at 54 + 8 + 3 = 65; bytes 60-61 and 68-69 stay
            // zero as row padding.
            const std::size_t At = 54 + Row * 8 + Column * 3; // rows padded to 4 bytes
            // BMP pixels are stored blue, green, red, so the arguments are written in reverse
            // order.
            File[At] = Blue;
            File[At + 1] = Green;
            File[At + 2] = Red;
        }
    return File;
}

// HasSubmenu follows from whether children are given, so Item(0, "-") is a leaf; every other field
// keeps what TMenuItem gives it.
TMenuItem Item(std::int32_t Id, std::string Caption, std::vector<TMenuItem> Items = {})
{
    TMenuItem Result;
    Result.Id = Id;
    Result.Caption = std::move(Caption);
    Result.Items = std::move(Items);
    Result.HasSubmenu = !Result.Items.empty();
    return Result;
}

// Takes and returns by value so the helpers nest, as in WithImage(Disabled(Item(...)), ...).
TMenuItem Disabled(TMenuItem Result)
{
    Result.Enabled = false;
    return Result;
}

TMenuItem WithImage(TMenuItem Result, std::vector<std::uint8_t> Image)
{
    Result.Image = std::move(Image);
    return Result;
}

// The first pixel of a menu image as "#RRGGBB" and its side, or "" for none.
std::string ImageText(HBITMAP Bitmap)
{
    // An item with no bitmap adds nothing to its outline.
    if (Bitmap == nullptr)
        return "";
    DIBSECTION Section{};
    // GetObjectW fills the whole DIBSECTION only for a DIB section; any other bitmap gives a
    // smaller size or no pixel pointer, and then its colour can't be read.
    if (GetObjectW(Bitmap, sizeof(Section), &Section) != sizeof(Section) || Section.dsBm.bmBits == nullptr)
        return " <not a DIB section>";
    const auto* Pixel = static_cast<const std::uint8_t*>(Section.dsBm.bmBits);
    char Text[32];
    // In 24- and 32-bit DIB pixels the first three bytes are blue, green, red, hence the reversed
    // indexes; the leading blank separates the result from the caption, as in "Help#2 [16px
    // #0000FF]".
    std::snprintf(Text, sizeof(Text), " [%ldpx #%02X%02X%02X]", Section.dsBm.bmWidth, Pixel[2], Pixel[1], Pixel[0]);
    return Text;
}

// The menu as text read from the system: "caption#id" (id from the item
// data), "(off)" for a disabled item, "-" for a separator, a submenu in
// braces, items separated by "|".
std::string Outline(HMENU Menu)
{
    std::string Text;
    const int Count = GetMenuItemCount(Menu);
    for (int Position = 0; Position < Count; ++Position) {
        wchar_t Caption[128] = {};
        MENUITEMINFOW Info{};
        Info.cbSize = sizeof(Info);
        // One call reads type, text, state, item data, submenu and bitmap; MIIM_STRING needs
        // dwTypeData and cch pointing at the caption buffer.
        Info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_STATE | MIIM_DATA | MIIM_SUBMENU | MIIM_BITMAP;
        Info.dwTypeData = Caption;
        // 127 characters leave room for the terminating null in the 128-element buffer.
        Info.cch = 127;
        if (!GetMenuItemInfoW(Menu, static_cast<UINT>(Position), TRUE, &Info))
            return Text.append("<unreadable>");
        Text += Position > 0 ? "|" : "";
        if ((Info.fType & MFT_SEPARATOR) != 0) {
            Text += "-";
            continue;
        }
        char Narrow[256] = {};
        // The -1 length converts up to and including the null, so Narrow comes out terminated.
        WideCharToMultiByte(CP_UTF8, 0, Caption, -1, Narrow, sizeof(Narrow), nullptr, nullptr);
        // The cast to int32 makes item data holding a negative id print as "-7" rather than as a
        // large unsigned number.
        Text.append(Narrow).append("#").append(std::to_string(static_cast<std::int32_t>(Info.dwItemData)));
        Text += (Info.fState & MFS_DISABLED) != 0 ? "(off)" : "";
        Text += ImageText(Info.hbmpItem);
        if (Info.hSubMenu != nullptr)
            Text.append("{").append(Outline(Info.hSubMenu)).append("}");
    }
    return Text;
}

// The command of the first item, depth first, whose item data is Id.
std::optional<UINT> CommandOfId(HMENU Menu, std::int32_t Id)
{
    const int Count = GetMenuItemCount(Menu);
    for (int Position = 0; Position < Count; ++Position) {
        MENUITEMINFOW Info{};
        Info.cbSize = sizeof(Info);
        // Only leaves match: "&File" with data 1 is a submenu and is skipped while its children
        // are searched by recursion; the value returned is wID, the number WM_COMMAND carries, not
        // the item data.
        Info.fMask = MIIM_ID | MIIM_DATA | MIIM_SUBMENU;
        // The result is not checked; the zeroed Info then reads as a leaf with data 0.
        GetMenuItemInfoW(Menu, static_cast<UINT>(Position), TRUE, &Info);
        if (Info.hSubMenu == nullptr && static_cast<std::int32_t>(Info.dwItemData) == Id)
            return Info.wID;
        if (Info.hSubMenu != nullptr)
            if (const std::optional<UINT> Found = CommandOfId(Info.hSubMenu, Id))
                return Found;
    }
    return std::nullopt;
}

// Holds two separators in a row, trailing separators in the submenu and at the top level, and a
// disabled item with a red image; the expected outlines show each run collapsed to one separator,
// trailing ones dropped, and the disabled image grey and 16 pixels wide.
const std::vector<TMenuItem> FileMenu = {
    Item(1, "&File",
         {Item(10, "&Open"), Item(0, "-"), Item(0, "-"), WithImage(Disabled(Item(11, "Save")), SolidBmp(255, 0, 0)),
          Item(-7, "Quit"), Item(0, "-")}),
    Item(0, "-"),
    WithImage(Item(2, "Help"), SolidBmp(0, 0, 255)),
    Item(0, "-"),
};

class Win32Menus : public testing::Test {
protected:
    // Members initialise in declaration order, so Menu is made before Window holds its handle; the
    // lambda reads Window through this each time it is called, not when it is made.
    std::unique_ptr<Platform::IMainMenu> Menu = Platform::CreateWin32MainMenu([this] { return Window; });
    HWND Window = CreateWindowExW(0, L"STATIC", L"menu owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    // Ids delivered to the click handler, in the order of the clicks.
    std::vector<std::int32_t> Clicked;

    Win32Menus()
    {
        Menu->SetOnItemClick([this](std::int32_t Id) { Clicked.push_back(Id); });
    }
    ~Win32Menus() override
    {
        // The menu is released first, while the window it may be attached to still exists.
        Menu.reset();
        DestroyWindow(Window);
    }
};

TEST_F(Win32Menus, TreeBuildsTheNativeMenuWithoutStraySeparators)
{
    Menu->SetItems(FileMenu);
    EXPECT_EQ(Outline(Platform::NativeMenuOf(*Menu)),
              "&File#1{&Open#10|-|Save#11(off) [16px #4C4C4C]|Quit#-7}|-|Help#2 [16px #0000FF]");
    // An empty tree leaves the native menu with no items at all.
    Menu->SetItems({});
    EXPECT_EQ(GetMenuItemCount(Platform::NativeMenuOf(*Menu)), 0);
}

TEST_F(Win32Menus, ItemsAreFoundByIdAndTheirClickArrivesThroughTheWindow)
{
    ASSERT_NE(Window, nullptr);
    Menu->SetItems(FileMenu);
    // Attaching makes the native menu the window's menu, which GetMenu confirms on the next line.
    Menu->AttachToMainWindow();
    ASSERT_EQ(GetMenu(Window), Platform::NativeMenuOf(*Menu));
    // Both ids sit in the File submenu; -7 checks that a negative id survives the trip through
    // item data.
    for (const std::int32_t Id : {-7, 10}) {
        const std::optional<UINT> Command = CommandOfId(Platform::NativeMenuOf(*Menu), Id);
        ASSERT_TRUE(Command) << Id;
        // SendMessageW returns only after the window procedure has run, so each click is recorded
        // before the next; a zero high word marks the command as coming from a menu.
        SendMessageW(Window, WM_COMMAND, MAKEWPARAM(*Command, 0), 0);
    }
    EXPECT_EQ(Clicked, (std::vector<std::int32_t>{-7, 10}));
    // A command no item has is the window's own.
    SendMessageW(Window, WM_COMMAND, MAKEWPARAM(0xF000, 0), 0);
    // That command reached no handler, so the count stays at two.
    EXPECT_EQ(Clicked.size(), 2u);
}

TEST_F(Win32Menus, UpdateChangesTheItemAtItsPathAndKeepsItsImage)
{
    Menu->SetItems(FileMenu);
    // Paths index the item tree, not the native menu: {0, 3} is Save, the fourth child of File
    // counting both separators, though natively it sits at position 2.
    const std::array<std::size_t, 2> Save{0, 3};
    TMenuItem Changed = Item(12, "Save &As");
    Menu->UpdateItem(Save, Changed);
    const std::array<std::size_t, 1> LeftOut{3}; // a trailing separator: not in the menu
    // An update at a path whose item was left out of the native menu changes nothing shown, as the
    // outline below confirms.
    Menu->UpdateItem(LeftOut, Item(99, "Ghost"));
    EXPECT_EQ(Outline(Platform::NativeMenuOf(*Menu)),
              "&File#1{&Open#10|-|Save &As#12 [16px #4C4C4C]|Quit#-7}|-|Help#2 [16px #0000FF]");
    const std::optional<UINT> Command = CommandOfId(Platform::NativeMenuOf(*Menu), 12);
    ASSERT_TRUE(Command);
    // ClickNativeCommand reports true for a command the menu owns and delivers the item's new id
    // 12.
    EXPECT_TRUE(Platform::ClickNativeCommand(*Menu, *Command));
    EXPECT_EQ(Clicked, (std::vector<std::int32_t>{12}));
}

// The bitmap and item data of the item at Position of Menu.
std::pair<HBITMAP, std::int32_t> BitmapAndId(HMENU Menu, UINT Position)
{
    // Only bitmap and item data are asked for; the result isn't checked, so a failed read gives
    // {nullptr, 0}.
    MENUITEMINFOW Info{};
    Info.cbSize = sizeof(Info);
    Info.fMask = MIIM_BITMAP | MIIM_DATA;
    GetMenuItemInfoW(Menu, Position, TRUE, &Info);
    return {Info.hbmpItem, static_cast<std::int32_t>(Info.dwItemData)};
}

TEST_F(Win32Menus, ItemsOfOneImageShareOneBitmapAlsoAfterAnUpdate)
{
    const std::vector<std::uint8_t> Red = SolidBmp(255, 0, 0);
    Menu->CheckImage(Red);
    Menu->SetItems({WithImage(Item(1, "One"), Red), WithImage(Item(2, "Two"), Red), Item(3, "Three"),
                    WithImage(Disabled(Item(4, "Four")), Red)});
    const HMENU Native = Platform::NativeMenuOf(*Menu);
    const HBITMAP Shared = BitmapAndId(Native, 0).first;
    ASSERT_NE(Shared, nullptr);
    EXPECT_EQ(BitmapAndId(Native, 1).first, Shared);
    EXPECT_NE(BitmapAndId(Native, 3).first, Shared) << "a disabled item's image is grey";
    const std::array<std::size_t, 1> Three{2};
    // Three updates in a row of the same item with the same image; afterwards its bitmap is still
    // the shared handle, not a new one.
    for (int Update = 0; Update < 3; ++Update)
        Menu->UpdateItem(Three, WithImage(Item(3, "Three " + std::to_string(Update)), Red));
    EXPECT_EQ(BitmapAndId(Native, 2).first, Shared);
    // Item 3 shows its last caption "Three 2", and the disabled Four keeps its own grey bitmap.
    EXPECT_EQ(Outline(Native), "One#1 [16px #FF0000]|Two#2 [16px #FF0000]|Three 2#3 [16px #FF0000]|Four#4(off) [16px "
                               "#4C4C4C]");
}

TEST_F(Win32Menus, LargeMenuKeepsItsOrderAndAnUpdateLeavesTheOtherItems)
{
    constexpr std::int32_t Count = 3000;
    std::vector<TMenuItem> Items;
    for (std::int32_t Id = 1; Id <= Count; ++Id)
        Items.push_back(Item(Id, "Item " + std::to_string(Id)));
    Menu->SetItems({Item(-1, "Big", Items)});
    const HMENU Big = GetSubMenu(Platform::NativeMenuOf(*Menu), 0);
    ASSERT_EQ(GetMenuItemCount(Big), Count);
    std::vector<std::int32_t> Ids;
    for (UINT Position = 0; Position < Count; ++Position)
        Ids.push_back(BitmapAndId(Big, Position).second);
    // Count / 2 is 1500, the 1501st item, which holds id 1501.
    const std::array<std::size_t, 2> Middle{0, Count / 2};
    // The replacement keeps id 1501, so the loop below expects every position p to hold id p + 1
    // after the update too.
    Menu->UpdateItem(Middle, Disabled(Item(Count / 2 + 1, "Changed")));
    for (UINT Position = 0; Position < Count; ++Position)
        ASSERT_EQ(BitmapAndId(Big, Position).second, static_cast<std::int32_t>(Position) + 1) << Position;
    // Only position 1500 turns disabled; its neighbour 1501 stays enabled.
    EXPECT_EQ(GetMenuState(Big, Count / 2, MF_BYPOSITION) & MF_DISABLED, static_cast<UINT>(MF_DISABLED));
    EXPECT_EQ(GetMenuState(Big, Count / 2 + 1, MF_BYPOSITION) & MF_DISABLED, 0u);
    wchar_t Caption[32] = {};
    // Position 2999 is the last item, whose caption is "Item 3000".
    GetMenuStringW(Big, Count - 1, Caption, 32, MF_BYPOSITION);
    EXPECT_STREQ(Caption, L"Item 3000");
}

// A BMP header claiming 30000 by 30000 pixels, with no pixels behind it.
std::vector<std::uint8_t> HugeBmpHeader()
{
    // Starts from the 70-byte 2 by 2 file and rewrites only the width (offset 18) and height
    // (offset 22), so the header claims far more pixels than the file holds.
    std::vector<std::uint8_t> File = SolidBmp(0, 0, 0);
    Tarnwick::Test::Put32(File, 18, 30000);
    Tarnwick::Test::Put32(File, 22, 30000);
    return File;
}

TEST_F(Win32Menus, ImageTooLargeToDecodeIsRefusedByItsSize)
{
    try {
        // CheckImage must throw a std::runtime_error naming the claimed size; returning normally
        // reaches FAIL.
        Menu->CheckImage(HugeBmpHeader());
        FAIL() << "accepted";
    } catch (const std::runtime_error& Error) {
        EXPECT_NE(std::string(Error.what()).find("30000 by 30000 pixels"), std::string::npos) << Error.what();
    }
}

TEST_F(Win32Menus, TrayMenuIsAPopupOfTheSameTree)
{
    const std::unique_ptr<Platform::ITrayIcon> Tray = Platform::CreateWin32TrayIcon("Tray tip");
    // Two items share id 5 and both stay; the trailing separator is dropped as in the main menu.
    Tray->SetItems({Item(5, "One"), Item(5, "Two"), Item(0, "-")});
    EXPECT_EQ(Outline(Platform::NativeMenuOf(*Tray)), "One#5|Two#5");
    // The tray icon is not visible just after creation and SetItems.
    EXPECT_FALSE(Tray->Visible());
}

} // namespace
