// The registry and adapter calls through the bridge module, on a real key
// store in a temporary folder. The browser view is a recorder of the replies
// (the real one is exercised end to end in tests/e2e/test_registry.py).
#include "shared/bridge/BrowserExternalModule.h"

#include "platform/gtk/KeyStore_sqlite.h"
#include "shared/StrUtils.h"
#include "shared/SysUtils.h"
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
        Module.SetHost(&Host);
        Module.Services().Set<Platform::IKeyStore>(Store.get());
    }

    // The replies to one message.
    std::vector<std::string> Send(std::string_view Json)
    {
        Host.Replies.clear();
        Module.EdgeBrowserWebMessageReceived(Json, std::nullopt);
        return Host.Replies;
    }

    Tarnwick::Test::TTempDir Dir;
    const fs::path StorePath = Dir / "tarnwick" / "registry.db";
    std::unique_ptr<Platform::IKeyStore> Store = Platform::OpenSqliteKeyStore(StorePath.string());
    Tarnwick::Test::TReplyRecorder Host;
    Shared::TBrowserExternalModule Module;
};

using TReplies = std::vector<std::string>;

TEST_F(RegistryBridgeTest, ValueThatIsNotAStringAnswersAFailureWithTheStoresText)
{
    ASSERT_TRUE(Store->WriteValue("K", "Count", "x"));
    sqlite3* Db = nullptr;
    ASSERT_EQ(sqlite3_open(StorePath.c_str(), &Db), SQLITE_OK);
    const int Result = sqlite3_exec(Db, "UPDATE key_values SET type = 4, data = x'01000000'", nullptr, nullptr, nullptr);
    sqlite3_close(Db);
    ASSERT_EQ(Result, SQLITE_OK);
    EXPECT_EQ(Send(R"({"id": 13002, "uuid": "u1", "data": {"key": "K", "name": "Count"}})"),
              TReplies{R"x({"uuid": "u1", "success": false, "result": "The value \"Count\" of the key \"K\" is not a string (type 4)"})x"});
    EXPECT_EQ(Send(R"({"id": 13003, "uuid": "u2", "data": {"key": "K", "name": "Count"}})"),
              TReplies{R"({"uuid": "u2", "success": true, "result": true})"});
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

// A value the bridge cannot read ends the call before the store is touched:
// no key is left behind.
TEST_F(RegistryBridgeTest, UnreadableValueCreatesNoKey)
{
    EXPECT_EQ(Send(R"({"id": 13001, "uuid": "u1", "data": {"key": "New\\Key", "name": "N", "value": {"a": 1}}})"),
              TReplies{});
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
