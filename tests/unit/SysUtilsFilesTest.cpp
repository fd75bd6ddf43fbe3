// TSysUtils' file and folder operations on real files in a temporary folder
// (also under Wine, where paths take the Windows rules).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/system/PageFiles.h"
#include "shared/system/SysUtils.h"
#include "unit/TestSupport.h"
#ifdef _WIN32
#include "unit/Win32TestSupport.h"
#endif

using namespace Tarnwick::Shared;
using namespace Tarnwick::Test;
namespace fs = std::filesystem;

namespace {

// Folds "." and ".." and repeated separators lexically, switches to the platform's preferred
// separator and converts to UTF-8. The tests compare TSysUtils results against this spelling.
std::string U(const fs::path& Path)
{
    return Utf8FromPath(Path.lexically_normal().make_preferred());
}

// A value stays in bytes up to and including each power of 1024 and changes unit only above it, so
// 1024 is "1024 bytes" but 1025 is "1 KB". At most two decimals show, without trailing zeros: 1100
// / 1024 = 1.074 gives "1.07 KB".
TEST(SysUtilsFiles, FormatByteSizeSwitchesUnitsAboveEachPower)
{
    struct TCase {
        std::int64_t Bytes;
        const char* Text;
    };
    const TCase Cases[] = {
        {0, "0 bytes"},         {1024, "1024 bytes"},        {1025, "1 KB"},
        {1536, "1.5 KB"},       {1100, "1.07 KB"},           {1048576, "1024 KB"},
        {1048577, "1 MB"},      {1073741824, "1024 MB"},     {1073741825, "1 GB"},
        {5368709120LL, "5 GB"}, {3LL * 1073741824 / 4 * 3, "2.25 GB"},
    };
    // The last case is 3 * 2^30 / 4 * 3 = 2415919104 bytes, exactly 2.25 GB; streaming Bytes names
    // the failing case.
    for (const TCase& Case : Cases)
        EXPECT_EQ(TSysUtils::FormatByteSize(Case.Bytes), Case.Text) << Case.Bytes;
}

#ifdef _WIN32
// The user's own separator, not the C runtime's "." (nothing sets its locale).
TEST(SysUtilsFiles, FormatByteSizeWritesTheUsersDecimalSeparator)
{
    const Tarnwick::Test::TUserDecimalSeparator Comma(L",");
    // Every expectation below needs the comma to be in effect, so the test stops when it could not
    // be set.
    ASSERT_TRUE(Comma.Set);
    EXPECT_EQ(TSysUtils::FormatByteSize(1536), "1,5 KB");
    EXPECT_EQ(TSysUtils::FormatByteSize(3LL * 1073741824 / 4 * 3), "2,25 GB");
    EXPECT_EQ(TSysUtils::FormatByteSize(1048577), "1 MB");
}
#endif

// A relative name is resolved against the base with "." and ".." folded, while an absolute one
// ignores the base, as "/elsewhere" shows. The parent path ends in exactly one delimiter whether
// or not the input did.
TEST(SysUtilsFiles, PathsAreExpandedAndTheirParentsFound)
{
    TTempDir Dir;
    const std::string Base = U(Dir.Path());
    EXPECT_EQ(TSysUtils::ExpandFileNameRelBaseDir("a/./b/../c.txt", Base), U(Dir / "a" / "c.txt"));
    EXPECT_EQ(TSysUtils::ExpandFileNameRelBaseDir(U(Dir / "x" / ".." / "y"), "/elsewhere"), U(Dir / "y"));
    EXPECT_EQ(TSysUtils::GetParentDirPath(U(Dir / "a" / "b")), WithOneTrailingDelimiter(U(Dir / "a")));
    EXPECT_EQ(TSysUtils::GetParentDirPath(U(Dir / "a" / "b") + PagePathDelimiter),
              WithOneTrailingDelimiter(U(Dir / "a")));
}

// root holds b.txt (5 bytes), a.log (3), noext (1), sub2.d and sub1; sub1 holds inner.txt (7) and
// deep.
TEST(SysUtilsFiles, ListingCountingAndSizes)
{
    TTempDir Dir;
    fs::create_directories(Dir / "root" / "sub1" / "deep");
    fs::create_directories(Dir / "root" / "sub2.d");
    WriteFileBytes(Dir / "root" / "b.txt", ToBytes("12345"));
    WriteFileBytes(Dir / "root" / "a.log", ToBytes("123"));
    WriteFileBytes(Dir / "root" / "noext", ToBytes("1"));
    WriteFileBytes(Dir / "root" / "sub1" / "inner.txt", ToBytes("1234567"));
    const std::string Root = U(Dir / "root");

    // Starting from a non-empty list shows that the list is replaced, not appended to.
    std::vector<std::string> Listed{"stale"};
    // Folders come first, then files, each group in name order. Nothing from inside sub1 appears,
    // and "*.*" also takes noext, which has no dot.
    TSysUtils::GetDirectoryFiles(Root, true, Listed, "*.*");
    EXPECT_EQ(Listed, (std::vector<std::string>{U(Dir / "root" / "sub1"), U(Dir / "root" / "sub2.d"),
                                                U(Dir / "root" / "a.log"), U(Dir / "root" / "b.txt"),
                                                U(Dir / "root" / "noext")}));
    // The mask ignores case, and sub1/inner.txt stays out because only root itself is listed.
    TSysUtils::GetDirectoryFiles(Root, false, Listed, "*.TXT");
    EXPECT_EQ(Listed, (std::vector<std::string>{U(Dir / "root" / "b.txt")}));
    TSysUtils::GetDirectoryFiles(U(Dir / "missing"), true, Listed, "*");
    EXPECT_TRUE(Listed.empty());

    // Only direct subfolders count: sub1 and sub2.d, but not sub1/deep.
    EXPECT_EQ(TSysUtils::GetSubdirectoriesCount(Root), 2);
    EXPECT_EQ(TSysUtils::GetSubdirectoriesCount(U(Dir / "missing")), 0);

    EXPECT_EQ(TSysUtils::GetSizeOfFile(U(Dir / "root" / "b.txt")), 5);
    // A mask measures the file it matches, here a.log with 3 bytes; no match gives -1 and a folder
    // gives 0.
    EXPECT_EQ(TSysUtils::GetSizeOfFile(U(Dir / "root" / "*.log")), 3);
    EXPECT_EQ(TSysUtils::GetSizeOfFile(U(Dir / "root" / "*.none")), -1);
    EXPECT_EQ(TSysUtils::GetSizeOfFile(U(Dir / "root" / "sub1")), 0);
    // Only what lies directly inside counts; folders add nothing.
    EXPECT_EQ(TSysUtils::GetSizeOfDir(Root, true), 9);
    // Either flag gives 5 + 3 + 1 = 9, without the 7 bytes of sub1/inner.txt.
    EXPECT_EQ(TSysUtils::GetSizeOfDir(Root, false), 9);
    EXPECT_EQ(TSysUtils::GetSizeOfDir(U(Dir / "missing"), true), 0);
}

TEST(SysUtilsFiles, CopiesFilesAndTreesAndComparesTimes)
{
    TTempDir Dir;
    fs::create_directories(Dir / "from" / "a");
    WriteFileBytes(Dir / "from" / "a" / "one.txt", ToBytes("one"));
    WriteFileBytes(Dir / "target.txt", ToBytes("old"));

    // The existing target is overwritten and takes the source's bytes.
    EXPECT_TRUE(TSysUtils::CopySingleFile(U(Dir / "from" / "a" / "one.txt"), U(Dir / "target.txt")));
    EXPECT_EQ(ReadFileBytes(Dir / "target.txt"), ToBytes("one"));
    EXPECT_FALSE(TSysUtils::CopySingleFile(U(Dir / "from"), U(Dir / "x")));
    EXPECT_FALSE(TSysUtils::CopySingleFile(U(Dir / "none"), U(Dir / "x")));

    // The missing parent "to" is created, and the subfolder a is copied along with its file.
    EXPECT_TRUE(TSysUtils::CopyDirectory(U(Dir / "from"), U(Dir / "to" / "nested")));
    EXPECT_EQ(ReadFileBytes(Dir / "to" / "nested" / "a" / "one.txt"), ToBytes("one"));
    EXPECT_FALSE(TSysUtils::CopyDirectory(U(Dir / "none"), U(Dir / "to2")));

    // Both files get the same time, five hours back, so their times match exactly whatever they
    // were before.
    const auto Moment = fs::file_time_type::clock::now() - std::chrono::hours(5);
    fs::last_write_time(Dir / "target.txt", Moment);
    fs::last_write_time(Dir / "from" / "a" / "one.txt", Moment);
    EXPECT_TRUE(TSysUtils::FilesHaveSameDateTime(U(Dir / "target.txt"), U(Dir / "from" / "a" / "one.txt")));
    // Times two seconds apart already count as different.
    fs::last_write_time(Dir / "target.txt", Moment + std::chrono::seconds(2));
    EXPECT_FALSE(TSysUtils::FilesHaveSameDateTime(U(Dir / "target.txt"), U(Dir / "from" / "a" / "one.txt")));
    EXPECT_FALSE(TSysUtils::FilesHaveSameDateTime(U(Dir / "none"), U(Dir / "none")));
}

TEST(SysUtilsFiles, ByteOrderMarkIsRemovedOnlyWhereItStands)
{
    TTempDir Dir;
    struct TCase {
        std::string Before, After;
    };
    // Only EF BB BF at the very start is removed. A file holding nothing else becomes empty, the
    // same bytes later in the file stay, and an incomplete two-byte start is kept.
    const TCase Cases[] = {
        {"\xEF\xBB\xBFtext", "text"},
        {"\xEF\xBB\xBF", ""},
        {"text\xEF\xBB\xBF", "text\xEF\xBB\xBF"},
        {"\xEF\xBB", "\xEF\xBB"},
    };
    for (const TCase& Case : Cases) {
        WriteFileBytes(Dir / "f.txt", ToBytes(Case.Before));
        TSysUtils::RemoveUTFBoomFromFile(U(Dir / "f.txt"));
        EXPECT_EQ(ReadFileBytes(Dir / "f.txt"), ToBytes(Case.After)) << Case.Before;
    }
}

TEST(SysUtilsFiles, ValidFilePathsHaveNamesTheSystemTakes)
{
    TTempDir Dir;
    EXPECT_TRUE(TSysUtils::IsValidFilePath(U(Dir / "a" / "b.txt")));
    // A 255-character name passes. A 256-character folder component fails the whole path, even
    // though it is not the last component.
    EXPECT_TRUE(TSysUtils::IsValidFilePath(U(Dir / std::string(255, 'n'))));
    EXPECT_FALSE(TSysUtils::IsValidFilePath(U(Dir / std::string(256, 'n') / "x")));
    EXPECT_FALSE(TSysUtils::IsValidFilePath(""));
    // The length argument keeps the NUL inside the string, so the zero byte reaches the check.
    EXPECT_FALSE(TSysUtils::IsValidFilePath(std::string("a\0b", 3)));
#ifdef _WIN32
    EXPECT_FALSE(TSysUtils::IsValidFilePath(U(Dir / "a|b")));
#endif
}

} // namespace
