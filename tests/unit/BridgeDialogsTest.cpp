// The dialogs.* calls through the real dispatcher. The toolkit's choosers
// cannot be driven here, so a recording stand-in plays the dialog service;
// the end-to-end tests drive the real ones.
#include "shared/bridge/BridgeHandlers.h"
#include "shared/bridge/BrowserExternalModule.h"
#include "shared/text/StrUtils.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "unit/BridgeTestSupport.h"

namespace {

using Tarnwick::Platform::IFileDialogs;
using Tarnwick::Platform::TFileDialogClosed;
using Tarnwick::Platform::TFileDialogOptions;
using Tarnwick::Platform::TFileType;
using Tarnwick::Shared::TBrowserExternalModule;
using Tarnwick::Shared::TStrUtils;
using Tarnwick::Shared::Bridge::FolderPathWithDelimiter;
using Tarnwick::Shared::Bridge::ParseFileTypes;

// One dialog of each kind at a time, as the service promises; the test
// closes it with Close.
class TRecordingDialogs : public IFileDialogs {
public:
    // One record per dialog the bridge asked for, kept in call order, so a test can check the
    // options it built.
    struct TShown {
        std::string Kind;
        TFileDialogOptions Options;
    };

    bool OpenFile(const TFileDialogOptions& Options, TFileDialogClosed OnClosed) override
    {
        return Show("open", Options, std::move(OnClosed));
    }
    bool SaveFile(const TFileDialogOptions& Options, TFileDialogClosed OnClosed) override
    {
        return Show("save", Options, std::move(OnClosed));
    }
    bool SelectFolder(const std::string& Title, TFileDialogClosed OnClosed) override
    {
        // SelectFolder takes only a title, so the title goes into otherwise default options and
        // all three kinds share TShown.
        TFileDialogOptions Options;
        Options.Title = Title;
        return Show("folder", Options, std::move(OnClosed));
    }

    void Close(const std::string& Kind, std::optional<std::string> Path)
    {
        // The callback is moved out and erased before it runs, so a callback that opens the same
        // kind again is neither refused by Show nor erased afterwards. at throws when no dialog of
        // that kind is open, so closing one twice fails the test.
        TFileDialogClosed OnClosed = std::move(Open.at(Kind));
        Open.erase(Kind);
        OnClosed(std::move(Path));
    }

    std::vector<TShown> Shown;
    // The pending callback of each open kind; a key is present exactly while its dialog is open.
    std::map<std::string, TFileDialogClosed> Open;

private:
    bool Show(const std::string& Kind, const TFileDialogOptions& Options, TFileDialogClosed OnClosed)
    {
        // A request for a kind that is already open returns false and is not recorded; the test of
        // a second call relies on this.
        if (Open.count(Kind) != 0)
            return false;
        Shown.push_back({Kind, Options});
        Open[Kind] = std::move(OnClosed);
        return true;
    }
};

class DialogsTest : public testing::Test {
protected:
    DialogsTest()
    {
        Module.Attach(Host);
        Module.Services().Set<IFileDialogs>(&Dialogs);
    }

    // Data is inserted raw and must be a JSON value, and Uuid is not escaped. For example,
    // Send(20001, "o1", "{}") sends {"id": 20001, "uuid": "o1", "data": {}}.
    void Send(int Id, const std::string& Uuid, const std::string& Data)
    {
        Module.WebMessageReceived(
            R"({"id": )" + std::to_string(Id) + R"(, "uuid": ")" + Uuid + R"(", "data": )" + Data + "}");
    }

    // Replies are compared as exact strings, so the spacing here must match what the module
    // writes.
    static std::string Reply(const std::string& Uuid, const std::string& Result)
    {
        return R"({"uuid": ")" + Uuid + R"(", "success": true, "result": )" + Result + "}";
    }
    // The reply carrying Path as a JSON string, made as the bridge makes every text result.
    static std::string PathReply(const std::string& Uuid, const std::string& Path)
    {
        return Reply(Uuid, TStrUtils::StringToJsonString(Path));
    }

    Tarnwick::Test::TReplyRecorder Host;
    TRecordingDialogs Dialogs;
    // Module is declared last, so it is destroyed before Dialogs and Host, and the pointers it
    // holds to them stay valid for its whole life.
    TBrowserExternalModule Module;
};

struct TFileTypesCase {
    const char* Text;
    // Pairs rather than TFileType let EXPECT_EQ compare whole vectors and print them.
    std::vector<std::pair<std::string, std::string>> Types;
};

TEST(ParseFileTypesTest, EachItemOfExactlyTwoPartsIsOneType)
{
    // Items are split on ';', and only an item with exactly two '|' parts becomes a type. "*.png"
    // has no '|' and "A|B|C" has three parts, so both are dropped. Empty items are skipped, and
    // "|" gives one type with an empty name and mask.
    const TFileTypesCase Cases[] = {
        {"Text files|*.txt;All files|*.*", {{"Text files", "*.txt"}, {"All files", "*.*"}}},
        {"Images|*.jpg;*.png", {{"Images", "*.jpg"}}},
        {"A|B|C", {}},
        {"", {}},
        {";;Docs|*.doc;", {{"Docs", "*.doc"}}},
        {"|", {{"", ""}}},
        {"Name only", {}},
    };
    for (const TFileTypesCase& Case : Cases) {
        std::vector<std::pair<std::string, std::string>> Types;
        for (const TFileType& Type : ParseFileTypes(Case.Text))
            Types.emplace_back(Type.Name, Type.Mask);
        EXPECT_EQ(Types, Case.Types) << Case.Text;
    }
}

// The chosen folder ends with this system's delimiter, added only when it
// does not already end with one.
TEST(FolderPathWithDelimiterTest, EndsWithExactlyOneSystemDelimiter)
{
    // The expectations depend on the platform delimiter; a root path already ends with it and
    // stays unchanged.
    const std::vector<std::pair<std::string, std::string>> Cases = {
#ifdef _WIN32
        {"C:\\Users\\x", "C:\\Users\\x\\"},
        {"C:\\Users\\x\\", "C:\\Users\\x\\"},
        {"C:\\", "C:\\"},
        {"\\\\server\\share", "\\\\server\\share\\"},
#else
        {"/home/u/Docs", "/home/u/Docs/"},
        {"/home/u/Docs/", "/home/u/Docs/"},
        {"/", "/"},
#endif
    };
    for (const auto& [Path, Expected] : Cases)
        EXPECT_EQ(FolderPathWithDelimiter(Path), Expected) << Path;
}

TEST_F(DialogsTest, MembersAndDefaultsReachTheDialog)
{
    // Ids 20001, 20002 and 20003 reach the open, save and folder dialogs, in that order of
    // records; with empty data each gets its default options.
    Send(20001, "o1", "{}");
    Send(20002, "s1", "{}");
    Send(20003, "f1", "{}");
    ASSERT_EQ(Dialogs.Shown.size(), 3u);
    EXPECT_EQ(Dialogs.Shown[0].Options.Title, "Open file");
    EXPECT_EQ(Dialogs.Shown[1].Options.Title, "Save file");
    EXPECT_FALSE(Dialogs.Shown[1].Options.OverwritePrompt);
    EXPECT_EQ(Dialogs.Shown[2].Options.Title, "Save file");
    EXPECT_TRUE(Host.Replies.empty()) << "no reply before the dialog closes";
    // All three must close before the next save call, or Show would refuse it as already open.
    Dialogs.Close("open", std::nullopt);
    Dialogs.Close("save", std::nullopt);
    Dialogs.Close("folder", std::nullopt);

    Send(20002, "s2",
         R"({"fileName": "a.txt", "title": "Export", "fileTypes": "Text|*.txt;All|*.*", "overwritePrompt": true})");
    const TFileDialogOptions& Options = Dialogs.Shown.back().Options;
    EXPECT_EQ(Options.FileName, "a.txt");
    EXPECT_EQ(Options.Title, "Export");
    ASSERT_EQ(Options.FileTypes.size(), 2u);
    EXPECT_EQ(Options.FileTypes[1].Name, "All");
    EXPECT_TRUE(Options.OverwritePrompt);
}

TEST_F(DialogsTest, TheReplyComesWhenTheDialogClosesAndOtherCallsAreAnsweredMeanwhile)
{
    Send(20001, "open", "{}");
    // This call is answered at once while the open dialog is still pending, so a waiting dialog
    // does not hold up other replies.
    Send(10001, "hello", "{}");
    ASSERT_EQ(Host.Replies.size(), 1u);
    EXPECT_EQ(Host.Replies[0], Reply("hello", "\"2025.1\""));
    Dialogs.Close("open", "/tmp/a \"quoted\" name.txt");
    ASSERT_EQ(Host.Replies.size(), 2u);
    // The quotes in the path check that the reply escapes them as a JSON string.
    EXPECT_EQ(Host.Replies[1], PathReply("open", "/tmp/a \"quoted\" name.txt"));
}

TEST_F(DialogsTest, CancelGivesTheEmptyStringAndAFolderEndsWithOneDelimiter)
{
#ifdef _WIN32
    const std::string Folder = "C:\\Users\\u\\Docs", Root = "C:\\";
#else
    const std::string Folder = "/home/u/Docs", Root = "/";
#endif
    Send(20002, "save", "{}");
    Dialogs.Close("save", std::nullopt);
    Send(20003, "folder", "{}");
    Dialogs.Close("folder", Folder);
    Send(20003, "root", "{}");
    Dialogs.Close("folder", Root);
    // Root.back() is the delimiter itself, so Folder + Root.back() is the folder with one
    // delimiter appended.
    EXPECT_EQ(Host.Replies, (std::vector<std::string>{Reply("save", "\"\""), PathReply("folder", Folder + Root.back()),
                                                    PathReply("root", Root)}));
}

TEST_F(DialogsTest, ASecondCallOfAnOpenDialogAnswersEmptyAtOnceAndLeavesTheFirst)
{
    Send(20001, "first", R"({"title": "First"})");
    Send(20001, "second", R"({"title": "Second"})");
    // The second call is answered "" at once and never reaches the service, so the first dialog
    // and its callback remain.
    ASSERT_EQ(Host.Replies, (std::vector<std::string>{Reply("second", "\"\"")}));
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    Dialogs.Close("open", "/tmp/chosen.txt");
    EXPECT_EQ(Host.Replies.back(), PathReply("first", "/tmp/chosen.txt"));
}

TEST_F(DialogsTest, AReplyAfterTheModuleIsGoneIsDropped)
{
    // A separate module shares the fixture's Dialogs and Host, so its pending callback outlives it
    // in Dialogs.Open.
    auto Doomed = std::make_unique<TBrowserExternalModule>();
    Doomed->Attach(Host);
    Doomed->Services().Set<IFileDialogs>(&Dialogs);
    Doomed->WebMessageReceived(R"({"id": 20001, "uuid": "late", "data": {}})");
    Doomed.reset();
    Dialogs.Close("open", "/tmp/a.txt");
    // The callback ran after the module was destroyed, and nothing reached Host.
    EXPECT_TRUE(Host.Replies.empty());
}

TEST_F(DialogsTest, AMemberGivenAsAnObjectIsAnsweredWithAFailureWithoutADialog)
{
    Send(20001, "bad", R"({"title": {"x": 1}})");
    Send(20002, "nul", R"({"fileName": "a\u0000b.txt"})");
    // Both members are refused while the options are read, so no dialog is recorded and each call
    // gets a failure reply.
    EXPECT_TRUE(Dialogs.Shown.empty());
    EXPECT_EQ(Host.Replies,
              (std::vector<std::string>{
                  R"({"uuid": "bad", "success": false, "result": "The member title holds no text"})",
                  R"({"uuid": "nul", "success": false, "result": "The member fileName holds a NUL character, )"
                  R"(which no path or argument can hold"})"}));
}

} // namespace
