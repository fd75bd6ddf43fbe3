// The GTK menu bar on real widgets (a virtual display, see tests/CMakeLists.txt)
// and the decoding of menu images: what a large menu shows and in which
// order, an update that changes its own item's widgets and no others, and
// images decoded once at the size a menu shows them.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Menus.h"
#include "platform/Window.h"
#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/MainMenu_gtk.h"
#include "platform/gtk/MenuImages.h"

using namespace Tarnwick::Platform;

namespace {

using TBytes = std::vector<std::uint8_t>;

TBytes Bytes(std::string_view Text)
{
    return {Text.begin(), Text.end()};
}

// A drawing of 30000 by 30000 pixels in a few bytes: decoded whole, it takes
// gigabytes and seconds.
const TBytes HugeSvg = Bytes("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30000\" height=\"30000\">"
                             "<rect width=\"30000\" height=\"30000\" fill=\"red\"/></svg>");

// A PNG of Width by Height pixels of one colour.
TBytes Png(int Width, int Height)
{
    const TGObjectPtr<GdkPixbuf> Image(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, Width, Height));
    gdk_pixbuf_fill(Image.get(), 0x3366ccff);
    return PngOf(Image.get());
}

TMenuItem Item(std::int32_t Id, std::string Caption, std::vector<TMenuItem> Items = {})
{
    TMenuItem Result;
    Result.Id = Id;
    Result.Caption = std::move(Caption);
    Result.HasSubmenu = !Items.empty();
    Result.Items = std::move(Items);
    return Result;
}

std::vector<GtkWidget*> Children(GtkWidget* Shell)
{
    std::vector<GtkWidget*> Result;
    GList* List = gtk_container_get_children(GTK_CONTAINER(Shell));
    for (GList* Child = List; Child != nullptr; Child = Child->next)
        Result.push_back(GTK_WIDGET(Child->data));
    g_list_free(List);
    return Result;
}

// The item's content: its label alone, or a box of its image and label.
GtkWidget* ContentPart(GtkWidget* MenuItem, bool Image)
{
    GtkWidget* Content = gtk_bin_get_child(GTK_BIN(MenuItem));
    if (!GTK_IS_BOX(Content))
        return Image ? nullptr : Content;
    return Children(Content)[Image ? 0 : 1];
}

// "-" for a separator, else the label with its mnemonic mark, "!" before a
// disabled item, "*" after one with an image.
std::string Shown(GtkWidget* MenuItem)
{
    if (GTK_IS_SEPARATOR_MENU_ITEM(MenuItem))
        return "-";
    std::string Text = gtk_widget_get_sensitive(MenuItem) ? "" : "!";
    Text += gtk_label_get_label(GTK_LABEL(ContentPart(MenuItem, false)));
    return ContentPart(MenuItem, true) != nullptr ? Text + "*" : Text;
}

std::vector<std::string> ShownItems(GtkWidget* Shell)
{
    std::vector<std::string> Result;
    for (GtkWidget* Child : Children(Shell))
        Result.push_back(Shown(Child));
    return Result;
}

GtkWidget* SubmenuOf(GtkWidget* MenuItem)
{
    return gtk_menu_item_get_submenu(GTK_MENU_ITEM(MenuItem));
}

// Every widget below Shell (menu items, their contents, submenus), depth
// first, each held by a weak pointer that empties when the widget goes.
class TWidgetSnapshot {
public:
    explicit TWidgetSnapshot(GtkWidget* Shell) { Walk(Shell); }
    ~TWidgetSnapshot()
    {
        for (std::unique_ptr<gpointer>& Pointer : FWeak)
            if (*Pointer != nullptr)
                g_object_remove_weak_pointer(G_OBJECT(*Pointer), Pointer.get());
    }
    TWidgetSnapshot(const TWidgetSnapshot&) = delete;
    TWidgetSnapshot& operator=(const TWidgetSnapshot&) = delete;

    std::size_t Size() const { return FWidgets.size(); }
    // How many widgets of the snapshot are gone or no longer below Shell.
    std::size_t ChangedSince(GtkWidget* Shell) const
    {
        const TWidgetSnapshot Now(Shell);
        const std::set<GtkWidget*> Present(Now.FWidgets.begin(), Now.FWidgets.end());
        std::size_t Changed = 0;
        for (std::size_t Index = 0; Index < FWidgets.size(); ++Index)
            if (*FWeak[Index] == nullptr || !Present.contains(FWidgets[Index]))
                ++Changed;
        return Changed;
    }

private:
    void Add(GtkWidget* Widget)
    {
        FWidgets.push_back(Widget);
        FWeak.push_back(std::make_unique<gpointer>(Widget));
        g_object_add_weak_pointer(G_OBJECT(Widget), FWeak.back().get());
    }

    void Walk(GtkWidget* Shell)
    {
        for (GtkWidget* Child : Children(Shell)) {
            Add(Child);
            if (GTK_IS_SEPARATOR_MENU_ITEM(Child))
                continue;
            Add(ContentPart(Child, false));
            if (GtkWidget* Submenu = SubmenuOf(Child)) {
                Add(Submenu);
                Walk(Submenu);
            }
        }
    }

    std::vector<GtkWidget*> FWidgets;
    std::vector<std::unique_ptr<gpointer>> FWeak;
};

class GtkMenusTest : public testing::Test {
protected:
    // Fails rather than skips without a display: the test is meant to run.
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

    void SetUp() override
    {
        Window = CreateFormWindow();
        Menu = CreateMainMenu(*Window);
        Menu->SetOnItemClick([this](std::int32_t Id) { Clicks.push_back(Id); });
        Bar = NativeMenuBarOf(*Menu);
    }

    std::unique_ptr<IFormWindow> Window;
    std::unique_ptr<IMainMenu> Menu;
    GtkWidget* Bar = nullptr;
    std::vector<std::int32_t> Clicks;
};

TEST_F(GtkMenusTest, LargeMenuShowsEveryItemInOrderAndReportsItsId)
{
    constexpr std::int32_t Count = 20000;
    constexpr std::int32_t Group = 5000;
    // A leading separator, two in a row after each group and a trailing one:
    // one separator shows between groups, none at the ends.
    std::vector<TMenuItem> Items{Item(0, "-")};
    std::vector<std::string> Expected;
    for (std::int32_t Id = 1; Id <= Count; ++Id) {
        Items.push_back(Item(Id, "Entry " + std::to_string(Id)));
        Expected.push_back("Entry " + std::to_string(Id));
        if (Id % Group == 0) {
            Items.insert(Items.end(), {Item(0, "-"), Item(0, "-")});
            if (Id != Count)
                Expected.push_back("-");
        }
    }
    Menu->SetItems({Item(-1, "&Big", Items), Item(-2, "&Small", {Item(7, "Seven")})});

    const std::vector<GtkWidget*> Top = Children(Bar);
    ASSERT_EQ(ShownItems(Bar), (std::vector<std::string>{"_Big", "_Small"}));
    GtkWidget* Big = SubmenuOf(Top[0]);
    ASSERT_NE(Big, nullptr);
    const std::vector<GtkWidget*> Shown = Children(Big);
    std::vector<std::string> Texts;
    for (GtkWidget* Child : Shown)
        Texts.push_back(GTK_IS_SEPARATOR_MENU_ITEM(Child) ? "-"
                                                          : gtk_label_get_text(GTK_LABEL(ContentPart(Child, false))));
    ASSERT_EQ(Texts, Expected);

    // Items of the first, a middle and the last group, and the other menu.
    for (const std::size_t Position : {std::size_t{0}, std::size_t{Group + 1}, Shown.size() - 1})
        gtk_menu_item_activate(GTK_MENU_ITEM(Shown[Position]));
    gtk_menu_item_activate(GTK_MENU_ITEM(Children(SubmenuOf(Top[1]))[0]));
    EXPECT_EQ(Clicks, (std::vector<std::int32_t>{1, Group + 1, Count, 7}));
}

// An update and what the menu shows afterwards; Changed: how many widgets
// of the menu (items, their contents, submenus) were replaced.
struct TUpdateCase {
    const char* Name;
    std::vector<std::size_t> Path;
    std::string Caption;
    bool Enabled;
    bool Image;
    std::vector<std::string> Top;
    std::vector<std::string> File;
    std::size_t Changed;
};

void PrintTo(const TUpdateCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class GtkMenuUpdateTest : public GtkMenusTest, public testing::WithParamInterface<TUpdateCase> {};

TEST_P(GtkMenuUpdateTest, UpdateChangesOnlyWhatTheItemShows)
{
    const TUpdateCase& Case = GetParam();
    const std::vector<TMenuItem> Items{
        Item(1, "File", {Item(11, "Open"), Item(12, "Other"), Item(13, "-"), Item(14, "Close")}),
        Item(2, "Edit", {Item(21, "Undo"), Item(22, "Redo")}),
    };
    Menu->SetItems(Items);
    ASSERT_EQ(ShownItems(SubmenuOf(Children(Bar)[0])), (std::vector<std::string>{"_Open", "O_ther", "-", "_Close"}));
    const TWidgetSnapshot Before(Bar);
    ASSERT_EQ(Before.Size(), 2 * 3 + 3 * 2 + 1 + 2 * 2);

    TMenuItem Updated = Item(0, Case.Caption);
    Updated.Enabled = Case.Enabled;
    if (Case.Image)
        Updated.Image = Png(40, 20);
    Menu->UpdateItem(Case.Path, Updated);

    EXPECT_EQ(ShownItems(Bar), Case.Top);
    EXPECT_EQ(ShownItems(SubmenuOf(Children(Bar)[0])), Case.File);
    EXPECT_EQ(ShownItems(SubmenuOf(Children(Bar)[1])), (std::vector<std::string>{"_Undo", "_Redo"}));
    EXPECT_EQ(Before.ChangedSince(Bar), Case.Changed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GtkMenuUpdateTest,
    testing::Values(
        // Its content is made again, the item itself stays.
        TUpdateCase{
            "Disabled", {0, 1}, "Other", false, false, {"_File", "_Edit"}, {"_Open", "!O_ther", "-", "_Close"}, 1},
        TUpdateCase{"Image", {0, 3}, "Close", true, true, {"_File", "_Edit"}, {"_Open", "O_ther", "-", "_Close*"}, 1},
        TUpdateCase{"TopLevel", {1}, "Edit", false, false, {"_File", "!_Edit"}, {"_Open", "O_ther", "-", "_Close"}, 1},
        // "Other" takes the key "Open" gave up: two contents change.
        TUpdateCase{
            "CaptionMovesAKey", {0, 0}, "Save", true, false, {"_File", "_Edit"}, {"_Save", "_Other", "-", "_Close"}, 2},
        // The separator goes: its level is made again, the rest stays.
        TUpdateCase{"SeparatorBecomesItem",
                    {0, 2},
                    "Print",
                    true,
                    false,
                    {"_File", "_Edit"},
                    {"_Open", "O_ther", "_Print", "_Close"},
                    7}),
    [](const testing::TestParamInfo<TUpdateCase>& Info) { return std::string(Info.param.Name); });

// The GtkImage of the item at Position of Shell and its surface's width.
int ImageWidth(GtkWidget* Shell, std::size_t Position, cairo_surface_t** Surface)
{
    GtkWidget* Image = ContentPart(Children(Shell)[Position], true);
    if (Image == nullptr)
        return 0;
    g_object_get(Image, "surface", Surface, nullptr);
    const int Width = cairo_image_surface_get_width(*Surface);
    cairo_surface_destroy(*Surface);
    return Width;
}

TEST_F(GtkMenusTest, ItemsOfOneImageShareItsSurfaceAtTheShownSize)
{
    TMenuItem First = Item(1, "First");
    First.Image = HugeSvg;
    TMenuItem Second = Item(2, "Second");
    Second.Image = HugeSvg;
    Menu->CheckImage(HugeSvg);
    Menu->SetItems({Item(9, "Menu", {First, Second})});

    GtkWidget* Submenu = SubmenuOf(Children(Bar)[0]);
    cairo_surface_t* FirstSurface = nullptr;
    cairo_surface_t* SecondSurface = nullptr;
    const int Shown = MenuImageSize * gtk_widget_get_scale_factor(Bar);
    EXPECT_EQ(ImageWidth(Submenu, 0, &FirstSurface), Shown);
    EXPECT_EQ(ImageWidth(Submenu, 1, &SecondSurface), Shown);
    EXPECT_EQ(FirstSurface, SecondSurface);
}

// DecodeMenuImage: what the decoder gives for a source and the size to fit.
struct TDecodeCase {
    const char* Name;
    TBytes (*Data)(); // made when the case runs
    int FitSize;
    int Width; // 0: refused, the message naming the source's size
    int Height;
};

void PrintTo(const TDecodeCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class MenuImageDecodeTest : public testing::TestWithParam<TDecodeCase> {};

TEST_P(MenuImageDecodeTest, DecodesAtTheSizeShownAndRefusesHugeSources)
{
    const TDecodeCase& Case = GetParam();
    if (Case.Width == 0) {
        try {
            g_object_unref(DecodeMenuImage(Case.Data(), Case.FitSize));
            FAIL() << "decoded";
        } catch (const std::runtime_error& Error) {
            EXPECT_NE(std::string(Error.what()).find("2100 by 2100 pixels"), std::string::npos) << Error.what();
        }
        return;
    }
    const TGObjectPtr<GdkPixbuf> Image(DecodeMenuImage(Case.Data(), Case.FitSize));
    EXPECT_EQ(gdk_pixbuf_get_width(Image.get()), Case.Width);
    EXPECT_EQ(gdk_pixbuf_get_height(Image.get()), Case.Height);
}

INSTANTIATE_TEST_SUITE_P(Cases, MenuImageDecodeTest,
                         testing::Values(TDecodeCase{"HugeDrawingIsDrawnAtTheSize", [] { return HugeSvg; }, 32, 32, 32},
                                         TDecodeCase{"LargePictureScaledToFit", [] { return Png(64, 32); }, 16, 16, 8},
                                         TDecodeCase{"SmallPictureKeptAsItIs", [] { return Png(12, 10); }, 16, 12, 10},
                                         TDecodeCase{"PictureTooLargeToDecodeIsRefused", [] { return Png(2100, 2100); },
                                                     16, 0, 0}),
                         [](const testing::TestParamInfo<TDecodeCase>& Info) { return std::string(Info.param.Name); });

TEST(MenuImageDecode, NoImageNamesTheDecodersReason)
{
    EXPECT_THROW(g_object_unref(DecodeMenuImage(Bytes("no image at all"), 16)), std::runtime_error);
}

} // namespace
