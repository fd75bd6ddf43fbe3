// The mainMenu and trayMenu calls through the bridge's dispatcher: the menu
// item JSON, the failure texts, the setItems and updateItem rules and the
// image lookup order, on a real payload archive and real files. The toolkit's
// menu is a recorder of what the bridge hands over (the GTK menu bar and the
// tray's exported menu are exercised end to end in tests/e2e/test_menus.py).
#include "shared/bridge/BrowserExternalModule.h"

#include "shared/bridge/MenuItems.h"
#include "shared/payload/MemoryStream.h"
#include "shared/payload/ZipReader.h"
#include "shared/payload/ZipWriter.h"
#include "shared/system/PageFiles.h"
#include "shared/text/StrUtils.h"

#include "unit/BridgeTestSupport.h"
#include "unit/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;
using Platform::TMenuItem;

namespace {

// The password both writes the payload in PayloadWith and opens it in the fixture, so the bridge
// can read the archive's entries.
constexpr const char* Password = "menu-test";

// The items as one line: "id:caption", "!" before a disabled item, "<image
// bytes>" after an item with an image, "[...]" for a submenu.
std::string Describe(const std::vector<TMenuItem>& Items)
{
    // Recurses for submenus, so a nested item appears inside its parent's brackets. For example,
    // item 1 "&File" with children 16 "Open" and disabled 17 "Quit" gives
    // "1:&File[16:Open,!17:Quit]". An empty vector gives "", which the steps use for an empty
    // menu.
    std::string Text;
    for (const TMenuItem& Item : Items) {
        // A comma goes only between items, never before the first one.
        if (!Text.empty())
            Text += ',';
        // Appended piece by piece: GCC 12 warns falsely about "literal" + string&&.
        if (!Item.Enabled)
            Text += '!';
        // The id is printed in decimal, so an id given in the JSON as "0x10" shows as 16.
        Text.append(std::to_string(Item.Id)).append(":").append(Item.Caption);
        // The image bytes are shown as text, which is why the image files hold short readable
        // strings such as "disk" or "payload".
        if (!Item.Image.empty())
            Text.append("<").append(Item.Image.begin(), Item.Image.end()).append(">");
        // HasSubmenu, not a non-empty Items, decides the brackets, so an item flagged with an
        // empty submenu would show as "[]".
        if (Item.HasSubmenu)
            Text.append("[").append(Describe(Item.Items)).append("]");
    }
    return Text;
}

// What the toolkit is given; data beginning with "bad" is no image to it.
class TRecordingMenu final : public Platform::IMainMenu {
public:
    // The recorded items are replaced wholesale; each step reads them back through Describe.
    void SetItems(const std::vector<TMenuItem>& NewItems) override { Items = NewItems; }
    void UpdateItem(std::span<const std::size_t> Path, const TMenuItem& Item) override
    {
        // The path is applied with the bridge's own ReplaceMenuItemAt, so the recorded items
        // change the way the bridge means an update path to be applied.
        Shared::Bridge::ReplaceMenuItemAt(Items, Path, Item);
    }
    // Clicks are not exercised here, so the handler is dropped.
    void SetOnItemClick(std::function<void(std::int32_t)>) override {}
    void CheckImage(std::span<const std::uint8_t> Image) const override
    {
        // The data is recorded before the check may throw, so refused data is counted too, and the
        // tests can see how often each image reached the toolkit.
        Checked.emplace_back(Image.begin(), Image.end());
        // Only the prefix decides: "bad data" is refused and any other bytes pass.
        if (std::string(Image.begin(), Image.end()).starts_with("bad"))
            throw std::runtime_error("unknown image format");
    }
    // The set-items steps expect this flag after their calls.
    void AttachToMainWindow() override { Attached = true; }

    std::vector<TMenuItem> Items;
    bool Attached = false;
    mutable std::vector<std::string> Checked; // the data of each CheckImage
};

// Each test gets a fresh temporary folder as the app folder. It also gets a payload holding
// img/both.png with the bytes "payload", a reply recorder as host, and the recorder as the main
// menu service.
class MenuBridgeTest : public testing::Test {
protected:
    MenuBridgeTest()
    {
        // The password is set before Open, matching the one PayloadWith wrote with.
        Archive.SetPassword(Password);
        Archive.Open(Payload);
        // The host is attached before any message, since each reply goes to it.
        Module.Attach(Host);
        // Setting both the payload and the app folder lets an image name be looked up first in the
        // archive and then beside it on disk.
        Module.SetAppFiles(&Archive);
        // The folder is given with exactly one trailing delimiter, so relative image names such as
        // "img/disk.png" resolve inside the temporary folder.
        Module.SetAppFolder(Shared::WithOneTrailingDelimiter(Shared::Utf8FromPath(Dir.Path())));
        // Registering the recorder under IMainMenu is what makes the menu calls reach it.
        Module.Services().Set<Platform::IMainMenu>(&Menu);
    }

    // The one reply's success and result, or "<none>".
    std::string Call(int Id, const std::string& Data)
    {
        // Old replies are cleared so that the count below sees only this call's replies.
        Host.Replies.clear();
        // The message is built by concatenation, so Data must already be JSON text; it is placed
        // as the data member's value, not quoted.
        Module.WebMessageReceived(
            "{\"id\": " + std::to_string(Id) + ", \"uuid\": \"u\", \"data\": " + Data + "}");
        // Anything but exactly one reply comes back as text such as "<0 replies>", so a comparison
        // with "ok true" fails visibly instead of reading a reply that is not there.
        if (Host.Replies.size() != 1)
            return "<" + std::to_string(Host.Replies.size()) + " replies>";
        const std::string& Reply = Host.Replies[0];
        // Takes what follows the 10 characters of "result": and the next line drops the reply's
        // last character. For example, a reply ending in "result": true} yields "true".
        const std::string Result = Reply.substr(Reply.find("\"result\": ") + 10);
        // Success is read from the text "success": true anywhere in the reply.
        return (Reply.find("\"success\": true") != std::string::npos ? "ok " : "failed ") +
               Result.substr(0, Result.size() - 1);
    }

    std::string SetItems(const std::string& ItemsJson);

    // Builds an in-memory archive with one entry written with Password. Finish runs before the
    // stream is returned, so the archive is complete when the fixture opens it.
    static Shared::TMemoryStream PayloadWith(const std::string& Name, const std::string& Bytes)
    {
        Shared::TMemoryStream Stream;
        Shared::TMemoryZipSink Sink(Stream);
        Shared::TZipWriter Writer(Sink, Password, 0, 0x21);
        Writer.AddFile(Name, reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size());
        Writer.Finish();
        return Stream;
    }

    TTempDir Dir;
    // The entry holds "payload", while the image steps write "beside" at the same path on disk, so
    // the bytes tell which source won. Payload is declared before Archive, so it exists when the
    // constructor opens Archive on it.
    Shared::TMemoryStream Payload = PayloadWith("img/both.png", "payload");
    Shared::TZipReader Archive;
    TReplyRecorder Host;
    TRecordingMenu Menu;
    // Module is declared last, so it is destroyed first, while the menu, host and archive it was
    // given still exist.
    Shared::TBrowserExternalModule Module;
};

// One call after another on the same menu: the reply, then the menu.
struct TStep {
    // The message id: 12001 sets the whole menu and 12002 updates one item, as the steps below use
    // them.
    int Id;
    std::string Data;
    std::string Reply;
    // In Describe's form; "" means an empty menu.
    std::string MenuAfter;
};

std::string ItemsData(const std::string& ItemsJson)
{
    // The array travels as a JSON string holding its text, not as an array; an items member that
    // is an array is refused, as the malformed-items test checks last.
    return "{\"items\": " + Shared::TStrUtils::StringToJsonString(ItemsJson) + "}";
}

std::string MenuBridgeTest::SetItems(const std::string& ItemsJson)
{
    // Setting the items always uses message 12001.
    return Call(12001, ItemsData(ItemsJson));
}

// Ids come in several forms: the number 1, "0x10" (16), "$11" (17), 0 and "word", which
// FileMenuShown shows as 0. Enabled "FALSE" disables Quit, while enabled 1 keeps Help enabled.
const std::string FileMenu =
    R"([{"caption": "&File", "id": 1, "items": [{"caption": "Open", "id": "0x10"}, {"caption": "-", "id": 0},)"
    R"( {"caption": "Quit", "id": "$11", "enabled": "FALSE"}]}, {"caption": "Help", "id": "word", "enabled": 1}])";
const std::string FileMenuShown = "1:&File[16:Open,0:-,!17:Quit],0:Help";

TEST_F(MenuBridgeTest, SetItemsFollowsItsRulesCallAfterCall)
{
    // A missing items member and an empty string both fail. The "[]" step clears the menu. A
    // numeric caption keeps its text "12.50", and a null caption and a null id become an empty
    // caption and 0.
    const std::vector<TStep> Steps = {
        {12001, R"({})", R"(failed "Missing menu items")", ""},
        {12001, ItemsData(""), R"(failed "Missing menu items")", ""},
        {12001, ItemsData(FileMenu), "ok true", FileMenuShown},
        // A second non-empty array changes nothing.
        {12001, ItemsData(R"([{"caption": "Other", "id": 5}])"), "ok true", FileMenuShown},
        {12001, ItemsData("[]"), "ok true", ""},
        {12001, ItemsData(R"([{"caption": 12.50, "id": "7", "enabled": true}, {"caption": null, "id": null}])"),
         "ok true", "7:12.50,0:"},
        // Text that is no JSON array empties the menu.
        {12001, ItemsData("[{"), R"(failed "Wrong menu items JSON")", ""},
        {12001, ItemsData(R"([{"caption": "Back", "id": 2}])"), "ok true", "2:Back"},
        {12001, ItemsData(R"({"caption": "A", "id": 1})"), R"(failed "Wrong menu items JSON")", ""},
    };
    // Each step's reply and resulting menu are checked, with the data as the message, so a failing
    // step names itself.
    for (const TStep& Step : Steps) {
        EXPECT_EQ(Call(Step.Id, Step.Data), Step.Reply) << Step.Data;
        EXPECT_EQ(Describe(Menu.Items), Step.MenuAfter) << Step.Data;
    }
    // At least one of the calls attached the menu to the main window.
    EXPECT_TRUE(Menu.Attached);
}

TEST_F(MenuBridgeTest, MalformedItemsAnswerTheirTextAndLeaveAnEmptyMenu)
{
    struct TCase {
        std::string Items;
        std::string Reply;
    };
    // Each of these fails: a missing caption or id at any depth, items that are null or not an
    // array, an element that is no object (counted from 0, so "Menu item 1" is the bare 3), a
    // caption that is no text, and an unreadable enabled value.
    const std::vector<TCase> Cases = {
        {R"([{"id": 1}])", R"(failed "Wrong menu item JSON")"},
        {R"([{"caption": "A"}])", R"(failed "Wrong menu item JSON")"},
        {R"([{"caption": "A", "id": 1, "items": [{"caption": "B", "id": 2, "items": [{"caption": "C"}]}]}])",
         R"(failed "Wrong menu item JSON")"},
        {R"([{"caption": "A", "id": 1, "items": null}])", R"(failed "Wrong menu item JSON")"},
        {R"([{"caption": "A", "id": 1, "items": "x"}])", R"(failed "Wrong menu item JSON")"},
        {R"([{"caption": "A", "id": 1}, 3])", R"(failed "Menu item 1 of its array is not a JSON object")"},
        {R"([{"caption": {}, "id": 1}])", R"(failed "Menu item: The member caption holds no text")"},
        {R"([{"caption": "A", "id": 1, "enabled": "maybe"}])",
         R"(failed "The menu item's enabled value \"maybe\" is neither true, false nor a number")"},
        {R"([{"caption": "A", "id": 1, "image": "bad.png"}])", ""},
    };
    // bad.png holds "bad data", which the recorder refuses, so the image case fails in the
    // toolkit's check rather than in the lookup.
    WriteFileBytes(Dir / "bad.png", ToBytes("bad data"));
    for (const TCase& Case : Cases) {
        const std::string Reply = Call(12001, ItemsData(Case.Items));
        // The empty reply marks the image case, whose text is compared only up to the recorder's
        // message.
        if (Case.Reply.empty())
            EXPECT_TRUE(Reply.starts_with("failed \"The menu item image bad.png cannot be shown: unknown image format"))
                << Reply;
        else
            EXPECT_EQ(Reply, Case.Reply) << Case.Items;
        // After every failure the menu is empty, not left as the items before it.
        EXPECT_EQ(Describe(Menu.Items), "") << Case.Items;
    }
    // The top-level items member must be text.
    EXPECT_EQ(Call(12001, R"({"items": [{"caption": "A", "id": 1}]})"),
              R"(failed "The member items holds no text")");
}

TEST_F(MenuBridgeTest, UpdateItemChangesTheFirstMatchDepthFirst)
{
    // Before any items are set, an update fails.
    EXPECT_EQ(Call(12002, R"({"id": "1"})"), R"(failed "No menu items")");
    // Id 3 occurs twice: B inside A's submenu comes first, and C at the top level comes after it.
    ASSERT_EQ(SetItems(R"([{"caption": "A", "id": 7, "items": [{"caption": "B", "id": 3}]}, {"caption": "C", "id": 3}])"),
              "ok true");
    // A missing or empty id fails as missing, and a negative or non-numeric id fails as wrong. The
    // unknown id 99 is answered ok and changes nothing. An empty caption keeps the old caption
    // while enabled "0" disables the item. A failing value leaves the item as it was.
    const std::vector<TStep> Steps = {
        {12002, R"({})", R"(failed "Missing item ID")", "7:A[3:B],3:C"},
        {12002, R"({"id": ""})", R"(failed "Missing item ID")", "7:A[3:B],3:C"},
        {12002, R"({"id": -1, "caption": "X"})", R"(failed "Wrong item ID")", "7:A[3:B],3:C"},
        {12002, R"({"id": "word", "caption": "X"})", R"(failed "Wrong item ID")", "7:A[3:B],3:C"},
        {12002, R"({"id": 3, "caption": "Z"})", "ok true", "7:A[3:Z],3:C"},
        {12002, R"({"id": "99", "caption": "Y"})", "ok true", "7:A[3:Z],3:C"},
        {12002, R"({"id": 3, "caption": "", "enabled": "0"})", "ok true", "7:A[!3:Z],3:C"},
        {12002, R"({"id": 7, "caption": "AA", "enabled": "true"})", "ok true", "7:AA[!3:Z],3:C"},
        {12002, R"({"id": 7, "enabled": "sometimes"})",
         R"(failed "The menu item's enabled value \"sometimes\" is neither true, false nor a number")",
         "7:AA[!3:Z],3:C"},
        {12002, R"({"id": 7, "caption": {}})", R"(failed "The member caption holds no text")", "7:AA[!3:Z],3:C"},
        // An item comes before its own submenu.
        {12001, ItemsData("[]"), "ok true", ""},
        {12001, ItemsData(R"([{"caption": "P", "id": 5, "items": [{"caption": "Q", "id": 5}]}])"), "ok true",
         "5:P[5:Q]"},
        {12002, R"({"id": 5, "caption": "R"})", "ok true", "5:R[5:Q]"},
    };
    // Each update is checked against the menu it leaves, with the data naming a failing step.
    for (const TStep& Step : Steps) {
        EXPECT_EQ(Call(Step.Id, Step.Data), Step.Reply) << Step.Data;
        EXPECT_EQ(Describe(Menu.Items), Step.MenuAfter) << Step.Data;
    }
}

TEST_F(MenuBridgeTest, ImagesComeFromThePayloadThenBesideTheExecutableThenThePath)
{
    // disk.png exists only on disk, while both.png is also in the payload with other bytes.
    std::filesystem::create_directories(Dir / "img");
    WriteFileBytes(Dir / "img" / "both.png", ToBytes("beside"));
    WriteFileBytes(Dir / "img" / "disk.png", ToBytes("disk"));
    // A second temporary folder outside the app folder, so far.png can be reached only by its full
    // path.
    TTempDir Elsewhere;
    WriteFileBytes(Elsewhere / "far.png", ToBytes("far"));
    const std::string Far = Shared::Utf8FromPath(Elsewhere / "far.png");
    // The full path is JSON-escaped, since it may hold backslashes or quotes.
    ASSERT_EQ(SetItems(R"([{"caption": "P", "id": 1, "image": "img/both.png"},)"
                       R"( {"caption": "D", "id": 2, "image": "img/disk.png", "enabled": false},)"
                       R"( {"caption": "F", "id": 3, "image": )" +
                       Shared::TStrUtils::StringToJsonString(Far) +
                       R"(}, {"caption": "N", "id": 4, "image": "img/none.png"}])"),
              "ok true");
    // The payload wins over the file beside it ("payload", not "beside"). disk.png comes from the
    // app folder and far.png through its full path. img/none.png is found nowhere, yet the call
    // succeeds and item 4 has no image.
    EXPECT_EQ(Describe(Menu.Items), "1:P<payload>,!2:D<disk>,3:F<far>,4:N");
    // An image that is not found leaves the item's image as it was.
    EXPECT_EQ(Call(12002, R"({"id": 2, "image": "img/none.png"})"), "ok true");
    // A found image replaces the item's image through an update as well.
    EXPECT_EQ(Call(12002, R"({"id": 4, "image": "img/both.png"})"), "ok true");
    EXPECT_EQ(Describe(Menu.Items), "1:P<payload>,!2:D<disk>,3:F<far>,4:N<payload>");
}

TEST_F(MenuBridgeTest, EachImageOfOneSetItemsIsReadAndCheckedOnce)
{
    // disk.png is named three times at different depths, and img/both.png once from the payload.
    WriteFileBytes(Dir / "disk.png", ToBytes("disk"));
    ASSERT_EQ(
        SetItems(
            R"([{"caption": "A", "id": 1, "image": "disk.png"}, {"caption": "B", "id": 2, "items": [)"
            R"({"caption": "C", "id": 3, "image": "disk.png"}, {"caption": "D", "id": 4, "image": "img/both.png"}]},)"
            R"( {"caption": "E", "id": 5, "image": "disk.png"}])"),
        "ok true");
    EXPECT_EQ(Describe(Menu.Items), "1:A<disk>,2:B[3:C<disk>,4:D<payload>],5:E<disk>");
    // The checks list each distinct image once, in order of first use, so a repeated name is read
    // and checked a single time per call.
    EXPECT_EQ(Menu.Checked, (std::vector<std::string>{"disk", "payload"}));
    // A later call reads the file again: it may have changed.
    WriteFileBytes(Dir / "disk.png", ToBytes("disk, changed"));
    EXPECT_EQ(Call(12002, R"({"id": 3, "image": "disk.png"})"), "ok true");
    EXPECT_EQ(Describe(Menu.Items), "1:A<disk>,2:B[3:C<disk, changed>,4:D<payload>],5:E<disk>");
}

TEST_F(MenuBridgeTest, ImageFileLargerThanAMenuImageMayBeIsRefusedUnread)
{
    {
        // The scope closes the stream, so the file is complete on disk before it is resized.
        std::ofstream(Dir / "huge.png", std::ios::binary) << "bad";
    }
    // The file is extended to one byte past the limit. It begins with "bad", so the recorder would
    // refuse it if its data were ever checked.
    std::filesystem::resize_file(Dir / "huge.png", Shared::Bridge::MaxMenuImageBytes + 1);
    const std::string Reply = SetItems(R"([{"caption": "A", "id": 1, "image": "huge.png"}])");
    EXPECT_EQ(Reply, "failed \"The menu item image huge.png cannot be shown: the file has " +
                         std::to_string(Shared::Bridge::MaxMenuImageBytes + 1) + " bytes, more than the " +
                         std::to_string(Shared::Bridge::MaxMenuImageBytes) + " a menu image may have\"");
    // No check was made: the size alone refused the file before any data reached the toolkit.
    EXPECT_TRUE(Menu.Checked.empty());
    EXPECT_EQ(Describe(Menu.Items), "");
}

// ---- what a toolkit shows ---------------------------------------------------

std::vector<TMenuItem> Captions(const std::vector<std::string>& Texts)
{
    // The items are enabled, with id 0, no image and no submenu, so only the captions matter to
    // the functions called.
    std::vector<TMenuItem> Items;
    for (const std::string& Text : Texts)
        Items.push_back(TMenuItem{.Id = 0, .Caption = Text, .Enabled = true, .Image = {}, .Items = {}, .HasSubmenu = false});
    return Items;
}

TEST(MenuShownItems, SeparatorsFirstLastOrTwiceAreLeftOut)
{
    struct TCase {
        std::vector<std::string> Captions;
        std::vector<std::size_t> Shown;
    };
    // The result is the indexes to show. Leading and trailing separators are dropped, and a run of
    // separators keeps its first. For example, "-","A","-","-","B","-" shows indexes 1, 2 and 4.
    const std::vector<TCase> Cases = {
        {{"-", "A", "-", "-", "B", "-"}, {1, 2, 4}},
        {{"-", "-"}, {}},
        {{"A", "-", "B"}, {0, 1, 2}},
        {{"A", "-", "-", "-"}, {0}},
        {{}, {}},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(Shared::Bridge::ShownMenuItems(Captions(Case.Captions)), Case.Shown);
}

TEST(MenuAccessKeys, MarkedKeysStayAndOthersGetTheFirstFreeLetter)
{
    struct TCase {
        std::vector<std::string> Captions;
        std::vector<std::string> Shown;
    };
    // An "&" marks the key and becomes the '_' marker, "&&" is a literal "&", and an existing "_"
    // is doubled. An unmarked caption takes its first character not yet taken: "Fold" gets o
    // because F is taken by "&File", and "42" gets 4. A trailing "&" marks nothing.
    const std::vector<TCase> Cases = {
        {{"&File", "Fold", "Edit", "-"}, {"_File", "F_old", "_Edit", "-"}},
        {{"Save && Quit", "Se_nd", "S&ave"}, {"_Save & Quit", "S_e__nd", "S_ave"}},
        {{"A&", "&&", "42"}, {"_A", "&", "_42"}},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(Shared::Bridge::MenuCaptionsWithAccessKeys(Captions(Case.Captions), '_'), Case.Shown);
}

// Captions drawn from a few letters, so that keys run out and a change moves
// the keys of the items after it; some name their key with "&".
std::string RandomCaption(std::mt19937& Random)
{
    // A few letters only, so keys run out. "&bad" and "d&a" mark a key, and "&&b" holds a literal
    // ampersand.
    static const std::vector<std::string> Words = {"ab", "ba", "abc", "c", "Cab", "&bad", "d&a", "e", "&&b", "ed"};
    return Words[Random() % Words.size()] + Words[Random() % Words.size()];
}

TEST(MenuAccessKeys, ACaptionChangeTellsOfExactlyTheCaptionsThatChange)
{
    // A fixed seed makes every run draw the same captions, so a failure repeats.
    std::mt19937 Random(20261214);
    for (int Round = 0; Round < 40; ++Round) {
        std::vector<TMenuItem> Items;
        for (std::size_t Index = 0; Index < 30; ++Index)
            Items.push_back(Captions({Index % 7 == 6 ? std::string("-") : RandomCaption(Random)})[0]);
        // The keys object remembers what Assign gave out. Update then gets the items already
        // changed together with the caption before the change.
        Shared::Bridge::TMenuAccessKeys Keys('_');
        std::vector<std::string> Shown = Keys.Assign(Items);
        for (int Step = 0; Step < 50; ++Step) {
            const std::size_t Index = Random() % Items.size();
            if (Shared::Bridge::IsMenuSeparator(Items[Index]))
                continue;
            const std::string Before = Items[Index].Caption;
            Items[Index].Caption = RandomCaption(Random);
            std::vector<std::size_t> Told;
            // The callback names each index whose shown caption changes, with its new text.
            // Applying these changes must equal assigning all captions anew.
            Keys.Update(Items, Index, Before, [&](std::size_t Other, std::string Caption) {
                Told.push_back(Other);
                Shown[Other] = std::move(Caption);
            });
            const std::vector<std::string> Whole = Shared::Bridge::MenuCaptionsWithAccessKeys(Items, '_');
            ASSERT_EQ(Shown, Whole) << "round " << Round << ", step " << Step;
            // The changed item itself must be among those told.
            EXPECT_NE(std::find(Told.begin(), Told.end(), Index), Told.end());
        }
    }
}

TEST(MenuAccessKeys, ACaptionChangeInALargeLevelMovesAFewCaptions)
{
    std::vector<std::string> Texts;
    // 100000 distinct captions all beginning with "E", far more items than there are keys.
    for (int Index = 0; Index < 100000; ++Index)
        Texts.push_back("Entry " + std::to_string(Index));
    std::vector<TMenuItem> Items = Captions(Texts);
    Shared::Bridge::TMenuAccessKeys Keys('_');
    std::vector<std::string> Shown = Keys.Assign(Items);
    // Far past the point where every key is taken only the item changes;
    // near the start a freed or newly taken key moves the keys of a few
    // items after it. The last change names its key with "&".
    const std::pair<std::size_t, const char*> Changes[] = {
        {60000, "Quit"}, {3, "Quit"}, {7, "Entry 3"}, {99999, "Zoom"}, {3, "Entry 3"}, {5, "E&xit"}};
    for (const auto& [Index, Caption] : Changes) {
        // The new caption is set and the old one kept for Update.
        const std::string Before = std::exchange(Items[Index].Caption, Caption);
        std::size_t Told = 0;
        Keys.Update(Items, Index, Before, [&](std::size_t Other, std::string Text) {
            ++Told;
            Shown[Other] = std::move(Text);
        });
        // At most eight items are told per change, so an update in a large level stays local; the
        // full comparison then checks the result.
        EXPECT_LE(Told, 8u) << Caption;
        ASSERT_EQ(Shown, Shared::Bridge::MenuCaptionsWithAccessKeys(Items, '_')) << Caption;
    }
}

} // namespace
