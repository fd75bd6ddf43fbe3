// The user's folders and folder deletion of TSysUtils: on Linux with the
// environment and the XDG settings file pointed at a temporary folder, on
// Windows (under Wine) as the shell reports them.
#include "shared/SysUtils.h"

#include "unit/TestSupport.h"

#include <gtest/gtest.h>

using namespace Tarnwick::Shared;
using namespace Tarnwick::Test;
namespace fs = std::filesystem;

namespace {

#ifndef _WIN32
class SysUtilsFolders : public ::testing::Test {
protected:
    TTempDir Dir;
    TEnvironmentGuard Env{{"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"}};

    std::string Home() const { return (Dir / "home").string(); }

    void SetUp() override
    {
        TEnvironmentGuard::Set("HOME", Home());
        TEnvironmentGuard::Set("XDG_CONFIG_HOME", std::nullopt);
        TEnvironmentGuard::Set("XDG_DATA_HOME", std::nullopt);
        TEnvironmentGuard::Set("TMPDIR", std::nullopt);
    }

    void WriteUserDirs(const fs::path& configDir, const std::string& text)
    {
        fs::create_directories(configDir);
        WriteFileBytes(configDir / "user-dirs.dirs", ToBytes(text));
    }
};

TEST_F(SysUtilsFolders, BaseFoldersFollowTheXdgVariablesWithOneTrailingSlash)
{
    EXPECT_EQ(TSysUtils::GetUserAppDataDirPath(), Home() + "/.config/");
    EXPECT_EQ(TSysUtils::GetLocalAppDataDirPath(), Home() + "/.local/share/");
    EXPECT_EQ(TSysUtils::GetTempDirPath(), "/tmp/");

    TEnvironmentGuard::Set("XDG_CONFIG_HOME", "/cfg//");
    TEnvironmentGuard::Set("XDG_DATA_HOME", "/data");
    TEnvironmentGuard::Set("TMPDIR", "/scratch/");
    EXPECT_EQ(TSysUtils::GetUserAppDataDirPath(), "/cfg/");
    EXPECT_EQ(TSysUtils::GetLocalAppDataDirPath(), "/data/");
    EXPECT_EQ(TSysUtils::GetTempDirPath(), "/scratch/");

    // Relative values are not valid XDG settings.
    TEnvironmentGuard::Set("XDG_CONFIG_HOME", "relative");
    TEnvironmentGuard::Set("TMPDIR", "relative");
    EXPECT_EQ(TSysUtils::GetUserAppDataDirPath(), Home() + "/.config/");
    EXPECT_EQ(TSysUtils::GetTempDirPath(), "/tmp/");
}

TEST_F(SysUtilsFolders, UserFoldersComeFromTheUserDirsFile)
{
    // Without a settings file: the home folder for documents, ~/Desktop.
    EXPECT_EQ(TSysUtils::GetUserDocumentsDirPath(), Home() + "/");
    EXPECT_EQ(TSysUtils::GetUserDesktopDirPath(), Home() + "/Desktop/");

    const fs::path config = Dir / "config";
    TEnvironmentGuard::Set("XDG_CONFIG_HOME", config.string());
    WriteUserDirs(config, "# written by xdg-user-dirs-update\n"
                          "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                          "XDG_DOCUMENTS_DIR=\"/data/My \\\"Docs\\\"/\"\n"
                          "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    EXPECT_EQ(TSysUtils::GetUserDesktopDirPath(), Home() + "/Schreibtisch/");
    EXPECT_EQ(TSysUtils::GetUserDocumentsDirPath(), "/data/My \"Docs\"/");

    // Malformed values are ignored.
    WriteUserDirs(config, "XDG_DESKTOP_DIR=\"relative/desk\"\nXDG_DOCUMENTS_DIR=\"$HOMEX/d\"\n");
    EXPECT_EQ(TSysUtils::GetUserDesktopDirPath(), Home() + "/Desktop/");
    EXPECT_EQ(TSysUtils::GetUserDocumentsDirPath(), Home() + "/");

    WriteUserDirs(config, "XDG_DESKTOP_DIR=\"$HOME\"\n");
    EXPECT_EQ(TSysUtils::GetUserDesktopDirPath(), Home() + "/");
}

#else
TEST(SysUtilsFolders, ShellFoldersEndWithOneBackslash)
{
    for (const std::string& path : {TSysUtils::GetUserAppDataDirPath(), TSysUtils::GetLocalAppDataDirPath(),
                                    TSysUtils::GetUserDocumentsDirPath(), TSysUtils::GetUserDesktopDirPath(),
                                    TSysUtils::GetTempDirPath()}) {
        ASSERT_GE(path.size(), 4u) << path; // a drive and more
        EXPECT_EQ(path[1], ':') << path;
        EXPECT_EQ(path.back(), '\\') << path;
        EXPECT_NE(path[path.size() - 2], '\\') << path;
    }
}
#endif

TEST(SysUtilsDeleteDirectory, RemovesATreeButNothingThatIsNoFolder)
{
    TTempDir dir;
    const fs::path tree = dir / "tree";
    fs::create_directories(tree / "a" / "b");
    WriteFileBytes(tree / "a" / "b" / "f.txt", ToBytes("x"));
    WriteFileBytes(dir / "outside.txt", ToBytes("kept"));
#ifndef _WIN32
    fs::create_symlink(dir / "outside.txt", tree / "a" / "link");
    fs::create_directory_symlink(dir.Path(), tree / "up");
#endif

    EXPECT_TRUE(TSysUtils::DeleteDirectory(tree.string()));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_TRUE(fs::exists(dir / "outside.txt")); // links were removed, not followed

    EXPECT_FALSE(TSysUtils::DeleteDirectory((dir / "missing").string()));
    EXPECT_FALSE(TSysUtils::DeleteDirectory((dir / "outside.txt").string()));
    EXPECT_TRUE(fs::exists(dir / "outside.txt"));
#ifndef _WIN32
    fs::create_directory(dir / "target");
    fs::create_directory_symlink(dir / "target", dir / "folder-link");
    EXPECT_FALSE(TSysUtils::DeleteDirectory((dir / "folder-link").string()));
    EXPECT_TRUE(fs::is_directory(dir / "target"));
#endif
}

} // namespace
