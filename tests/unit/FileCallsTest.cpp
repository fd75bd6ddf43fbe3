// The file, folder and base64 calls through the bridge's dispatcher: the exact
// reply texts, with the app folder in a temporary folder (also under Wine,
// where paths take the Windows rules).
#include "shared/bridge/BrowserExternalModule.h"

#include "shared/payload/MemoryStream.h"
#include "shared/payload/ZipReader.h"
#include "shared/payload/ZipWriter.h"
#include "shared/settings/AppSettings.h"
#include "shared/system/PageFiles.h"
#include "shared/text/StrUtils.h"
#include "shared/text/TextHelpers.h"

#include "unit/BridgeTestSupport.h"
#include "unit/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace Tarnwick::Shared;
using namespace Tarnwick::Test;
namespace fs = std::filesystem;

namespace {

// Keeps the replies the bridge posts.
std::string Reply(bool success, const std::string& result)
{
    // The expected reply is compared byte for byte, so the space after each colon matters. The
    // uuid "u" matches the one Call puts into every message. The result is spliced in unquoted, so
    // callers pass ready JSON text: true, false, an array, or a string already quoted.
    return std::string("{\"uuid\": \"u\", \"success\": ") + (success ? "true" : "false") + ", \"result\": " + result +
           "}";
}

// Each test gets a fresh temporary folder as the app folder, a recorder attached as host, an
// archive holding nothing until a test opens one, and settings whose content folder is "www".
// AppFolder reads Dir in its initializer, so Dir must stay declared before it.
class FileCalls : public testing::Test {
protected:
    TTempDir Dir;
    TReplyRecorder Host;
    TZipReader Archive; // attached, holding nothing
    TAppSettings Settings;
    TBrowserExternalModule Module;
    // This is the temporary folder in UTF-8 with exactly one trailing delimiter. Expected listing
    // paths and the reply to 40008 are built from this text.
    const std::string AppFolder = WithOneTrailingDelimiter(Utf8FromPath(Dir.Path()));

    // The app folder is handed over with an extra delimiter, yet case 40008 expects AppFolder with
    // just one. So the module must collapse the doubled delimiter.
    FileCalls()
    {
        // With DirName "www", the extract call's sourceFile "/data/x.bin" names the archive entry
        // "www/data/x.bin", as the unanswered-errors test relies on.
        Settings.DirName = "www";
        Module.Attach(Host);
        Module.SetAppFiles(&Archive);
        Module.SetSettings(&Settings);
        Module.SetAppFolder(AppFolder + PagePathDelimiter); // a doubled delimiter is not passed on
    }

    // The recorded replies are cleared first, so the result holds only what this one message
    // caused; an empty vector means no reply was posted. The data is spliced in raw and must
    // already be JSON text.
    std::vector<std::string> Call(int id, const std::string& data)
    {
        Host.Replies.clear();
        Module.WebMessageReceived(
            "{\"id\": " + std::to_string(id) + ", \"uuid\": \"u\", \"data\": " + data + "}");
        return Host.Replies;
    }
};

using TReplies = std::vector<std::string>;

TEST_F(FileCalls, RepliesCarryTheExactTexts)
{
    fs::create_directories(Dir / "d" / "sub");
    WriteFileBytes(Dir / "d" / "sub" / "one.txt", ToBytes("1"));
    const std::string listed = AppFolder + "d" + PagePathDelimiter + "sub" + PagePathDelimiter + "one.txt";
    // JSON escapes a backslash as two. Under Windows rules the delimiter is a backslash, so the
    // expected listing text doubles it; with forward slashes the replacement changes nothing.
    const std::string listedJson = Text::ReplaceAll(listed, "\\", "\\\\");

    struct TCase {
        int Id;
        std::string Data;
        std::string Expected;
    };
    // The mask "ONE.*" finds "one.txt", so masks ignore case. allDirs "no" gives [] because the
    // only file lies in d/sub. 40001 on a file answers false. 30004 with "/x" finds nothing in the
    // empty archive.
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
        // An empty Expected would stand for no reply at all, checked as an empty vector rather
        // than a vector holding one empty text.
        if (c.Expected.empty())
            EXPECT_EQ(replies, TReplies{}) << c.Id << " " << c.Data;
        else
            EXPECT_EQ(replies, TReplies{c.Expected}) << c.Id << " " << c.Data;
    }
    // The refused writes (object or array contents, and Base64 with a "?") created neither target
    // file.
    EXPECT_FALSE(fs::exists(Dir / "w.txt"));
    EXPECT_FALSE(fs::exists(Dir / "b.bin"));
}

TEST_F(FileCalls, RelativePathsLandInTheAppFolder)
{
    // The folders "notes" and "bin" do not exist beforehand, so both write calls create missing
    // parent folders under the app folder.
    EXPECT_EQ(Call(30003, R"({"filePath": "notes/a.txt", "contents": "x"})"), TReplies{Reply(true, "true")});
    EXPECT_EQ(Call(90001, R"({"filePath": "bin/b.bin", "contents": "YWI="})"), TReplies{Reply(true, "true")});
    EXPECT_EQ(Call(40002, R"({"dirPath": "made"})"), TReplies{Reply(true, "true")});
    const TBytes text = Tarnwick::Test::ReadFileBytes(Dir / "notes" / "a.txt");
    // Text is written with a UTF-8 byte order mark and a closing CR LF: "x" becomes the three mark
    // bytes, then "x", CR and LF.
    EXPECT_EQ(std::string(text.begin(), text.end()), "\xEF\xBB\xBFx\r\n");
    const TBytes bytes = Tarnwick::Test::ReadFileBytes(Dir / "bin" / "b.bin");
    // "YWI=" decodes to the two bytes "ab", which are written raw with no mark and no line break.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "ab");
    EXPECT_TRUE(fs::is_directory(Dir / "made"));
    // "notes" still holds a.txt here, so 40003 removes a folder together with its contents.
    EXPECT_EQ(Call(40003, R"({"dirPath": "notes"})"), TReplies{Reply(true, "true")});
    EXPECT_FALSE(fs::exists(Dir / "notes"));
}

// Every file under the folder with its bytes, and every folder (as "/").
std::map<std::string, std::string> DiskState(const fs::path& Folder)
{
    // Keys are paths relative to Folder with forward slashes, so expected maps read the same under
    // Windows rules. For example, Dir/fx/file.txt holding "x" yields {"fx","/"} and
    // {"fx/file.txt","x"}. A std::map makes the comparison independent of iteration order.
    std::map<std::string, std::string> State;
    for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Folder)) {
        const std::string Name = Entry.path().lexically_relative(Folder).generic_string();
        if (Entry.is_directory()) {
            State[Name] = "/";
        } else {
            const TBytes Bytes = Tarnwick::Test::ReadFileBytes(Entry.path());
            State[Name] = std::string(Bytes.begin(), Bytes.end());
        }
    }
    return State;
}

std::string Substituted(std::string Template, const std::string& Value)
{
    // Only the first "$V" is replaced. A template without it makes find return npos, and replace
    // then throws std::out_of_range.
    return Template.replace(Template.find("$V"), 2, Value);
}

// A path member that holds a NUL, a lone surrogate, an object or an array is
// answered with a failure naming the member before anything is touched: the
// NUL would cut the path short (np\0x.txt writing np), a lone surrogate
// would leave the message unparsed or name a file with bytes that are no
// UTF-8. Text members refuse all but the NUL alike.
TEST_F(FileCalls, ArgumentsTheBridgeCannotUseAreRefusedByNameBeforeAnythingIsTouched)
{
    // These are decoys for the NUL cases. A path cut at the NUL ("np\0x.txt" to "np", "keep\0x" to
    // "keep") would hit these existing names and change the snapshot.
    fs::create_directories(Dir / "keep");
    WriteFileBytes(Dir / "keep" / "np", ToBytes("precious"));
    WriteFileBytes(Dir / "np", ToBytes("precious too"));
    const auto before = DiskState(Dir.Path());

    const std::string nul = "holds a NUL character, which no path or argument can hold";
    const std::string lone = "holds text that is not valid Unicode (a lone surrogate)";
    const std::string noText = "holds no text";
    struct TValue {
        std::string Json;
        std::string Problem;
    };
    // NUL values are tried only on path members, because text members accept a NUL.
    const std::vector<TValue> nulValues = {
        {R"("np\u0000x.txt")", nul}, {R"("keep\u0000x")", nul}, {R"("new/np\u0000x.txt")", nul}};
    // These cover a lone high surrogate, a lone low one, and a high one ending the string. The
    // object and the array both count as holding no text.
    const std::vector<TValue> otherValues = {{R"("new/a\ud800.txt")", lone},
                                             {R"("new/a\uDC00.txt")", lone},
                                             {R"("new/\ud83d")", lone},
                                             {R"({"p": "new/a.txt"})", noText},
                                             {R"(["new/a.txt"])", noText}};
    // Each row has one member as $V while the other members stay valid. In the targetFile row,
    // "/x" is absent from the empty archive, so an answer other than the member refusal would be
    // "File not found". The refusal must therefore come before the lookup.
    const struct {
        int Id;
        std::string Data; // $V is the value
        std::string Member;
        bool Path;
    } rows[] = {
        {30001, R"({"filePath": $V})", "filePath", true},
        {30002, R"({"filePath": $V})", "filePath", true},
        {30003, R"({"filePath": $V, "contents": "x"})", "filePath", true},
        {30003, R"({"filePath": "new/w.txt", "contents": $V})", "contents", false},
        {30004, R"({"sourceFile": $V, "targetFile": "new/t.txt"})", "sourceFile", true},
        {30004, R"({"sourceFile": "/x", "targetFile": $V})", "targetFile", true},
        {40001, R"({"dirPath": $V})", "dirPath", true},
        {40002, R"({"dirPath": $V})", "dirPath", true},
        {40003, R"({"dirPath": $V})", "dirPath", true},
        {40004, R"({"dirPath": $V, "fileMask": "*", "allDirs": true})", "dirPath", true},
        {90001, R"({"filePath": $V, "contents": "YQ=="})", "filePath", true},
        {90001, R"({"filePath": "new/b.bin", "contents": $V})", "contents", false},
    };
    // There are ten path rows with eight values each and two text rows with five, which makes
    // ninety calls. Each is checked for its reply and for an unchanged disk.
    for (const auto& row : rows) {
        std::vector<TValue> values = otherValues;
        if (row.Path)
            values.insert(values.end(), nulValues.begin(), nulValues.end());
        for (const TValue& value : values) {
            const std::string data = Substituted(row.Data, value.Json);
            SCOPED_TRACE(std::to_string(row.Id) + " " + data);
            EXPECT_EQ(Call(row.Id, data),
                      TReplies{Reply(false,
                                     TStrUtils::StringToJsonString("The member " + row.Member + " " + value.Problem))});
            // The snapshot is compared after every call, so the first call that creates or changes
            // anything is the one the trace names.
            EXPECT_EQ(DiskState(Dir.Path()), before);
        }
    }
}

// Failures of the work itself come after the path is read and leave nothing
// behind either: text that is no Base64 creates no folder.
TEST_F(FileCalls, FailedDecodingCreatesNoFolder)
{
    // The reported position counts from 1: in "YWJj!ZA==" the "!" is the fifth character. The
    // folders "fresh" and "fresh/sub" must not appear.
    EXPECT_EQ(
        Call(90001, R"({"filePath": "fresh/sub/bad.bin", "contents": "YWJj!ZA=="})"),
        TReplies{Reply(false, TStrUtils::StringToJsonString(
                                  "Invalid Base64 text: U+0021 \"!\" at position 5 is not in the Base64 alphabet"))});
    // Only one reply is required here, whatever its text. The empty disk checked next still
    // requires that nothing was written for text continuing after its padding.
    EXPECT_EQ(Call(90001, R"({"filePath": "fresh/pad.bin", "contents": "YQ==YWJj"})").size(), 1u);
    EXPECT_EQ(DiskState(Dir.Path()), (std::map<std::string, std::string>{}));
}

// The single-path calls, each on a file, a folder and nothing: the answer and
// what is on disk afterwards tell every call from the others.
TEST_F(FileCalls, SinglePathCallsAnswerAndActEachOnItsOwn)
{
    fs::create_directories(Dir / "fx" / "folder");
    fs::create_directories(Dir / "fx" / "tree" / "a");
    WriteFileBytes(Dir / "fx" / "file.txt", ToBytes("x"));
    WriteFileBytes(Dir / "fx" / "gone.txt", ToBytes("x"));
    WriteFileBytes(Dir / "fx" / "tree" / "a" / "b.txt", ToBytes("x"));
    // The steps run in order and build on each other. 40003 on fx/tree answers true, then false
    // once the tree is gone, and 30002 on gone.txt does the same. 40002 answers true for an
    // existing folder but false for a missing parent or a file.
    const struct {
        int Id;
        const char* Path;
        const char* Result;
    } steps[] = {
        {30001, "fx/file.txt", "true"},  {30001, "fx/folder", "false"},   {30001, "fx/missing", "false"},
        {40001, "fx/folder", "true"},    {40001, "fx/file.txt", "false"}, {40001, "fx/missing", "false"},
        {40002, "fx/folder", "true"},    {40002, "fx/new", "true"},       {40002, "fx/no/parent", "false"},
        {40002, "fx/file.txt", "false"}, {40003, "fx/tree", "true"},      {40003, "fx/tree", "false"},
        {40003, "fx/file.txt", "false"}, {30002, "fx/gone.txt", "true"},  {30002, "fx/gone.txt", "false"},
        {30002, "fx/folder", "false"},
    };
    for (const auto& step : steps) {
        // Integer division sorts ids into groups: 30001 to 30004 give 3 and take filePath, while
        // the 4xxxx ids take dirPath.
        const std::string member = step.Id / 10000 == 3 ? "filePath" : "dirPath";
        const std::string data = "{\"" + member + "\": \"" + step.Path + "\"}";
        SCOPED_TRACE(std::to_string(step.Id) + " " + data);
        EXPECT_EQ(Call(step.Id, data), TReplies{Reply(true, step.Result)});
    }
    // tree and gone.txt are removed and new is added, while file.txt and folder outlast every call
    // made on them.
    EXPECT_EQ(DiskState(Dir.Path()), (std::map<std::string, std::string>{
                                         {"fx", "/"}, {"fx/file.txt", "x"}, {"fx/folder", "/"}, {"fx/new", "/"}}));
}

// The first empty required member in reading order is the one reported.
TEST_F(FileCalls, MissingMembersAreReportedInReadingOrder)
{
    // An empty string or null counts as missing, just like absence. With nothing given, 30004
    // names sourceFile and 40004 names dirPath. allDirs "" is missing, whereas "no" in the
    // exact-texts test is not.
    const struct {
        int Id;
        const char* Data;
        const char* Failure;
    } cases[] = {
        {30001, "{}", "Missing filePath"},
        {30002, R"({"filePath": ""})", "Missing filePath"},
        {30003, R"({"filePath": null, "contents": "x"})", "Missing filePath"},
        {30004, R"({"targetFile": "t"})", "Missing sourceFile"},
        {30004, R"({"sourceFile": "/index.html"})", "Missing targetFile"},
        {30004, "{}", "Missing sourceFile"},
        {40001, "{}", "Missing dirPath"},
        {40002, R"({"dirPath": ""})", "Missing dirPath"},
        {40003, R"({"dirPath": null})", "Missing dirPath"},
        {40004, R"({"fileMask": "*", "allDirs": true})", "Missing dirPath"},
        {40004, R"({"dirPath": "x", "allDirs": true})", "Missing fileMask"},
        {40004, R"({"dirPath": "x", "fileMask": "*"})", "Missing allDirs"},
        {40004, R"({"dirPath": "x", "fileMask": "*", "allDirs": ""})", "Missing allDirs"},
        {40004, "{}", "Missing dirPath"},
        {90001, R"({"contents": "YWJj"})", "Missing filePath"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Id) + " " + c.Data);
        EXPECT_EQ(Call(c.Id, c.Data), TReplies{Reply(false, TStrUtils::StringToJsonString(c.Failure))});
    }
    EXPECT_EQ(DiskState(Dir.Path()), (std::map<std::string, std::string>{}));
}

// Errors the calls do not answer: a target that cannot be created, a mask no
// name can match. No reply; standard error says why.
TEST_F(FileCalls, UnansweredErrorsAreLoggedWithTheMethod)
{
    // A static in-memory archive is built once, holding the single entry "www/data/x.bin" with the
    // bytes "xyz".
    static const TMemoryStream payload = [] {
        TMemoryStream stream;
        TMemoryZipSink sink(stream);
        TZipWriter writer(sink, "", 0, 0x21);
        writer.AddFile("www/data/x.bin", reinterpret_cast<const std::uint8_t*>("xyz"), 3);
        writer.Finish();
        return stream;
    }();
    Archive.Open(payload);
    // The folder "none" does not exist, and the extract call does not create it, unlike the write
    // calls.
    const std::string target = Utf8FromPath(Dir / "none" / "x.bin");
    const struct {
        int Id;
        std::string Data;
        std::string Logged;
    } cases[] = {
        {30004, R"({"sourceFile": "/data/x.bin", "targetFile": )" + TStrUtils::StringToJsonString(target) + "}",
         "twk bridge: files.extractFile failed: Cannot create file \"" + target + "\"."},
        {40004, R"({"dirPath": ".", "fileMask": "  ", "allDirs": false})",
         "twk bridge: folders.listFiles failed: The file mask \"  \" is blank"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Data);
        // Standard error is captured around each call. The check requires the log to start with
        // the expected text, and more, such as a system reason, may follow.
        testing::internal::CaptureStderr();
        EXPECT_EQ(Call(c.Id, c.Data), TReplies{});
        const std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_EQ(logged.rfind(c.Logged, 0), 0u) << logged;
    }
    // The same entry extracts into an existing folder. The final snapshot also shows that the
    // failed extraction left no "none" folder behind.
    EXPECT_EQ(Call(30004, R"({"sourceFile": "/data/x.bin", "targetFile": )" +
                              TStrUtils::StringToJsonString(Utf8FromPath(Dir / "x.bin")) + "}"),
              TReplies{Reply(true, "true")});
    EXPECT_EQ(DiskState(Dir.Path()), (std::map<std::string, std::string>{{"x.bin", "xyz"}}));
}

} // namespace

// A large text arrives escaped as JSON and is parsed in place: every escape,
// every kind of line break and pieces longer than the writer's chunk reach
// the file exactly, the breaks as CR LF.
TEST_F(FileCalls, LargeTextIsWrittenExactlyWithItsLineBreaks)
{
    // The pieces carry quote, backslash, tab and a control character to escape, two-, three- and
    // four-byte UTF-8, a lone CR, CR LF LF, and a 70 KiB run.
    const std::vector<std::string> pieces = {
        "plain line",  "\r\n",  "quote \" backslash \\ tab \t ctl \x01", "\n", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80",
        "\r",          "\r\n\n", std::string(70 * 1024, 'L'),          "\n",   "end"};
    std::string contents;
    // Only whole rounds of pieces are added until the text reaches 3 MiB, so it always ends with
    // "end" and no line break.
    while (contents.size() < 3 * 1024 * 1024)
        for (const std::string& piece : pieces)
            contents += piece;
    std::string expected = "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < contents.size(); ++i) {
        if (contents[i] == '\r' || contents[i] == '\n') {
            expected += "\r\n";
            // A CR directly followed by LF is one break, so the LF is skipped. A lone CR or LF
            // each become one CR LF, and "\r\n\n" becomes two.
            i += contents.compare(i, 2, "\r\n") == 0 ? 1 : 0;
        } else {
            expected += contents[i];
        }
    }
    // The written text ends with a CR LF, as "x" did earlier, even though the contents end with
    // "end".
    expected += "\r\n";

    EXPECT_EQ(Call(30003, R"({"filePath": "big/text.txt", "contents": )" + TStrUtils::StringToJsonString(contents) + "}"),
              TReplies{Reply(true, "true")});
    const TBytes written = Tarnwick::Test::ReadFileBytes(Dir / "big" / "text.txt");
    // Sizes are compared first, and EXPECT_TRUE is used instead of EXPECT_EQ, so a mismatch does
    // not print two 3 MiB texts.
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(std::string(written.begin(), written.end()) == expected);
}

// A listing large enough to fill many folders' worth of reply is one reply
// holding every file once, names with characters that need escapes or are
// no ASCII included.
TEST_F(FileCalls, ListingOfManyFilesIsOneExactReply)
{
    std::vector<std::string> expected;
    // Three folders with 700 files each; the odd numbers, 350 per folder, end in ".txt". The names
    // hold spaces, "ä" and "€", so non-ASCII UTF-8 must survive the listing.
    for (const std::string folder : {"many", "many/sub \xC3\xA4", "many/sub \xC3\xA4/deeper"}) {
        // Going through UTF-8 text keeps the non-ASCII folder names right under Windows rules.
        fs::create_directories(PathFromUtf8(Utf8FromPath(Dir.Path()) + "/" + folder));
        for (int i = 0; i < 700; ++i) {
            const std::string name = folder + "/file \xE2\x82\xAC " + std::to_string(i) + (i % 2 ? ".txt" : ".log");
            WriteFileBytes(PathFromUtf8(Utf8FromPath(Dir.Path()) + "/" + name), ToBytes("x"));
            if (i % 2)
                expected.push_back(AppFolder + Text::ReplaceAll(name, "/", std::string(1, PagePathDelimiter)));
        }
    }
    // "*.TXT" must match the lowercase ".txt" names across all three levels, 1050 paths in all.
    const TReplies replies = Call(40004, R"({"dirPath": "many", "fileMask": "*.TXT", "allDirs": true})");
    ASSERT_EQ(replies.size(), 1u);
    // The reply is parsed rather than compared as text because the listing order is not fixed.
    // Both sides are sorted, so a missing or duplicated path fails the equality.
    TJsonDocument reply;
    reply.Parse(replies[0].c_str(), replies[0].size());
    ASSERT_TRUE(reply.IsObject() && reply["result"].IsArray()) << replies[0].substr(0, 200);
    std::vector<std::string> listed;
    for (const auto& path : reply["result"].GetArray())
        listed.emplace_back(path.GetString(), path.GetStringLength());
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
}
