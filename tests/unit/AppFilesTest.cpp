// Finding app files for the requests of a page, and the media types they
// are served with.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shared/payload/AppFiles.h"
#include "shared/payload/ZipWriter.h"
#include "shared/system/SysUtils.h"
#include "shared/text/StrUtils.h"
#include "unit/TestSupport.h"

namespace {
using namespace Tarnwick::Shared;
using namespace Tarnwick::Test;
using Tarnwick::Test::ReadFileBytes; // the tests read whole files as bytes

constexpr const char* Password = "pw";

// A payload with the content folder "www" and a folder beside the executable.
class AppResourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TMemoryZipSink sink(FStream);
        TZipWriter writer(sink, Password, 0, 0x21);
        for (const auto& [name, text] :
             std::vector<std::pair<std::string, std::string>>{{"www/index.html", "<h1>index</h1>"},
                                                              {"www/js/app.js", "app()"},
                                                              {"www/a b.js", "spaced()"},
                                                              {"www/img/My Logo.PNG", "png"},
                                                              {"www/a%2Fb.js", "escaped name"},
                                                              {"www/lib/app.JS", "upper()"},
                                                              {"www/w\xC3\xA4.js", "umlaut()"},
                                                              {"www/icons.svg", "<svg/>"}}) {
            const TBytes bytes = ToBytes(text);
            writer.AddFile(name, bytes.data(), bytes.size());
        }
        writer.Finish();
        FZip.SetPassword(Password);
        FZip.Open(FStream);
        FAppDir = FDir.Path().string() + "/";
        WriteFileBytes(FDir / "beside.txt", ToBytes("beside"));
    }

    std::optional<TAppResource> Find(const std::string& uri, const std::string& dirName = "www")
    {
        return FindAppResource(uri, dirName, &FZip, FAppDir);
    }

    static std::string Text(const std::optional<TAppResource>& r)
    {
        if (!r)
            return "<none>";
        const std::vector<std::uint8_t> bytes = ReadAllBytes(*r->Content);
        return std::string(bytes.begin(), bytes.end());
    }

    TMemoryStream FStream;
    TZipReader FZip;
    TTempDir FDir;
    std::string FAppDir;
};

TEST_F(AppResourceTest, ServesPayloadEntriesThenFilesBesideTheExecutable)
{
    const std::pair<const char*, const char*> cases[] = {
        {"file:///index.html", "<h1>index</h1>"},
        {"file:///index.html?x=1", "<h1>index</h1>"},
        {"FILE:///index.html", "<none>"}, // "file:///" is removed case-sensitively
        {"file:///js/app.js?v=3", "app()"},
        {"file:///a%20b.js", "spaced()"},
        {"file:///img/My%20Logo.PNG", "png"},
        {"file:///a%2Fb.js", "escaped name"}, // no other escape is decoded
        {"file:///lib/app.JS", "upper()"},
        {"file:///INDEX.HTML", "<h1>index</h1>"}, // entry names ignore ASCII case
        {"file:///beside.txt", "beside"},
        {"file:///missing.txt", "<none>"},
        {"file:///js/app.js#x", "app()"}, // a fragment is cut like the query
        {"file:///js/app.js?v=3#x", "app()"},
        {"file:///index.html#a?b", "<h1>index</h1>"},
        {"file:///icons.svg#id", "<svg/>"},
        {"file:///w%C3%A4.js", "umlaut()"}, // found by its fully decoded name
        {"file:///W%C3%A4.JS#x", "umlaut()"},
        {"file:///a%2fb.js", "escaped name"}, // the %20-only lookup comes first
        {"file:///besid%65.txt", "beside"},   // the decoded name beside the executable
        {"file:///index%00.html", "<none>"},
        {"https://example.com/index.html", "<none>"},
    };
    for (const auto& [uri, content] : cases)
        EXPECT_EQ(Text(Find(uri)), content) << uri;
}

bool IsJavaScriptType(const std::string& type)
{
    return type == "application/javascript" || type == "text/javascript";
}

// The types a browser needs to use a file as what it is: a page, a style
// sheet, a script (module scripts are refused under any other type), an image.
TEST_F(AppResourceTest, ServesTheMediaTypesABrowserNeeds)
{
    const std::pair<const char*, const char*> files[] = {
        {"page.html", "text/html"}, {"page.htm", "text/html"},     {"site.css", "text/css"},
        {"LOGO.SVG", "image/svg+xml"}, {"Page.HTML", "text/html"}, {"plain.txt", "text/plain"},
    };
    for (const auto& [name, type] : files) {
        WriteFileBytes(FDir / name, ToBytes("x"));
        const auto found = Find(std::string("file:///") + name);
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(found->MimeType, type) << name;
    }
    for (const char* uri : {"file:///js/app.js?v=3", "file:///lib/app.JS", "file:///a%20b.js"}) {
        const auto found = Find(uri);
        ASSERT_TRUE(found) << uri;
        EXPECT_TRUE(IsJavaScriptType(found->MimeType)) << uri << ": " << found->MimeType;
    }
}

TEST_F(AppResourceTest, WithoutContentFolderOrArchiveOnlyDiskFilesAreServed)
{
    EXPECT_EQ(Text(Find("file:///index.html", "")), "<none>");
    EXPECT_EQ(Text(FindAppResource("file:///index.html", "www", nullptr, FAppDir)), "<none>");
    EXPECT_EQ(Text(Find("file:///beside.txt", "")), "beside");
}

TEST_F(AppResourceTest, TheLiteralPathIsTheLastResort)
{
    const auto absolute = FDir / "elsewhere.txt";
    WriteFileBytes(absolute, ToBytes("literal"));
    std::string path = absolute.generic_string();
    if (path.front() == '/')
        path.erase(0, 1);
    EXPECT_EQ(Text(FindAppResource("file:///" + path, "www", &FZip, "/nonexistent/")), "literal");
}

TEST_F(AppResourceTest, AFileTooLargeForAnAppFileIsRefusedWithoutBeingRead)
{
    const auto huge = FDir / "huge.bin";
    WriteFileBytes(huge, {});
    std::filesystem::resize_file(huge, std::uint64_t{64} << 30); // sparse: takes no room
    try {
        Find("file:///huge.bin");
        ADD_FAILURE() << "a 64 GiB file was served";
    } catch (const EReadError& error) {
        // Named as it was opened (beside the executable, as the app asked for
        // it), with its size.
        const std::string what = error.what();
        EXPECT_NE(what.find(FAppDir + "huge.bin"), std::string::npos) << what;
        EXPECT_NE(what.find("68719476736 bytes"), std::string::npos) << what;
    }
    // Just below the limit is served (and read only as far as asked).
    std::filesystem::resize_file(huge, 0xFFFFFFFFu);
    const auto found = Find("file:///huge.bin");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Content->Size(), 0xFFFFFFFFu);
    std::uint8_t first[16] = {1};
    EXPECT_EQ(found->Content->Read(first, sizeof first), sizeof first);
    EXPECT_EQ(first[0], 0);
}

TEST(ResponseContentType, OnlyTextTypesCarryTheCharset)
{
    EXPECT_EQ(ResponseContentType("text/html"), "text/html; charset=utf-8");
    EXPECT_EQ(ResponseContentType("application/javascript"), "application/javascript; charset=utf-8");
    EXPECT_EQ(ResponseContentType("image/svg+xml"), "image/svg+xml; charset=utf-8");
    EXPECT_EQ(ResponseContentType("application/wasm"), "application/wasm");
    EXPECT_EQ(ResponseContentType("image/png"), "image/png");
}

#ifndef _WIN32
// One name in all three places: the payload entry wins, then the file beside
// the executable, then the literal path. (On Windows a literal path starts
// with a drive, which cannot also name a file beside the executable.)
TEST(AppResourceOrder, PayloadThenBesideTheExecutableThenTheLiteralPath)
{
    TTempDir dir;
    const auto literal = dir / "literal" / "same.txt";
    const std::string name = literal.generic_string().substr(1); // what follows "file:///"
    const std::string appDir = (dir / "app").string() + "/";
    const auto beside = std::filesystem::path(appDir) / name;

    TMemoryStream withEntry;
    {
        TMemoryZipSink sink(withEntry);
        TZipWriter writer(sink, Password, 0, 0x21);
        const TBytes bytes = ToBytes("payload");
        writer.AddFile("www/" + name, bytes.data(), bytes.size());
        writer.Finish();
    }
    TZipReader payload;
    payload.SetPassword(Password);
    payload.Open(withEntry);

    struct TCase {
        bool InPayload, Beside, Literal;
        const char* Served;
    };
    const TCase cases[] = {
        {true, true, true, "payload"},  {false, true, true, "beside"}, {true, false, true, "payload"},
        {true, true, false, "payload"}, {false, false, true, "literal"}, {false, false, false, "<none>"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(dir / "app");
        std::filesystem::remove_all(dir / "literal");
        if (c.Beside) {
            std::filesystem::create_directories(beside.parent_path());
            WriteFileBytes(beside, ToBytes("beside"));
        }
        if (c.Literal) {
            std::filesystem::create_directories(literal.parent_path());
            WriteFileBytes(literal, ToBytes("literal"));
        }
        const auto found = FindAppResource("file:///" + name, c.InPayload ? "www" : "", &payload, appDir);
        std::string served = "<none>";
        if (found) {
            const std::vector<std::uint8_t> bytes = ReadAllBytes(*found->Content);
            served.assign(bytes.begin(), bytes.end());
        }
        EXPECT_EQ(served, c.Served) << "payload " << c.InPayload << ", beside " << c.Beside << ", literal "
                                    << c.Literal;
    }
}
#endif

} // namespace
