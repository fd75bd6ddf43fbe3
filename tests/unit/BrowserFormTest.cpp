/*
 * Tests how app resources are found by file URI, first in a password-protected zip payload and
 * then on disk, and checks the helpers for MIME types, the document script and new windows. The
 * fixture's SetUp writes six entries under "www" into an in-memory stream. It then reopens that
 * stream with a TZipReader using the same password, and puts one extra file in a temporary folder.
 * Find forwards each URI to FindAppResource with that reader and folder, and Text turns the result
 * into one comparable string.
 */
#include <gtest/gtest.h>

#include "shared/BrowserForm.h"
#include "shared/ZipWriter.h"
#include "unit/TestSupport.h"

namespace {
using namespace Tarnwick::Shared;
using namespace Tarnwick::Test;

// The writer and the reader must use the same password, or FZip could not read the entries back.
constexpr const char* Password = "pw";

// A payload with the content folder "www" and a folder beside the executable.
class AppResourceTest : public ::testing::Test {
protected:
    // The archive is finished before FZip opens the stream, so the reader sees the complete
    // archive.
    void SetUp() override
    {
        TMemoryZipSink sink(FStream);
        TZipWriter writer(sink, Password, 0, 0x21);
        // The names cover a space, mixed case and a literal "%2F", so the cases below can tell
        // which escapes are decoded.
        for (const auto& [name, text] :
             std::vector<std::pair<std::string, std::string>>{{"www/index.html", "<h1>index</h1>"},
                                                              {"www/js/app.js", "app()"},
                                                              {"www/a b.js", "spaced()"},
                                                              {"www/img/My Logo.PNG", "png"},
                                                              {"www/a%2Fb.js", "escaped name"},
                                                              {"www/lib/app.JS", "upper()"}}) {
            const TBytes bytes = ToBytes(text);
            writer.AddFile(name, bytes.data(), bytes.size());
        }
        writer.Finish();
        FZip.SetPassword(Password);
        FZip.Open(FStream);
        // The folder is kept with a trailing slash, the same form as the "/nonexistent/" folder
        // passed in the last-resort test.
        FAppDir = FDir.Path().string() + "/";
        // This file exists only on disk and not in the archive, so finding it shows the second
        // lookup step.
        WriteFileBytes(FDir / "beside.txt", ToBytes("beside"));
    }

    // dirName defaults to "www", the folder every payload entry was written under.
    std::optional<TAppResource> Find(const std::string& uri, const std::string& dirName = "www")
    {
        return FindAppResource(uri, dirName, &FZip, FAppDir);
    }

    static std::string Text(const std::optional<TAppResource>& r)
    {
        return r ? std::string(r->Content->begin(), r->Content->end()) : "<none>";
    }

    TMemoryStream FStream;
    TZipReader FZip;
    TTempDir FDir;
    std::string FAppDir;
};

TEST_F(AppResourceTest, ServesPayloadEntriesThenFilesBesideTheExecutable)
{
    struct TCase {
        const char* Uri;
        const char* Content;
        const char* Mime;
    };
    const TCase cases[] = {
        {"file:///index.html", "<h1>index</h1>", "text/html"},
        {"file:///index.html?x=1", "<h1>index</h1>", "text/html"},
        {"FILE:///index.html", "<none>", ""}, // "file:///" is removed case-sensitively
        {"file:///js/app.js?v=3", "app()", "application/javascript"},
        {"file:///a%20b.js", "spaced()", "application/javascript"},
        {"file:///img/My%20Logo.PNG", "png", "image/x-png"},
        {"file:///a%2Fb.js", "escaped name", "application/javascript"}, // no other escape is decoded
        {"file:///lib/app.JS", "upper()", "application/javascript"},
        {"file:///INDEX.HTML", "<h1>index</h1>", "text/html"}, // entry names ignore ASCII case
        {"file:///beside.txt", "beside", "text/plain"},
        {"file:///missing.txt", "<none>", ""},
        {"https://example.com/index.html", "<none>", ""},
    };
    for (const auto& c : cases) {
        const auto found = Find(c.Uri);
        EXPECT_EQ(Text(found), c.Content) << c.Uri;
        if (found) {
            // The MIME type is checked only for hits, because a miss has no result to read it
            // from.
            EXPECT_EQ(found->MimeType, c.Mime) << c.Uri;
        }
    }
}

// An empty content folder or a null archive skips the payload, but the file beside the executable
// is still served.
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
    // The leading '/' is dropped so the URI has exactly three slashes before the path, like the
    // other URIs. The app folder "/nonexistent/" makes both earlier lookups miss.
    if (path.front() == '/')
        path.erase(0, 1);
    EXPECT_EQ(Text(FindAppResource("file:///" + path, "www", &FZip, "/nonexistent/")), "literal");
}

// Extensions match regardless of case ("LIB.Js"), a drive prefix with forward slashes still gives
// the extension, and a name without a dot falls back to application/octet-stream.
TEST(AppResourceMimeType, TreatsOnlyBackslashAndColonAsSeparators)
{
    EXPECT_EQ(AppResourceMimeType("css/site.css"), "text/css");
    EXPECT_EQ(AppResourceMimeType("x/LIB.Js"), "application/javascript");
    EXPECT_EQ(AppResourceMimeType("C:/data/report.pdf"), "application/pdf");
    EXPECT_EQ(AppResourceMimeType("noext"), "application/octet-stream");
}

TEST(DocumentScript, JoinsThePartsWithCarriageReturnsInOrder)
{
    const std::string dragOver = "window.addEventListener(\"dragover\", function(e){e.preventDefault();},false);";
    const std::string drop = "window.addEventListener(\"drop\", function(e){e.preventDefault();}, false);";
    // Each part is prefixed with "\r", in the order: "EXT", the dragover handler, the drop
    // handler, then the extra script.
    EXPECT_EQ(BuildDocumentScript(true, true, "EXT", "extra();"), "\rEXT\r" + dragOver + "\r" + drop + "\rextra();");
    // An extra script made only of whitespace adds no part at all.
    EXPECT_EQ(BuildDocumentScript(true, true, "EXT", "  \n\t "), "\rEXT\r" + dragOver + "\r" + drop);
    // With the first flag false, "EXT" is left out, and a non-blank extra script is kept
    // untrimmed, spaces included.
    EXPECT_EQ(BuildDocumentScript(false, true, "EXT", " keep(); "), "\r" + dragOver + "\r" + drop + "\r keep(); ");
    // With both flags false, the extra script is dropped and the click-reporting script is
    // included instead.
    const std::string notRuntime = BuildDocumentScript(false, false, "EXT", "extra();");
    EXPECT_EQ(notRuntime.find("extra();"), std::string::npos);
    EXPECT_NE(notRuntime.find("twk-webbrowser-clicked"), std::string::npos);
}

TEST(NewWindow, ParametersQuoteTheAppIdAndTheUrl)
{
    // Each argument is wrapped in double quotes, and the two are joined by one space.
    EXPECT_EQ(NewWindowParameters("org.example.app", "file:///help.html"), "\"org.example.app\" \"file:///help.html\"");
}

// App files open a new instance only for an app document and a user's
// action; web addresses go to the default browser for a user's action.
TEST(NewWindow, ActionByAddressAskerAndUserAction)
{
    using enum TNewWindowAction;
    struct TCase {
        const char* Uri;
        bool FromAppDocument;
        bool IsUserInitiated;
        TNewWindowAction Expected;
    };
    // Unlike the resource lookup, "FILE:" and "HTTPS:" match here regardless of case. Schemes
    // other than file and http(s) give LeaveToEngine whatever the flags are, and a non-user action
    // is always refused for file and web addresses.
    const TCase cases[] = {
        {"file:///help.html", true, true, NewInstance},   {"FILE:///help.html", true, true, NewInstance},
        {"file:///help.html", false, true, Refuse},       {"file:///help.html", true, false, Refuse},
        {"file:///tmp/x/evil.html", false, false, Refuse}, {"http://example.org/", false, true, DefaultBrowser},
        {"HTTPS://example.org/", true, true, DefaultBrowser}, {"https://example.org/", true, false, Refuse},
        {"mailto:a@example.org", true, true, LeaveToEngine}, {"about:blank", true, true, LeaveToEngine},
    };
    for (const TCase& c : cases) {
        // The URI goes to the constructor, and both flags are set afterwards.
        TNewWindowRequestedEventArgs args{c.Uri};
        args.FromAppDocument = c.FromAppDocument;
        args.IsUserInitiated = c.IsUserInitiated;
        EXPECT_EQ(NewWindowAction(args), c.Expected) << c.Uri << " app=" << c.FromAppDocument << " user=" << c.IsUserInitiated;
    }
}

} // namespace
