// The file, folder and base64 calls through the bridge's dispatcher: the exact
// reply texts, with the app folder in a temporary folder (also under Wine,
// where paths take the Windows rules).
#include "shared/bridge/BrowserExternalModule.h"

#include "shared/AppSettings.h"
#include "shared/PageFiles.h"
#include "shared/StrUtils.h"
#include "shared/TextHelpers.h"
#include "shared/ZipReader.h"

#include "unit/BridgeTestSupport.h"
#include "unit/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick::Shared;
using namespace Tarnwick::Test;
namespace fs = std::filesystem;

namespace {

// Keeps the replies the bridge posts.
std::string Reply(bool success, const std::string& result)
{
    return std::string("{\"uuid\": \"u\", \"success\": ") + (success ? "true" : "false") + ", \"result\": " + result +
           "}";
}

class FileCalls : public testing::Test {
protected:
    TTempDir Dir;
    TReplyRecorder Host;
    TZipReader Archive; // attached, holding nothing
    TAppSettings Settings;
    TBrowserExternalModule Module;
    const std::string AppFolder = WithOneTrailingDelimiter(Utf8FromPath(Dir.Path()));

    FileCalls()
    {
        Settings.DirName = "www";
        Module.SetHost(&Host);
        Module.SetExeZip(&Archive);
        Module.SetSettings(&Settings);
        Module.SetAppFolder(AppFolder + PagePathDelimiter); // a doubled delimiter is not passed on
    }

    std::vector<std::string> Call(int id, const std::string& data)
    {
        Host.Replies.clear();
        Module.EdgeBrowserWebMessageReceived(
            "{\"id\": " + std::to_string(id) + ", \"uuid\": \"u\", \"data\": " + data + "}", std::nullopt);
        return Host.Replies;
    }
};

using TReplies = std::vector<std::string>;

TEST_F(FileCalls, RepliesCarryTheExactTexts)
{
    fs::create_directories(Dir / "d" / "sub");
    WriteFileBytes(Dir / "d" / "sub" / "one.txt", ToBytes("1"));
    const std::string listed = AppFolder + "d" + PagePathDelimiter + "sub" + PagePathDelimiter + "one.txt";
    const std::string listedJson = Text::ReplaceAll(listed, "\\", "\\\\");

    struct TCase {
        int Id;
        std::string Data;
        std::string Expected;
    };
    const std::vector<TCase> cases = {
        {30001, R"({"filePath": "d/sub/one.txt"})", Reply(true, "true")},
        {40001, R"({"dirPath": "d/sub/one.txt"})", Reply(true, "false")},
        {40004, R"({"dirPath": "d", "fileMask": "ONE.*", "allDirs": true})", Reply(true, "[\"" + listedJson + "\"]")},
        {40004, R"({"dirPath": "d", "fileMask": "*", "allDirs": "no"})", Reply(true, "[]")},
        {40004, R"({"dirPath": "none", "fileMask": "*", "allDirs": true})",
         Reply(false, "\"The specified folder does not exist.\"")},
        {40008, "{}", Reply(true, TStrUtils::StringToJsonString(AppFolder))},
        {30004, R"({"sourceFile": "/x", "targetFile": "t"})", Reply(false, "\"File not found\"")},
        // Inside the caught part of the call: the reader's error is the answer.
        {30003, R"({"filePath": "w.txt", "contents": {}})", Reply(false, "\"The member contents holds no text\"")},
        {90001, R"({"filePath": "b.bin", "contents": ["YQ=="]})",
         Reply(false, "\"The member contents holds no text\"")},
        {90001, R"({"filePath": "b.bin", "contents": "YQ==?"})",
         Reply(false, TStrUtils::StringToJsonString(
                          "Invalid Base64 text: U+003F \"?\" at position 5 is not in the Base64 alphabet"))},
        // Before it: the dispatcher answers with the reader's error.
        {30003, R"({"filePath": {}})", Reply(false, "\"The member filePath holds no text\"")},
    };
    for (const TCase& c : cases) {
        const TReplies replies = Call(c.Id, c.Data);
        if (c.Expected.empty())
            EXPECT_EQ(replies, TReplies{}) << c.Id << " " << c.Data;
        else
            EXPECT_EQ(replies, TReplies{c.Expected}) << c.Id << " " << c.Data;
    }
    EXPECT_FALSE(fs::exists(Dir / "w.txt"));
    EXPECT_FALSE(fs::exists(Dir / "b.bin"));
}

TEST_F(FileCalls, RelativePathsLandInTheAppFolder)
{
    EXPECT_EQ(Call(30003, R"({"filePath": "notes/a.txt", "contents": "x"})"), TReplies{Reply(true, "true")});
    EXPECT_EQ(Call(90001, R"({"filePath": "bin/b.bin", "contents": "YWI="})"), TReplies{Reply(true, "true")});
    EXPECT_EQ(Call(40002, R"({"dirPath": "made"})"), TReplies{Reply(true, "true")});
    const TBytes text = Tarnwick::Test::ReadFileBytes(Dir / "notes" / "a.txt");
    EXPECT_EQ(std::string(text.begin(), text.end()), "\xEF\xBB\xBFx\r\n");
    const TBytes bytes = Tarnwick::Test::ReadFileBytes(Dir / "bin" / "b.bin");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "ab");
    EXPECT_TRUE(fs::is_directory(Dir / "made"));
    EXPECT_EQ(Call(40003, R"({"dirPath": "notes"})"), TReplies{Reply(true, "true")});
    EXPECT_FALSE(fs::exists(Dir / "notes"));
}

} // namespace
