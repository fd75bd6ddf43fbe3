// The runtime's policy for its web view: the document script and what a
// request for a new window gets.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "runtime/AppView.h"
#include "shared/system/SysUtils.h"
#include "unit/TestSupport.h"

namespace {
using namespace Tarnwick::Runtime;
using namespace Tarnwick::Test;
using namespace Tarnwick::Shared;

std::vector<std::string> ScriptParts(const std::string& script)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = script.find('\r', start)) != std::string::npos; start = end + 1)
        parts.push_back(script.substr(start, end - start));
    parts.push_back(script.substr(start));
    return parts;
}

// Each part follows a carriage return: the page script, the two blockers of
// dropped files (whose effect the end-to-end tests check in a page), then the
// app's own script. No part reports clicks: the view has no such mode.
TEST(DocumentScript, JoinsThePartsWithCarriageReturnsInOrder)
{
    const auto blockers = [](const std::vector<std::string>& parts, std::size_t at) {
        return parts.size() > at + 1 && parts[at].find("\"dragover\"") != std::string::npos &&
               parts[at + 1].find("\"drop\"") != std::string::npos;
    };
    const auto full = ScriptParts(BuildDocumentScript("EXT", "extra();"));
    ASSERT_EQ(full.size(), 5u);
    EXPECT_EQ(full[0], "");
    EXPECT_EQ(full[1], "EXT");
    EXPECT_TRUE(blockers(full, 2));
    EXPECT_EQ(full[4], "extra();");

    const auto blankExtra = ScriptParts(BuildDocumentScript("EXT", "  \n\t "));
    EXPECT_EQ(blankExtra.size(), 4u) << "a blank app script is left out";

    const auto kept = ScriptParts(BuildDocumentScript("EXT", " keep(); "));
    ASSERT_EQ(kept.size(), 5u);
    EXPECT_TRUE(blockers(kept, 2));
    EXPECT_EQ(kept[4], " keep(); ") << "kept as written";

    for (const std::string& script : {BuildDocumentScript("EXT", "extra();"), BuildDocumentScript("", "")})
        EXPECT_EQ(script.find("twk-webbrowser-clicked"), std::string::npos);
}

TEST(NewWindow, ParametersQuoteTheAppIdAndTheUrl)
{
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
    const TCase cases[] = {
        {"file:///help.html", true, true, NewInstance},   {"FILE:///help.html", true, true, NewInstance},
        {"file:///help.html", false, true, Refuse},       {"file:///help.html", true, false, Refuse},
        {"file:///tmp/x/evil.html", false, false, Refuse}, {"http://example.org/", false, true, DefaultBrowser},
        {"HTTPS://example.org/", true, true, DefaultBrowser}, {"https://example.org/", true, false, Refuse},
        {"mailto:a@example.org", true, true, LeaveToEngine}, {"about:blank", true, true, LeaveToEngine},
    };
    for (const TCase& c : cases) {
        const Tarnwick::Platform::TNewWindowRequest request{c.Uri, c.FromAppDocument, c.IsUserInitiated};
        EXPECT_EQ(NewWindowAction(request), c.Expected) << c.Uri << " app=" << c.FromAppDocument << " user=" << c.IsUserInitiated;
    }
}

#ifndef _WIN32
// The new instance is a real process: a script that writes its arguments,
// one per line, to a file beside itself.
TEST(NewWindow, TheNewInstanceGetsTheAppIdAndTheUrlUnchanged)
{
    TTempDir dir;
    const auto program = dir / "new-instance";
    const auto written = dir / "new-instance.args";
    WriteFileBytes(program, ToBytes("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.args\"\n"));
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    for (const std::string url : {"file:///help.html", "file:///help.html?a=\\\\z", "file:///help.html?a=\\z&b=\\\\",
                                  "file:///a%20b.html?q=$HOME`x`&r='s'", "file:///p.html#x\\"}) {
        std::filesystem::remove(written);
        ASSERT_TRUE(TSysUtils::ShellExec(program.string(), NewWindowParameters("org.example.app", url))) << url;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!std::filesystem::exists(written) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(std::filesystem::exists(written)) << url << ": the new instance did not start";
        const TBytes args = Tarnwick::Test::ReadFileBytes(written);
        EXPECT_EQ(std::string(args.begin(), args.end()), "org.example.app\n" + url + "\n");
    }
}
#endif

} // namespace

namespace {

// The save dialog of a download proposes the name in the download folder:
// only its last part (a name cannot pick another folder), the decoded last
// segment of an app file's address, and a name of its own where none is left.
TEST(Download, DialogProposesTheLastNamePartInTheDownloadFolder)
{
    struct TCase {
        const char* Uri;
        const char* Suggested;
        bool AppFile;
        const char* Expected;
    };
    const TCase cases[] = {
        {"blob:twk:///1", "notes.txt", false, "/home/u/Downloads/notes.txt"},
        {"https://example.org/a", "../../.bashrc", false, "/home/u/Downloads/.bashrc"},
        {"https://example.org/a", "dir\\evil.exe", false, "/home/u/Downloads/evil.exe"},
        {"https://example.org/a", "", false, "/home/u/Downloads/download"},
        {"https://example.org/a", "..", false, "/home/u/Downloads/download"},
        {"file:///data/year%20report.csv?v=2#top", "", true, "/home/u/Downloads/year report.csv"},
        {"file:///data/%2E%2E", "", true, "/home/u/Downloads/download"},
        {"file:///data/a%2Fb.txt", "ignored.txt", true, "/home/u/Downloads/b.txt"},
    };
    for (const TCase& c : cases) {
        const Tarnwick::Platform::TDownloadRequest request{c.Uri, c.Suggested, c.AppFile};
        const Tarnwick::Platform::TFileDialogOptions options = DownloadDialogOptions(request, "/home/u/Downloads/");
        EXPECT_EQ(options.FileName, c.Expected) << c.Uri << " " << c.Suggested;
        EXPECT_TRUE(options.OverwritePrompt);
        EXPECT_EQ(options.Title, "Save file");
    }
}

} // namespace
