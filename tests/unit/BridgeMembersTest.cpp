// Every handler of the function table run through the real dispatcher with
// the members its row lists, each holding a value that takes the handler
// through its whole work: a handler that reads a member its row does not
// list fails here at once (the dispatcher logs it and the call gets no
// reply), not as a page waiting for an answer. Then every path member of the
// table given a NUL character: refused by name before the service is asked.
//
// The services are recorders that answer at once (the dialogs are
// cancelled, commands print nothing): what they do on this machine is
// tested against the real system elsewhere; here only the handlers' reading
// of their members counts.
#include "shared/bridge/BridgeFunctions.h"
#include "shared/bridge/BrowserExternalModule.h"

#include "platform/FileDialogs.h"
#include "platform/KeyStore.h"
#include "platform/Menus.h"
#include "platform/Notifications.h"
#include "platform/Shell.h"
#include "shared/bridge/BridgeWindow.h"
#include "shared/payload/ZipReader.h"
#include "shared/settings/AppSettings.h"
#include "shared/system/PageFiles.h"
#include "shared/text/StrUtils.h"
#include "shared/text/TextHelpers.h"

#include "unit/BridgeTestSupport.h"
#include "unit/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace Tarnwick;
using Shared::TBridgeWindowBorder;
using Shared::TBridgeWindowRect;
using Shared::TBridgeWindowState;

// The services, each keeping the names of what it was asked.
struct TServiceLog {
    std::vector<std::string> Asked;
};

class TWindow final : public Shared::IBridgeWindow {
public:
    explicit TWindow(TServiceLog& Log) : FLog(Log) {}
    void EnterFullscreen() override { FLog.Asked.push_back("EnterFullscreen"); }
    void ExitFullscreen(TBridgeWindowBorder) override { FLog.Asked.push_back("ExitFullscreen"); }
    std::vector<std::string> Args() const override { return {"app"}; }
    void Navigate(const std::string&) override { FLog.Asked.push_back("Navigate"); }
    bool StaysOnTop() const override { return false; }
    void SetStaysOnTop(bool) override { FLog.Asked.push_back("SetStaysOnTop"); }
    TBridgeWindowState State() const override { return TBridgeWindowState::Normal; }
    void SetState(TBridgeWindowState) override { FLog.Asked.push_back("SetState"); }
    void Show() override {}
    void Hide() override {}
    void BringToFront() override {}
    std::string Title() const override { return "Title"; }
    void SetTitle(const std::string&) override { FLog.Asked.push_back("SetTitle"); }
    double Zoom() const override { return 1; }
    void SetZoom(double) override { FLog.Asked.push_back("SetZoom"); }
    TBridgeWindowRect Bounds() const override { return {1, 2, 300, 200}; }
    void SetBounds(const TBridgeWindowRect&) override { FLog.Asked.push_back("SetBounds"); }
    TBridgeWindowBorder Border() const override { return TBridgeWindowBorder::Sizeable; }
    void SetBorder(TBridgeWindowBorder) override { FLog.Asked.push_back("SetBorder"); }

private:
    TServiceLog& FLog;
};

class TDialogs final : public Platform::IFileDialogs {
public:
    explicit TDialogs(TServiceLog& Log) : FLog(Log) {}
    bool OpenFile(const Platform::TFileDialogOptions&, Platform::TFileDialogClosed OnClosed) override
    {
        return Cancel("OpenFile", OnClosed);
    }
    bool SaveFile(const Platform::TFileDialogOptions&, Platform::TFileDialogClosed OnClosed) override
    {
        return Cancel("SaveFile", OnClosed);
    }
    bool SelectFolder(const std::string&, Platform::TFileDialogClosed OnClosed) override
    {
        return Cancel("SelectFolder", OnClosed);
    }

private:
    bool Cancel(const char* Name, const Platform::TFileDialogClosed& OnClosed)
    {
        FLog.Asked.push_back(Name);
        OnClosed(std::nullopt);
        return true;
    }
    TServiceLog& FLog;
};

class TNotifications final : public Platform::INotifications {
public:
    explicit TNotifications(TServiceLog& Log) : FLog(Log) {}
    void Present(const std::string&, const std::string&, const std::string&,
                 std::function<void(bool)> OnPresented) override
    {
        FLog.Asked.push_back("Present");
        OnPresented(false);
    }
    void SetOnClick(std::function<void(const std::string&)>) override {}

private:
    TServiceLog& FLog;
};

class TShell final : public Platform::IShell {
public:
    explicit TShell(TServiceLog& Log) : FLog(Log) {}
    void Execute(const std::string&, const std::string&) override { FLog.Asked.push_back("Execute"); }
    void Explore(const std::string&, std::function<void(std::string)> OnEnded) override
    {
        FLog.Asked.push_back("Explore");
        OnEnded("");
    }
    void Command(const std::string&, const std::string&, bool,
                 std::function<void(std::string, std::string)> OnEnded) override
    {
        FLog.Asked.push_back("Command");
        OnEnded("", "");
    }
    std::vector<std::string> WindowCaptions() override { return {}; }
    void ExitWindows(Platform::TExitWindowsKind, std::function<void(std::string)> OnEnded) override
    {
        FLog.Asked.push_back("ExitWindows");
        OnEnded("");
    }

private:
    TServiceLog& FLog;
};

class TKeyStore final : public Platform::IKeyStore {
public:
    explicit TKeyStore(TServiceLog& Log) : FLog(Log) {}
    bool WriteValue(std::string_view, std::string_view, std::string_view) override { return Ask("WriteValue"); }
    std::optional<std::string> ReadValue(std::string_view, std::string_view) override
    {
        Ask("ReadValue");
        return "v";
    }
    bool ValueExists(std::string_view, std::string_view) override { return Ask("ValueExists"); }
    bool DeleteValue(std::string_view, std::string_view) override { return Ask("DeleteValue"); }
    bool KeyExists(std::string_view) override { return Ask("KeyExists"); }
    bool DeleteKey(std::string_view) override { return Ask("DeleteKey"); }

private:
    bool Ask(const char* Name)
    {
        FLog.Asked.push_back(Name);
        return true;
    }
    TServiceLog& FLog;
};

template <typename TBase> class TMenu : public TBase {
public:
    explicit TMenu(TServiceLog& Log) : FLog(Log) {}
    void SetItems(const std::vector<Platform::TMenuItem>&) override { FLog.Asked.push_back("SetItems"); }
    void UpdateItem(std::span<const std::size_t>, const Platform::TMenuItem&) override
    {
        FLog.Asked.push_back("UpdateItem");
    }
    void SetOnItemClick(std::function<void(std::int32_t)>) override {}
    void CheckImage(std::span<const std::uint8_t>) const override {}

protected:
    TServiceLog& FLog;
};

class TMainMenu final : public TMenu<Platform::IMainMenu> {
public:
    using TMenu::TMenu;
    void AttachToMainWindow() override {}
};

class TTrayIcon final : public TMenu<Platform::ITrayIcon> {
public:
    using TMenu::TMenu;
    void Show() override { FLog.Asked.push_back("Show"); }
    void Hide() override { FLog.Asked.push_back("Hide"); }
    bool Visible() const override { return false; }
    void SetOnIconClick(std::function<void()>) override {}
};

// A value for every member name of the table that takes its handler through
// its whole work (a menu item 1 exists once setItems has run).
const std::map<std::string_view, std::string_view> MemberValues = {
    {"name", R"("n")"},
    {"title", R"("t")"},
    {"body", R"("b")"},
    {"items", R"("[{\"id\": 1, \"caption\": \"c\", \"image\": \"none.png\"}]")"},
    {"id", R"("1")"},
    {"caption", R"("c")"},
    {"enabled", R"("true")"},
    {"image", R"("none.png")"},
    {"key", R"("K")"},
    {"value", R"("v")"},
    {"fileName", R"("f.txt")"},
    {"fileTypes", R"("Text|*.txt")"},
    {"overwritePrompt", "true"},
    {"filePath", R"("x.txt")"},
    {"contents", R"("eA==")"},
    {"sourceFile", R"("/none")"},
    {"targetFile", R"("t.txt")"},
    {"dirPath", R"(".")"},
    {"fileMask", R"("*")"},
    {"allDirs", R"("true")"},
    {"url", R"("twk:///index.html")"},
    {"style", R"("ontop")"},
    {"state", R"("normal")"},
    {"factor", R"("1.5")"},
    {"top", "10"},
    {"left", "10"},
    {"width", "300"},
    {"height", "200"},
    {"border", R"("single")"},
    {"arguments", R"("-a")"},
    {"command", R"("true")"},
    {"workingDir", R"(".")"},
    {"showWindow", R"("false")"},
};

// The calls that never answer.
const std::set<std::string_view> NoReplyMethods = {"app.close", "app.enterFullscreen", "app.exitFullscreen",
                                                   "window.setBorder"};

// The members handed to the system as paths or program arguments.
const std::set<std::string_view> PathMembers = {"filePath",  "dirPath", "sourceFile", "targetFile", "fileName",
                                                "arguments", "image",   "command",    "workingDir"};

class BridgeMembersTest : public testing::Test {
protected:
    BridgeMembersTest()
    {
        Settings.DirName = "www";
        Module.Attach(Host);
        Module.SetAppFiles(&Archive);
        Module.SetSettings(&Settings);
        Module.SetAppFolder(Shared::WithOneTrailingDelimiter(Shared::Utf8FromPath(Dir.Path())));
        Module.Services().Set<Shared::IBridgeWindow>(&Window);
        Module.Services().Set<Platform::IFileDialogs>(&Dialogs);
        Module.Services().Set<Platform::INotifications>(&Notifications);
        Module.Services().Set<Platform::IShell>(&Shell);
        Module.Services().Set<Platform::IKeyStore>(&Store);
        Module.Services().Set<Platform::IMainMenu>(&MainMenu);
        Module.Services().Set<Platform::ITrayIcon>(&TrayIcon);
    }

    // The data object of a call: its row's members with their values, Member
    // (when given) holding Value instead.
    static std::string DataOf(const Shared::TBridgeFunction& Function, std::string_view Member = {},
                              std::string_view Value = {})
    {
        std::string Data = "{";
        for (const std::string_view Name : Function.Members) {
            if (Name.empty())
                break;
            Data += (Data.size() > 1 ? ", \"" : "\"") + std::string(Name) + "\": ";
            Data += std::string(Name == Member ? Value : MemberValues.at(Name));
        }
        return Data + "}";
    }

    // The replies to one call and what it wrote to standard error.
    std::pair<std::vector<std::string>, std::string> Send(std::int32_t Id, const std::string& Data)
    {
        Host.Replies.clear();
        testing::internal::CaptureStderr();
        Module.WebMessageReceived(
            "{\"id\": " + std::to_string(Id) + ", \"uuid\": \"u\", \"data\": " + Data + "}");
        return {Host.Replies, testing::internal::GetCapturedStderr()};
    }

    Tarnwick::Test::TTempDir Dir;
    Shared::TAppSettings Settings;
    Shared::TZipReader Archive; // attached, holding nothing
    Tarnwick::Test::TReplyRecorder Host;
    TServiceLog Log;
    TWindow Window{Log};
    TDialogs Dialogs{Log};
    TNotifications Notifications{Log};
    TShell Shell{Log};
    TKeyStore Store{Log};
    TMainMenu MainMenu{Log};
    TTrayIcon TrayIcon{Log};
    Shared::TBrowserExternalModule Module;
};

TEST_F(BridgeMembersTest, EveryHandlerReadsOnlyTheMembersOfItsRowAndAnswers)
{
    for (const Shared::TBridgeFunction& Function : Shared::BridgeFunctionTable()) {
        const std::string Data = DataOf(Function);
        SCOPED_TRACE(std::string(Function.Method) + " " + Data);
        const auto [Replies, Logged] = Send(Function.Id, Data);
        EXPECT_EQ(Logged, "");
        if (NoReplyMethods.count(Function.Method) != 0) {
            EXPECT_EQ(Replies, std::vector<std::string>{});
        } else {
            ASSERT_EQ(Replies.size(), 1u);
            EXPECT_EQ(Replies[0].rfind(R"({"uuid": "u", "success": )", 0), 0u) << Replies[0];
        }
    }
    // The work went through to the services, so the members were all read.
    for (const char* Asked : {"Command", "Execute", "Explore", "UpdateItem", "WriteValue", "SaveFile", "SetBounds"})
        EXPECT_NE(std::find(Log.Asked.begin(), Log.Asked.end(), Asked), Log.Asked.end()) << Asked;
}

// A NUL character would cut the text short where the system takes it.
TEST_F(BridgeMembersTest, EveryPathMemberRefusesANulBeforeTheServiceIsAsked)
{
    const std::string Refusal = "holds a NUL character, which no path or argument can hold";
    int Checked = 0;
    for (const Shared::TBridgeFunction& Function : Shared::BridgeFunctionTable()) {
        for (const std::string_view Member : Function.Members) {
            if (PathMembers.count(Member) == 0)
                continue;
            const std::string Data = DataOf(Function, Member, R"("a\u0000b")");
            SCOPED_TRACE(std::string(Function.Method) + " " + Data);
            if (Function.Method.ends_with(".updateItem")) // an item to update
                Send(Function.Id - 1, DataOf(*Shared::FindBridgeFunction(Function.Id - 1)));
            Log.Asked.clear();
            EXPECT_EQ(Send(Function.Id, Data),
                      std::make_pair(std::vector<std::string>{R"({"uuid": "u", "success": false, "result": )" +
                                                              Shared::TStrUtils::StringToJsonString(
                                                                  "The member " + std::string(Member) + " " + Refusal) +
                                                              "}"},
                                     std::string()));
            EXPECT_EQ(Log.Asked, std::vector<std::string>{});
            ++Checked;
        }
    }
    // The image inside the items of setItems.
    for (const std::int32_t Id : {12001, 14003}) {
        SCOPED_TRACE(Id);
        Send(Id, R"({"items": "[]"})"); // items are set only on an empty menu
        Log.Asked.clear();
        const auto [Replies, Logged] =
            Send(Id, R"({"items": "[{\"id\": 1, \"caption\": \"c\", \"image\": \"a\\u0000b\"}]"})");
        EXPECT_EQ(Replies, std::vector<std::string>{
                               R"({"uuid": "u", "success": false, "result": )" +
                               Shared::TStrUtils::StringToJsonString("Menu item: The member image " + Refusal) + "}"});
        EXPECT_EQ(std::count(Log.Asked.begin(), Log.Asked.end(), "SetItems"), 1); // emptied, as for any bad item
    }
    EXPECT_EQ(Checked, 19);
}

} // namespace
