// The whole-file write: the bytes are under the name whole, or what was
// there stays, and no temporary file is left either way. Real files in a
// temporary folder; on Windows under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "shared/system/FileIo.h"
#include "unit/TestSupport.h"

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using namespace Tarnwick::Shared;
using namespace Tarnwick::Test;
namespace fs = std::filesystem;

std::vector<std::string> NamesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteFileWhole, WritesOrKeepsAsAskedAndLeavesNoTemporaryFile)
{
    struct TCase {
        const char* Name;
        std::optional<std::string> Before;
        std::string Bytes;
        TExistingFile Existing;
        std::string After;
    };
    const std::string large(3u << 20, 'x');
    const TCase cases[] = {
        {"new file, replace", std::nullopt, "new bytes", TExistingFile::Replace, "new bytes"},
        {"new file, keep", std::nullopt, "new bytes", TExistingFile::Keep, "new bytes"},
        {"empty new file", std::nullopt, "", TExistingFile::Replace, ""},
        {"large new file", std::nullopt, large, TExistingFile::Keep, large},
        {"file there, replace", "old", "new bytes", TExistingFile::Replace, "new bytes"},
        {"file there, keep", "old", "new bytes", TExistingFile::Keep, "old"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        const fs::path target = dir / "target.bin";
        if (c.Before)
            WriteFileBytes(target, ToBytes(*c.Before));
        const TBytes bytes = ToBytes(c.Bytes);
        std::string error;
        ASSERT_TRUE(WriteFileWhole(target, bytes, c.Existing, error)) << error;
        EXPECT_EQ(Tarnwick::Test::ReadFileBytes(target), ToBytes(c.After));
        EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"target.bin"});
    }
}

// A write that cannot begin (no folder) or cannot end (the name is taken by
// a folder) says what failed where and leaves the folder as it was.
TEST(WriteFileWhole, AFailureSaysWhatAndWhereAndLeavesTheFolderAsItWas)
{
    TTempDir dir;
    fs::create_directory(dir / "taken");
    WriteFileBytes(dir / "taken" / "inside", ToBytes("kept"));
    struct TCase {
        fs::path Target;
        std::string What;
    };
    const TCase cases[] = {
        {dir / "missing" / "target.bin", "cannot create"},
        {dir / "taken", "cannot rename the file to"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Target.string());
        std::string error;
        EXPECT_FALSE(WriteFileWhole(c.Target, ToBytes("new bytes"), TExistingFile::Replace, error));
        EXPECT_EQ(error.rfind(c.What, 0), 0u) << error;
        EXPECT_NE(error.find(": "), std::string::npos) << "no system reason in: " << error;
        EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"taken"}));
        EXPECT_EQ(Tarnwick::Test::ReadFileBytes(dir / "taken" / "inside"), ToBytes("kept"));
    }
}

// Content handed out in pieces is written in order; content that fails
// while it is read ends the write with its message, and what was there
// stays with no temporary file beside it.
TEST(WriteFileWhole, ContentInPiecesIsWrittenInOrderOrNotAtAll)
{
    const std::vector<std::string> pieces = {"first ", std::string(2u << 20, 'm'), "last"};
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing content" : "content");
        TTempDir dir;
        const fs::path target = dir / "target.bin";
        WriteFileBytes(target, ToBytes("old"));
        std::size_t next = 0;
        TBytes piece;
        const TFileContent content = [&]() -> std::span<const std::uint8_t> {
            if (fails && next == 2)
                throw std::runtime_error("the source broke off");
            piece = next < pieces.size() ? ToBytes(pieces[next++]) : TBytes();
            return piece;
        };
        std::string error;
        EXPECT_EQ(WriteFileWhole(target, content, TExistingFile::Replace, error), !fails) << error;
        EXPECT_EQ(Tarnwick::Test::ReadFileBytes(target), ToBytes(fails ? "old" : pieces[0] + pieces[1] + pieces[2]));
        EXPECT_EQ(error, fails ? "the source broke off" : "");
        EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"target.bin"});
    }
}

#ifndef _WIN32
// A write that fails at its end (here: the file-size limit, in a child
// process) leaves the old file whole and no temporary file.
TEST(WriteFileWhole, AFailedWriteLeavesTheOldFile)
{
    TTempDir dir;
    const fs::path target = dir / "target.bin";
    WriteFileBytes(target, ToBytes("old"));
    const TBytes bytes = PatternBytes(64u << 10, 7);

    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        const bool failed =
            !WriteFileWhole(target, bytes, TExistingFile::Replace, error) && error.rfind("cannot write", 0) == 0;
        _exit(failed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failed write was not reported";
    EXPECT_EQ(Tarnwick::Test::ReadFileBytes(target), ToBytes("old"));
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"target.bin"});
}

// The file that is replaced passes its permissions on (an executable stays
// one); a new file is the user's alone.
TEST(WriteFileWhole, ReplacingKeepsThePermissions)
{
    TTempDir dir;
    const fs::path target = dir / "program";
    WriteFileBytes(target, ToBytes("old"));
    ASSERT_EQ(chmod(target.c_str(), 0751), 0);
    std::string error;
    ASSERT_TRUE(WriteFileWhole(target, ToBytes("new"), TExistingFile::Replace, error)) << error;
    ASSERT_EQ(Tarnwick::Test::ReadFileBytes(target), ToBytes("new"));
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0751u);

    const fs::path fresh = dir / "fresh";
    ASSERT_TRUE(WriteFileWhole(fresh, ToBytes("new"), TExistingFile::Replace, error)) << error;
    ASSERT_EQ(stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);
}
#endif

} // namespace
