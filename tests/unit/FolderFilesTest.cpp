// The project folder as the app's files, and what a change to it asks of the
// running app.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "shared/payload/AppFiles.h"
#include "shared/payload/FolderFiles.h"
#include "shared/payload/ProjectRun.h"
#include "shared/system/PageFiles.h"

namespace {

using namespace Tarnwick::Shared;
using namespace Tarnwick::Test;
namespace fs = std::filesystem;

std::string Text(const IAppFiles& files, std::string_view name)
{
    auto source = files.OpenFile(name);
    if (!source)
        return "<none>";
    const auto bytes = ReadAllBytes(*source);
    return std::string(bytes.begin(), bytes.end());
}

// The project holds twk.ini, www/index.html and www/Img/Logo.png. secret.txt lies in Temp/outside
// and in Temp itself, as targets for names that leave the project.
class FolderFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(Temp / "project" / "www" / "Img");
        fs::create_directories(Temp / "outside");
        WriteFileBytes(Temp / "project" / "twk.ini", ToBytes("[App]\nID=x\n"));
        WriteFileBytes(Temp / "project" / "www" / "index.html", ToBytes("index"));
        WriteFileBytes(Temp / "project" / "www" / "Img" / "Logo.png", ToBytes("logo"));
        WriteFileBytes(Temp / "outside" / "secret.txt", ToBytes("secret"));
        WriteFileBytes(Temp / "secret.txt", ToBytes("secret"));
    }

    // SetUp runs after construction, so the temporary folder already exists when the files are
    // written.
    TTempDir Temp;
};

TEST_F(FolderFilesTest, NamesLeadToTheFilesOfTheFolderAsPayloadEntriesWould)
{
    const TFolderFiles files(Temp / "project");
    // Only plain relative names with single forward slashes lead to a file. ".", "..", a doubled
    // slash, a leading slash and a backslash all give nothing, even when they would point at an
    // existing file.
    const struct {
        std::string_view Name;
        std::string_view Expected;
    } cases[] = {
        {"twk.ini", "[App]\nID=x\n"},
        {"www/index.html", "index"},
        {"www/Img/Logo.png", "logo"},
        {"WWW/img/logo.PNG", "logo"},       // ASCII letters without regard to case, as the payload
        {"www/../../secret.txt", "<none>"}, // nor a name climbing out
        {"www/./index.html", "<none>"},
        {"www//index.html", "<none>"},
        {"/www/index.html", "<none>"},
        {"www\\index.html", "<none>"},
        {"www", "<none>"}, // a folder is no file
        {"www/missing.html", "<none>"},
        {"", "<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(files, c.Name), c.Expected) << c.Name;
}

#ifndef _WIN32
// Projects run unpacked on Linux; making links on Windows needs a right that
// ordinary accounts (and Wine) lack.
TEST_F(FolderFilesTest, LinksAreFollowedOnlyWhereTheyStayInsideTheProject)
{
    // The link "out" leads outside the project, while "pictures" leads back into www/Img.
    fs::create_directory_symlink(Temp / "outside", Temp / "project" / "www" / "out");
    fs::create_directory_symlink(Temp / "project" / "www" / "Img", Temp / "project" / "www" / "pictures");
    // A sibling whose name starts with the project's: outside all the same.
    fs::create_directories(Temp / "project-other");
    WriteFileBytes(Temp / "project-other" / "secret.txt", ToBytes("sibling secret"));
    // A check that compared path text prefixes would let "project-other" through as if it were
    // inside "project".
    fs::create_directory_symlink(Temp / "project-other", Temp / "project" / "www" / "sibling");
    const TFolderFiles files(Temp / "project");
    EXPECT_EQ(Text(files, "www/pictures/Logo.png"), "logo");
    EXPECT_EQ(Text(files, "www/out/secret.txt"), "<none>");
    EXPECT_EQ(Text(files, "www/sibling/secret.txt"), "<none>");
}
#endif

TEST_F(FolderFilesTest, TheBrowserViewAndTheExtractCallServeFromTheFolder)
{
    const TFolderFiles files(Temp / "project");
    // The lookup finds www/Img/Logo.png for "/Img/Logo.png" even with "?v=2" attached, so the
    // query takes no part in the name.
    const auto resource = FindAppResource("file:///Img/Logo.png?v=2", "www", &files, "/nonexistent/");
    ASSERT_TRUE(resource.has_value());
    const auto bytes = ReadAllBytes(*resource->Content);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "logo");

    const fs::path target = Temp / "copy.png";
    EXPECT_EQ(ExtractPayloadFile(files, "www/Img/Logo.png", target.string()), TExtractResult::Extracted);
    EXPECT_EQ(Tarnwick::Test::ReadFileBytes(target), ToBytes("logo"));
    // A missing entry answers EntryNotFound and does not create the target file.
    EXPECT_EQ(ExtractPayloadFile(files, "www/none.png", (Temp / "never").string()), TExtractResult::EntryNotFound);
    EXPECT_FALSE(fs::exists(Temp / "never"));
}

TEST_F(FolderFilesTest, ExtractToStreamLeavesTheStreamAsItWasForAMissingFile)
{
    const TFolderFiles files(Temp / "project");
    TMemoryStream stream;
    // Asking for a name the folder lacks leaves the stream empty. The next extraction then holds
    // exactly the file's bytes.
    files.ExtractToStream("twk-webviewjs", stream);
    EXPECT_EQ(stream.Size(), 0u);
    files.ExtractToStream("www/index.html", stream);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Data()), stream.Size()), "index");
}

TEST_F(FolderFilesTest, AFolderThatIsNotThereIsRefusedByName)
{
    // Construction of a missing folder must throw EReadError, and the message must name the
    // folder.
    try {
        TFolderFiles files(Temp / "nothing");
        FAIL() << "no error";
    } catch (const EReadError& error) {
        EXPECT_NE(std::string(error.what()).find("nothing"), std::string::npos) << error.what();
    }
}

TEST(ProjectChangeTest, StartupFilesRestartContentReloadsOtherFilesAreNotTheApps)
{
    const struct {
        std::vector<std::string> Paths;
        std::string_view DirName;
        TProjectChange Expected;
    } cases[] = {
        {{"www/index.html"}, "www", TProjectChange::Reload},
        {{"www/js/deep/app.js"}, "www", TProjectChange::Reload},
        {{"WWW/index.html"}, "www", TProjectChange::Reload},
        {{"www"}, "www", TProjectChange::Reload}, // the content folder itself made again
        {{"app/web/index.html"}, "app/web", TProjectChange::Reload},
        {{"twk.ini"}, "www", TProjectChange::Restart},
        {{"TWK.INI"}, "www", TProjectChange::Restart},
        {{"twk-webviewjs"}, "www", TProjectChange::Restart},
        {{"www/index.html", "twk.ini"}, "www", TProjectChange::Restart},
        {{"notes.txt"}, "www", TProjectChange::None},
        {{"www2/index.html"}, "www", TProjectChange::None},
        {{"wwwindex.html"}, "www", TProjectChange::None},
        {{"www/twk.ini"}, "www", TProjectChange::Reload},
        {{}, "www", TProjectChange::None},
    };
    // Only the first path labels a failure; an empty list prints "(none)".
    for (const auto& c : cases)
        EXPECT_EQ(ProjectChangeOf(c.Paths, c.DirName), c.Expected)
            << (c.Paths.empty() ? std::string("(none)") : c.Paths.front());
}

} // namespace
