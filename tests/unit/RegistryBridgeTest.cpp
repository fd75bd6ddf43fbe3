// The registry and adapter calls through the bridge module, on a real key
// store in a temporary folder. The browser view is a recorder of the replies
// (the real one is exercised end to end in tests/unit/test_registry.py).
#include "shared/bridge/BrowserExternalModule.h"

#include "platform/gtk/KeyStore_sqlite.h"
#include "shared/system/SysUtils.h"
#include "shared/text/StrUtils.h"
#include "unit/BridgeTestSupport.h"
#include "unit/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

namespace {

using namespace Tarnwick;
namespace fs = std::filesystem;

class RegistryBridgeTest : public testing::Test {
protected:
    RegistryBridgeTest()
    {
        Module.Attach(Host);
        Module.Services().Set<Platform::IKeyStore>(Store.get());
    }

    // The replies to one message.
    std::vector<std::string> Send(std::string_view Json)
    {
        Host.Replies.clear();
        Module.WebMessageReceived(Json);
        return Host.Replies;
    }

    // Runs one SQL text directly on the store's file, as another program would.
    void RunSql(const char* Sql) const
    {
        sqlite3* Db = nullptr;
        ASSERT_EQ(sqlite3_open(StorePath.c_str(), &Db), SQLITE_OK);
        const int Result = sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr);
        sqlite3_close(Db);
        ASSERT_EQ(Result, SQLITE_OK) << Sql;
    }

    Tarnwick::Test::TTempDir Dir;
    const fs::path StorePath = Dir / "tarnwick" / "registry.db";
    std::unique_ptr<Platform::IKeyStore> Store = Platform::OpenSqliteKeyStore(StorePath.string());
    Tarnwick::Test::TReplyRecorder Host;
    Shared::TBrowserExternalModule Module;
};

using TReplies = std::vector<std::string>;

// The registry calls' numbers in the bridge's function table.
enum TRegistryCall : int {
    WriteValue = 13001,
    ReadValue = 13002,
    ValueExist = 13003,
    DeleteValue = 13004,
    KeyExist = 13005,
    DeleteKey = 13006,
};

// One call and its answer: the arguments as JSON, the answer's success and
// its result as JSON.
struct TCallCase {
    TRegistryCall Call;
    const char* Arguments;
    bool Success;
    const char* Result;
};

// Run in this order on one fresh store; the same table as the end-to-end
// test's, so that a handler fault shows here first.
const TCallCase CallCases[] = {
    // The required members, checked in their order before anything happens.
    {WriteValue, R"({})", false, R"("Missing registry key.")"},
    {WriteValue, R"({"name": "n", "value": "v"})", false, R"("Missing registry key.")"},
    {WriteValue, R"({"key": "Software\\Unit"})", false, R"("Missing value name.")"},
    {WriteValue, R"({"key": "Software\\Unit", "name": ""})", false, R"("Missing value name.")"},
    {ReadValue, R"({"key": null, "name": "n"})", false, R"("Missing registry key.")"},
    {ReadValue, R"({"key": "Software\\Unit"})", false, R"("Missing value name.")"},
    {ValueExist, R"({"name": "n"})", false, R"("Missing registry key.")"},
    {ValueExist, R"({"key": "Software\\Unit"})", false, R"("Missing value name.")"},
    {DeleteValue, R"({"key": ""})", false, R"("Missing registry key.")"},
    {DeleteValue, R"({"key": "Software\\Unit"})", false, R"("Missing value name.")"},
    {KeyExist, R"({})", false, R"("Missing registry key.")"},
    {DeleteKey, R"({"key": ""})", false, R"("Missing registry key.")"},
    {KeyExist, R"({"key": "Software\\Unit"})", true, R"(false)"},
    // A missing key: empty text and false, not failures.
    {ReadValue, R"({"key": "Software\\Unit\\Nothing", "name": "n"})", true, R"("")"},
    {ValueExist, R"({"key": "Software\\Unit\\Nothing", "name": "n"})", true, R"(false)"},
    {DeleteValue, R"({"key": "Software\\Unit\\Nothing", "name": "n"})", true, R"(false)"},
    {DeleteKey, R"({"key": "Software\\Unit\\Nothing"})", true, R"(false)"},
    // A write creates the key with its parents.
    {WriteValue, R"({"key": "Software\\Unit\\Deep\\Leaf", "name": "Colour", "value": "blue"})", true, R"(true)"},
    {KeyExist, R"({"key": "Software"})", true, R"(true)"},
    {KeyExist, R"({"key": "Software\\Unit\\Deep"})", true, R"(true)"},
    {ReadValue, R"({"key": "Software\\Unit\\Deep\\Leaf", "name": "Colour"})", true, R"("blue")"},
    // A leading separator names the same key; letter case is ignored.
    {KeyExist, R"({"key": "\\Software\\Unit\\Deep\\Leaf"})", true, R"(true)"},
    {ReadValue, R"({"key": "\\Software\\Unit\\Deep\\Leaf", "name": "Colour"})", true, R"("blue")"},
    {ReadValue, R"({"key": "SOFTWARE\\unit\\dEEP\\leaf", "name": "COLOUR"})", true, R"("blue")"},
    {WriteValue, R"({"key": "software\\Unit\\DEEP\\Leaf", "name": "colour", "value": "red"})", true, R"(true)"},
    {ReadValue, R"({"key": "Software\\Unit\\Deep\\Leaf", "name": "Colour"})", true, R"("red")"},
    // An omitted value writes the empty string; a number is written as its text.
    {WriteValue, R"({"key": "Software\\Unit", "name": "Empty"})", true, R"(true)"},
    {ValueExist, R"({"key": "Software\\Unit", "name": "Empty"})", true, R"(true)"},
    {ReadValue, R"({"key": "Software\\Unit", "name": "Empty"})", true, R"("")"},
    {WriteValue, R"({"key": "Software\\Unit", "name": "Number", "value": 42})", true, R"(true)"},
    {ReadValue, R"({"key": "Software\\Unit", "name": "Number"})", true, R"("42")"},
    {WriteValue, R"({"key": "Software\\Unit", "name": "Odd", "value": "say \"hi\" \\ \u00e9\u4e2d"})", true, R"(true)"},
    {ReadValue, R"({"key": "Software\\Unit", "name": "odd"})", true,
     "\"say \\\"hi\\\" \\\\ \xC3\xA9\\u4E2D\""}, // as the bridge writes it: é as is, 中 escaped
    {ValueExist, R"({"key": "Software\\Unit", "name": "Missing"})", true, R"(false)"},
    // Deleting a value.
    {DeleteValue, R"({"key": "Software\\Unit", "name": "EMPTY"})", true, R"(true)"},
    {DeleteValue, R"({"key": "Software\\Unit", "name": "Empty"})", true, R"(false)"},
    {ValueExist, R"({"key": "Software\\Unit", "name": "Empty"})", true, R"(false)"},
    // Deleting a key takes its subtree and nothing beside it.
    {WriteValue, R"({"key": "Software\\Unit\\Deep\\Leaf\\Deeper", "name": "x", "value": "1"})", true, R"(true)"},
    {DeleteKey, R"({"key": "\\software\\unit\\deep"})", true, R"(true)"},
    {KeyExist, R"({"key": "Software\\Unit\\Deep"})", true, R"(false)"},
    {KeyExist, R"({"key": "Software\\Unit\\Deep\\Leaf\\Deeper"})", true, R"(false)"},
    {ReadValue, R"({"key": "Software\\Unit\\Deep\\Leaf", "name": "Colour"})", true, R"("")"},
    {ReadValue, R"({"key": "Software\\Unit", "name": "Number"})", true, R"("42")"},
    {DeleteKey, R"({"key": "Software\\Unit\\Deep"})", true, R"(false)"},
};

std::string Message(int Id, const std::string& Uuid, std::string_view Arguments)
{
    return R"({"id": )" + std::to_string(Id) + R"(, "uuid": ")" + Uuid + R"(", "data": )" + std::string(Arguments) +
           "}";
}

std::string Reply(const std::string& Uuid, bool Success, std::string_view Result)
{
    return R"({"uuid": ")" + Uuid + R"(", "success": )" + (Success ? "true" : "false") + R"(, "result": )" +
           std::string(Result) + "}";
}

TEST_F(RegistryBridgeTest, CallsAnswerFromTheStoreAsTheTableSays)
{
    int Number = 0;
    for (const TCallCase& Case : CallCases) {
        const std::string Uuid = "u" + std::to_string(++Number);
        SCOPED_TRACE(Message(Case.Call, Uuid, Case.Arguments));
        EXPECT_EQ(Send(Message(Case.Call, Uuid, Case.Arguments)), TReplies{Reply(Uuid, Case.Success, Case.Result)});
    }
    // The writes are in the file, for a store opened afresh.
    EXPECT_EQ(Platform::OpenSqliteKeyStore(StorePath.string())->ReadValue("software\\unit", "ODD"),
              "say \"hi\" \\ \u00e9\u4e2d");
}

TEST_F(RegistryBridgeTest, ValueThatIsNotAStringAnswersAFailureWithTheStoresText)
{
    ASSERT_TRUE(Store->WriteValue("K", "Count", "x"));
    RunSql("UPDATE key_values SET type = 4, data = x'01000000'");
    EXPECT_EQ(Send(R"({"id": 13002, "uuid": "u1", "data": {"key": "K", "name": "Count"}})"),
              TReplies{R"x({"uuid": "u1", "success": false, "result": "The value \"Count\" of the key \"K\" is not a string (type 4)"})x"});
    EXPECT_EQ(Send(R"({"id": 13003, "uuid": "u2", "data": {"key": "K", "name": "Count"}})"),
              TReplies{R"({"uuid": "u2", "success": true, "result": true})"});
}

// A damaged store (a key below "A" carries the root's number): the delete
// answers a failure saying so, and the next call is answered.
TEST_F(RegistryBridgeTest, DeletingAKeyOfADamagedStoreAnswersAFailureAndTheCallsGoOn)
{
    ASSERT_TRUE(Store->WriteValue("A\\B", "V", "kept"));
    RunSql("INSERT INTO keys(id, parent, name, fold) SELECT 0, id, 'Loop', 'LOOP' FROM keys WHERE fold = 'B'");
    const std::string Failure = "Could not delete the key \"A\" in the key store " + StorePath.string() +
                                ": the file is damaged (a key below it links back to the root)";
    EXPECT_EQ(Send(Message(DeleteKey, "u1", R"({"key": "A"})")),
              TReplies{Reply("u1", false, Shared::TStrUtils::StringToJsonString(Failure))});
    EXPECT_EQ(Send(Message(ReadValue, "u2", R"({"key": "A\\B", "name": "V"})")),
              TReplies{Reply("u2", true, R"("kept")")});
}

TEST_F(RegistryBridgeTest, StoreThatCannotBeOpenedAnswersAFailureNamingIt)
{
    fs::create_directories(StorePath.parent_path());
    fs::create_directory(StorePath); // a folder where the file belongs
    const TReplies Replies = Send(R"({"id": 13001, "uuid": "u1", "data": {"key": "K", "name": "N", "value": "v"}})");
    ASSERT_EQ(Replies.size(), 1u);
    EXPECT_EQ(Replies[0].rfind(R"({"uuid": "u1", "success": false, "result": "Cannot open the key store )", 0), 0u)
        << Replies[0];
    const std::string JsonPath = Shared::TStrUtils::StringToJsonString(StorePath.string());
    EXPECT_NE(Replies[0].find(JsonPath.substr(1, JsonPath.size() - 2)), std::string::npos) << Replies[0];
}

// A value the bridge cannot read is answered with a failure before the store
// is touched: no key is left behind.
TEST_F(RegistryBridgeTest, UnreadableValueCreatesNoKey)
{
    EXPECT_EQ(Send(R"({"id": 13001, "uuid": "u1", "data": {"key": "New\\Key", "name": "N", "value": {"a": 1}}})"),
              TReplies{R"({"uuid": "u1", "success": false, "result": "The member value holds no text"})"});
    EXPECT_FALSE(Store->KeyExists("New"));
}

TEST_F(RegistryBridgeTest, MacAddressesAreAnArrayOfQuotedEntriesWithoutBlanks)
{
    std::vector<std::string> Entries;
    Shared::TSysUtils::GetMacAddresses(Entries);
    std::string Expected = "[";
    for (const std::string& Entry : Entries)
        Expected += (Expected.size() > 1 ? "," : "") + ("\"" + Entry + "\"");
    Expected += "]";
    EXPECT_EQ(Send(R"({"id": 11004, "uuid": "u1", "data": {}})"),
              TReplies{R"({"uuid": "u1", "success": true, "result": )" + Expected + "}"});
}

} // namespace
