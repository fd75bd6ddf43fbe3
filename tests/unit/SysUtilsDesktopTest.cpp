// TSysUtils' desktop operations on Linux: real child processes, a real link,
// and the system's own answers for the host and user names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <pwd.h>
#include <unistd.h>

#include "shared/system/SysUtils.h"
#include "unit/TestSupport.h"

using namespace Tarnwick::Shared;
using namespace Tarnwick::Test;
namespace fs = std::filesystem;

namespace {

TEST(SysUtilsDesktop, NamesComeFromTheSystem)
{
    char host[257] = {};
    ASSERT_EQ(gethostname(host, 256), 0);
    EXPECT_EQ(TSysUtils::GetComputerNetName(), host);
    EXPECT_EQ(TSysUtils::GetUserFromWindows(), getpwuid(geteuid())->pw_name);
    EXPECT_EQ(TSysUtils::GetProgramFilesDirPath().back(), '/');
    EXPECT_EQ(TSysUtils::GetSystemAppsDirPath().back(), '/');
}

TEST(SysUtilsDesktop, ExecAndWaitGivesTheExitCode)
{
    struct TCase {
        std::string CommandLine;
        int ExitCode;
    };
    const TCase Cases[] = {
        {"true", 0},
        {"sh -c \"exit 7\"", 7},
        {"sh -c \"kill -TERM $$\"", 128 + 15},
        {"/no/such/program", -1},
        {"", -1},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(TSysUtils::ExecAndWait(Case.CommandLine), Case.ExitCode) << Case.CommandLine;
}

TEST(SysUtilsDesktop, ExecCmdStartsANewProcessGroupAndWaitsWhenAsked)
{
    TTempDir Dir;
    const fs::path Out = Dir / "group.txt";
    // The child writes whether it leads its own process group.
    const std::string Command =
        "sh -c \"[ $(ps -o pgid= -p $$) -eq $$ ] && echo leader > '" + Out.string() + "'\"";
    ASSERT_TRUE(TSysUtils::ExecCmd(Command, true));
    EXPECT_EQ(ReadFileBytes(Out), ToBytes("leader\n"));
    EXPECT_FALSE(TSysUtils::ExecCmd("/no/such/program", true));
}

// The elevation command (a stand-in that ends with the code it is given)
// ends with 126 when the user dismisses its dialog: a refused start, 0.
TEST(SysUtilsDesktop, ElevatedRunAnswersZeroWhenTheUserDeclines)
{
    TTempDir Dir;
    const fs::path Elevate = Dir / "elevate";
    WriteFileBytes(Elevate, ToBytes("#!/bin/sh\nexit \"$2\"\n"));
    fs::permissions(Elevate, fs::perms::owner_all);
    TEnvironmentGuard Guard({"TWK_TEST_ELEVATE_COMMAND"});
    TEnvironmentGuard::Set("TWK_TEST_ELEVATE_COMMAND", Elevate.string());
    const std::pair<const char*, int> Cases[] = {{"126", 0}, {"5", 5}, {"127", 127}, {"0", 0}};
    for (const auto& [Code, Answer] : Cases)
        EXPECT_EQ(TSysUtils::ShellExecAsAdminAndWait(nullptr, "/bin/true", Code), Answer) << Code;
}

TEST(SysUtilsDesktop, LinkTargetsAreRead)
{
    TTempDir Dir;
    WriteFileBytes(Dir / "file.txt", ToBytes("x"));
    fs::create_symlink(Dir / "file.txt", Dir / "link");
    EXPECT_EQ(TSysUtils::GetLnkFilePath((Dir / "link").string()), (Dir / "file.txt").string());
    EXPECT_EQ(TSysUtils::GetLnkFilePath((Dir / "file.txt").string()), "");
    EXPECT_FALSE(TSysUtils::EditWithMSPaint((Dir / "missing.png").string()));
}

} // namespace
