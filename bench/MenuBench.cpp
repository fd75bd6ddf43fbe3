// Menus at scale, in one process on a display: setItems of N items into the
// main window's menu bar (one menu holding them), the mean updateItem on such
// a menu, an image drawn 30000 by 30000 pixels in 122 bytes set and updated,
// and the tray menu's setItems. The floor is a plain GTK menu of the same
// items built with the toolkit's own calls. Each line: what, the size, the
// milliseconds ("floor" lines are the plain GTK menu).
// Usage: twk-bench-menus [--items N]... [--updates K] [--tray-items N]...
//        [--no-image]
#include "platform/Menus.h"
#include "platform/Window.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick::Platform;

namespace {

const std::string HugeSvg = "<svg xmlns='http://www.w3.org/2000/svg' width='30000' height='30000'>"
                            "<rect width='30000' height='30000'/></svg>";

// Runs what is pending (layout, drawing) so that its cost is counted too.
void Drain()
{
    while (gtk_events_pending())
        gtk_main_iteration();
}

double Milliseconds(const std::function<void()>& Work)
{
    const auto Start = std::chrono::steady_clock::now();
    Work();
    Drain();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
}

TMenuItem Item(std::int32_t Id, std::string Caption)
{
    TMenuItem Result;
    Result.Id = Id;
    Result.Caption = std::move(Caption);
    return Result;
}

// One top-level menu holding Count items.
std::vector<TMenuItem> BigMenu(std::int32_t Count)
{
    TMenuItem Top = Item(-1, "&Items");
    Top.HasSubmenu = true;
    Top.Items.reserve(static_cast<std::size_t>(Count));
    for (std::int32_t Id = 1; Id <= Count; ++Id)
        Top.Items.push_back(Item(Id, "Item " + std::to_string(Id)));
    return {Top, Item(-2, "&Help")};
}

// The same menu as plain GTK widgets (the widgets the menu bar makes: a
// menu item holding a label), as fast as the toolkit makes them.
double FloorSetItems(GtkWidget* Window, std::int32_t Count)
{
    GtkWidget* Box = gtk_bin_get_child(GTK_BIN(Window));
    GtkWidget* Bar = nullptr;
    const double Ms = Milliseconds([&] {
        Bar = gtk_menu_bar_new();
        GtkWidget* Top = gtk_menu_item_new_with_mnemonic("_Items");
        GtkWidget* Menu = gtk_menu_new();
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(Top), Menu);
        for (std::int32_t Id = Count; Id >= 1; --Id) {
            GtkWidget* Entry = gtk_menu_item_new();
            GtkWidget* Label = gtk_label_new_with_mnemonic(("Item " + std::to_string(Id)).c_str());
            gtk_label_set_xalign(GTK_LABEL(Label), 0.0F);
            gtk_container_add(GTK_CONTAINER(Entry), Label);
            gtk_menu_shell_prepend(GTK_MENU_SHELL(Menu), Entry);
            gtk_widget_show_all(Entry);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(Bar), Top);
        gtk_menu_shell_append(GTK_MENU_SHELL(Bar), gtk_menu_item_new_with_mnemonic("_Help"));
        gtk_box_pack_start(GTK_BOX(Box), Bar, FALSE, FALSE, 0);
        gtk_widget_show_all(Top);
        gtk_widget_show_all(Bar);
    });
    gtk_widget_destroy(Bar);
    Drain();
    return Ms;
}

void Report(const char* What, long long Size, double Ms)
{
    std::printf("%s %lld %.3f\n", What, Size, Ms);
    std::fflush(stdout);
}

// The mean of Updates updateItem calls on the item in the middle of the menu,
// turning it off and on, and with Caption also changing its caption.
double MeanUpdate(IMenu& Menu, std::int32_t Count, int Updates, bool Caption)
{
    const std::vector<std::size_t> Path{0, static_cast<std::size_t>(Count / 2)};
    const std::string Same = "Item " + std::to_string(Count / 2 + 1);
    const double Total = Milliseconds([&] {
        for (int Step = 0; Step < Updates; ++Step) {
            TMenuItem Changed = Item(Count / 2 + 1, Caption && Step % 2 == 0 ? "Changed item" : Same);
            Changed.Enabled = Step % 2 != 0;
            Menu.UpdateItem(Path, Changed);
        }
    });
    return Total / Updates;
}

void BenchImage(IMainMenu& Menu)
{
    const std::vector<std::uint8_t> Svg(HugeSvg.begin(), HugeSvg.end());
    std::vector<TMenuItem> Items = BigMenu(10);
    Items[0].Items[0].Image = Svg;
    // As the bridge does: the image is checked, then the items are set.
    Report("image-setitems", static_cast<long long>(Svg.size()), Milliseconds([&] {
               Menu.CheckImage(Svg);
               Menu.SetItems(Items);
           }));
    Report("image-updateitem-other", static_cast<long long>(Svg.size()), Milliseconds([&] {
               Menu.UpdateItem(std::vector<std::size_t>{0, 5}, Item(6, "Other changed"));
           }));
    TMenuItem WithImage = Item(3, "Now with the image");
    WithImage.Image = Svg;
    Report("image-updateitem-image", static_cast<long long>(Svg.size()), Milliseconds([&] {
               Menu.CheckImage(Svg);
               Menu.UpdateItem(std::vector<std::size_t>{0, 2}, WithImage);
           }));
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::int32_t> Sizes;
    std::vector<std::int32_t> TraySizes;
    int Updates = 100;
    bool Image = true;
    for (int Index = 1; Index < argc; ++Index) {
        const std::string Argument = argv[Index];
        if (Argument == "--items" && Index + 1 < argc)
            Sizes.push_back(std::atoi(argv[++Index]));
        else if (Argument == "--tray-items" && Index + 1 < argc)
            TraySizes.push_back(std::atoi(argv[++Index]));
        else if (Argument == "--updates" && Index + 1 < argc)
            Updates = std::atoi(argv[++Index]);
        else if (Argument == "--no-image")
            Image = false;
        else {
            std::fprintf(stderr, "unknown argument %s\n", Argument.c_str());
            return 2;
        }
    }
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    // The plain GTK window of the floor.
    GtkWidget* FloorWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(FloorWindow), gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    gtk_widget_show_all(FloorWindow);

    const std::unique_ptr<IFormWindow> Window = CreateFormWindow();
    const std::unique_ptr<IMainMenu> Menu = CreateMainMenu(*Window);
    Menu->AttachToMainWindow();
    Window->Show();
    Drain();
    // The first menus of each kind load the theme and the widget classes.
    FloorSetItems(FloorWindow, 100);
    Menu->SetItems(BigMenu(100));
    Menu->SetItems({});
    Drain();
    for (const std::int32_t Count : Sizes) {
        const std::vector<TMenuItem> Items = BigMenu(Count);
        Report("floor-setitems", Count, FloorSetItems(FloorWindow, Count));
        Report("setitems", Count, Milliseconds([&] { Menu->SetItems(Items); }));
        Report("updateitem", Count, MeanUpdate(*Menu, Count, Updates, false));
        Report("updateitem-caption", Count, MeanUpdate(*Menu, Count, Updates, true));
        Menu->SetItems({});
    }
    if (Image)
        BenchImage(*Menu);
    Menu->SetItems({});
    for (const std::int32_t Count : TraySizes) {
        const std::unique_ptr<ITrayIcon> Tray = CreateTrayIcon("bench");
        const std::vector<TMenuItem> Items = BigMenu(Count);
        Report("tray-setitems", Count, Milliseconds([&] { Tray->SetItems(Items); }));
        Report("tray-updateitem", Count, MeanUpdate(*Tray, Count, Updates, false));
    }
    return 0;
}
