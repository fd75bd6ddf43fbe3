// The file and folder work behind the page's file, folder and base64 calls,
// on real files in a temporary folder.
#include "shared/payload/MemoryStream.h"
#include "shared/payload/ZipReader.h"
#include "shared/payload/ZipWriter.h"
#include "shared/system/PageFiles.h"
#include "shared/text/Base64.h"

#include "unit/TestSupport.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <fstream>

using namespace Tarnwick::Shared;
using namespace Tarnwick::Test;
namespace fs = std::filesystem;

namespace {

// Converts a path to the UTF-8 text that the page functions take.
std::string U8(const fs::path& path)
{
    return Utf8FromPath(path);
}

void Touch(const fs::path& path, std::string_view text = "x")
{
    // Parents are created first, so a nested name such as "sub/deeper/e.txt" is written in one
    // call.
    fs::create_directories(path.parent_path());
    WriteFileBytes(path, ToBytes(text));
}

std::string FileText(const fs::path& path)
{
    // The raw bytes are read, so line ends and byte-order marks stay as written.
    const TBytes bytes = Tarnwick::Test::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// --- paths -------------------------------------------------------------------

struct TResolveCase {
    const char* Path;
    const char* Expected;
};

TEST(PageFiles, ResolvesLinuxPagePaths)
{
    // A relative path is appended to the folder as it is, without folding "..". Only a leading "/"
    // makes a path absolute, so a drive-letter path is relative here.
    const TResolveCase cases[] = {
        {"data/x.txt", "/opt/app/data/x.txt"},
        {"/home/u/x.txt", "/home/u/x.txt"},
        {"/", "/"},
        {"x", "/opt/app/x"},
        {"../up.txt", "/opt/app/../up.txt"},
        {"a\\b.txt", "/opt/app/a\\b.txt"}, // a backslash is a name character here
        {"C:/temp/x.txt", "/opt/app/C:/temp/x.txt"},
    };
    // Every case uses the same folder, whose trailing "/" keeps the join from doubling it.
    for (const TResolveCase& c : cases)
        EXPECT_EQ(ResolvePosixPagePath("/opt/app/", c.Path), c.Expected) << c.Path;
}

TEST(PageFiles, ResolvesWindowsPagePaths)
{
    // A drive letter or a leading double backslash keeps the path as given. Other paths are
    // appended with "/" turned into "\\", and a leading "/" or "\\" is appended too, leaving a
    // doubled backslash.
    const TResolveCase cases[] = {
        {"C:/temp/x.txt", "C:/temp/x.txt"},     // drive letter: unchanged, slashes kept
        {"\\\\server\\share\\x", "\\\\server\\share\\x"},
        {"data/x.txt", "C:\\app\\data\\x.txt"},
        {"/data/x.txt", "C:\\app\\\\data\\x.txt"}, // not rooted by the rule
        {"\\x.txt", "C:\\app\\\\x.txt"},
    };
    for (const TResolveCase& c : cases)
        EXPECT_EQ(ResolveWindowsPagePath("C:\\app\\", c.Path), c.Expected) << c.Path;
}

TEST(PageFiles, FolderPathsEndWithExactlyOneDelimiter)
{
    // d is the platform's page delimiter, so the expectations hold on both platforms.
    const std::string d(1, PagePathDelimiter);
    // A run of trailing delimiters becomes one, and an empty path becomes the delimiter alone.
    EXPECT_EQ(WithOneTrailingDelimiter("a"), "a" + d);
    EXPECT_EQ(WithOneTrailingDelimiter("a" + d), "a" + d);
    EXPECT_EQ(WithOneTrailingDelimiter("a" + d + d + d), "a" + d);
    EXPECT_EQ(WithOneTrailingDelimiter(d + d), d);
    EXPECT_EQ(WithOneTrailingDelimiter(""), d);
}

TEST(PageFiles, EntryItselfPathDropsTrailingDelimitersAndDotComponents)
{
    const std::string d(1, PagePathDelimiter);
#ifdef _WIN32
    const std::string root = "C:\\";
#else
    const std::string root = "/";
#endif
    // Trailing delimiters and "." components at the end are stripped, while a name ending in "."
    // and a trailing ".." stay. The root stays, and delimiters after it collapse to it. On Windows
    // "/" counts as a delimiter too.
    const struct {
        std::string Path, Expected;
    } cases[] = {
        {root + "D" + d + "link", root + "D" + d + "link"},
        {root + "D" + d + "link" + d, root + "D" + d + "link"},
        {root + "D" + d + "link" + d + d, root + "D" + d + "link"},
        {root + "D" + d + "link" + d + ".", root + "D" + d + "link"},
        {root + "D" + d + "link" + d + "." + d + "." + d, root + "D" + d + "link"},
        {root + "D" + d + "link.", root + "D" + d + "link."},
        {root + "D" + d + "link" + d + "..", root + "D" + d + "link" + d + ".."},
        {root + "D" + d + "..." + d, root + "D" + d + "..."},
        {root, root},
        {root + d + d, root},
        {root + ".", root + "."},
        {"link" + d, "link"},
        {".", "."},
        {"", ""},
#ifdef _WIN32
        {"C:\\D\\link/", "C:\\D\\link"},
        {"C:\\D/link/./", "C:\\D/link"},
#endif
    };
    for (const auto& c : cases)
        EXPECT_EQ(EntryItselfPath(c.Path), c.Expected) << c.Path;
}

// --- files and folders ---------------------------------------------------------

TEST(PageFiles, TellsFilesFromFoldersAndFollowsLinks)
{
    TTempDir dir;
    Touch(dir / "file.txt");
    fs::create_directory(dir / "folder");
    struct TCase {
        const char* Name;
        bool File;
        bool Folder;
    };
    // "missing" is neither a file nor a folder.
    std::vector<TCase> cases = {{"file.txt", true, false}, {"folder", false, true}, {"missing", false, false}};
#ifndef _WIN32
    // Links are followed: a link to a file counts as a file, a link to a folder as a folder, and a
    // dangling link as neither.
    fs::create_symlink(dir / "file.txt", dir / "link-to-file");
    fs::create_directory_symlink(dir / "folder", dir / "link-to-folder");
    fs::create_symlink(dir / "missing", dir / "dangling");
    cases.insert(cases.end(), {{"link-to-file", true, false}, {"link-to-folder", false, true}, {"dangling", false, false}});
#endif
    for (const TCase& c : cases) {
        EXPECT_EQ(PageFileExists(U8(dir / c.Name)), c.File) << c.Name;
        EXPECT_EQ(PageDirExists(U8(dir / c.Name)), c.Folder) << c.Name;
    }
}

TEST(PageFiles, DeletesFilesButNotFolders)
{
    TTempDir dir;
    Touch(dir / "file.txt");
    fs::create_directory(dir / "folder");
    // The first delete succeeds, a second fails because the file is gone, and a folder is refused
    // and kept.
    EXPECT_TRUE(DeletePageFile(U8(dir / "file.txt")));
    EXPECT_FALSE(fs::exists(dir / "file.txt"));
    EXPECT_FALSE(DeletePageFile(U8(dir / "file.txt")));
    EXPECT_FALSE(DeletePageFile(U8(dir / "folder")));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

#ifndef _WIN32
// Whatever ends the path, a delete never reaches through a link: without a
// suffix the link itself goes, with a trailing "/", "//" or "/." the path
// names the link's target (or nothing), and no file is deleted at all.
TEST(PageFiles, DeletingThroughALinkRemovesAtMostTheLinkItself)
{
    // Each suffix is tried with each kind of link in a fresh folder, so one pair's deletion cannot
    // affect the next.
    const std::string suffixes[] = {"", "/", "//", "/.", "/./"};
    const char* links[] = {"to-folder", "to-file", "dangling"};
    for (const std::string& suffix : suffixes) {
        for (const char* link : links) {
            TTempDir dir;
            Touch(dir / "target" / "kept.txt");
            Touch(dir / "file.txt");
            fs::create_directory_symlink(dir / "target", dir / "to-folder");
            fs::create_symlink(dir / "file.txt", dir / "to-file");
            fs::create_symlink(dir / "missing", dir / "dangling");
            // Only the bare path removes anything, and then it removes the link.
            const bool removesLink = suffix.empty();
            EXPECT_EQ(DeletePageFile(U8(dir / link) + suffix), removesLink) << link << suffix;
            // symlink_status looks at the link itself, not its target, so a dangling link counts
            // as present.
            EXPECT_EQ(fs::is_symlink(fs::symlink_status(dir / link)), !removesLink) << link << suffix;
            // The folder's file and the linked file remain in every case.
            EXPECT_TRUE(fs::exists(dir / "target" / "kept.txt")) << link << suffix;
            EXPECT_TRUE(fs::exists(dir / "file.txt")) << link << suffix;
        }
    }
}

// A path that names a folder is no file, also when a file is at the path
// without its suffix.
TEST(PageFiles, AFilePathWithATrailingDelimiterDeletesNothing)
{
    TTempDir dir;
    Touch(dir / "file.txt");
    for (const char* suffix : {"/", "//", "/."}) {
        // The delete fails and the file stays for each suffix.
        EXPECT_FALSE(DeletePageFile(U8(dir / "file.txt") + suffix)) << suffix;
        EXPECT_TRUE(fs::exists(dir / "file.txt")) << suffix;
    }
}
#endif

TEST(PageFiles, CreatesOneFolderWhoseParentExists)
{
    TTempDir dir;
    EXPECT_TRUE(CreatePageDir(U8(dir / "new")));
    EXPECT_TRUE(fs::is_directory(dir / "new"));
    EXPECT_TRUE(CreatePageDir(U8(dir / "new"))); // there already
    // Only one level is created: a missing parent fails and is not created either.
    EXPECT_FALSE(CreatePageDir(U8(dir / "missing" / "child")));
    EXPECT_FALSE(fs::exists(dir / "missing"));
    Touch(dir / "file");
    // A path already held by a file cannot become a folder.
    EXPECT_FALSE(CreatePageDir(U8(dir / "file")));
}

// --- text files ------------------------------------------------------------------

TEST(PageFiles, TextFilesAreUtf8WithByteOrderMarkAndCrLfLines)
{
    struct TCase {
        std::string Contents;
        std::string Lines; // after the byte-order mark
    };
    // Every output begins with the UTF-8 byte-order mark. CR LF, a lone CR and a lone LF each
    // become one CR LF. A last line without a break gets one, but empty contents get none. A NUL
    // byte ends the text, so "a\0b" keeps only "a".
    const TCase cases[] = {
        {"", ""},
        {"a\nb", "a\r\nb\r\n"},
        {"a\r\nb", "a\r\nb\r\n"},
        {"a\rb", "a\r\nb\r\n"},
        {"a\n", "a\r\n"},
        {"a\n\n", "a\r\n\r\n"},
        {"\n", "\r\n"},
        {"a\r\n\r\nb", "a\r\n\r\nb\r\n"},
        {"a\n\rb", "a\r\n\r\nb\r\n"}, // LF CR is two breaks
        {std::string("a\0b", 3), "a\r\n"},
        {std::string("\0ab", 3), ""},
        {"\xC3\xA4\xE2\x82\xAC", "\xC3\xA4\xE2\x82\xAC\r\n"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TextFileBytes(c.Contents), "\xEF\xBB\xBF" + c.Lines) << TestNameOf(c.Contents);
}

TEST(PageFiles, WritingReplacesAFileAndNamesThePathWhenItFails)
{
    TTempDir dir;
    const fs::path file = dir / "out.bin";
    // The old content is longer, so the result shows the file was replaced as a whole; writing ""
    // then leaves it empty.
    Touch(file, "a longer old content");
    WriteWholeFile(U8(file), "new");
    EXPECT_EQ(FileText(file), "new");
    WriteWholeFile(U8(file), "");
    EXPECT_EQ(FileText(file), "");

    const std::string inMissingFolder = U8(dir / "missing" / "x.txt");
    // rfind at position 0 tests only the prefix, the quoted path and ". "; the rest of the message
    // is not checked. FAIL returns from the test if no exception came.
    try {
        WriteWholeFile(inMissingFolder, "x");
        FAIL() << "no error";
    } catch (const EPageFileError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + inMissingFolder + "\". ", 0), 0u) << e.what();
    }
}

TEST(PageFiles, CreatesTheMissingFoldersOfAFile)
{
    TTempDir dir;
    // Only the folders are made; the file itself is not created.
    CreateFileFolders(U8(dir / "a" / "b" / "c.txt"));
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
    EXPECT_FALSE(fs::exists(dir / "a" / "b" / "c.txt"));
}

// --- masks and listings ------------------------------------------------------------

TEST(PageFiles, MasksMatchWholeNamesWithoutRegardToCase)
{
    struct TCase {
        const char* Mask;
        const char* Name;
        bool Matches;
    };
    // Matching covers the whole name and ignores case. "*" matches any run, the empty name
    // included, while "?" matches exactly one character. "*.*" needs a dot, and brackets are
    // literal.
    const TCase cases[] = {
        {"*", "anything", true},
        {"*", "", true},
        {"*.txt", "a.txt", true},
        {"*.txt", "A.TXT", true},
        {"*.TXT", "a.txt", true},
        {"*.txt", "a.txt.bak", false},
        {"*.txt", ".txt", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "abbc", false},
        {"a?c", "a\xC3\xA4" "c", true}, // one character of two bytes
        {"*.*", "noext", false},
        {"*.*", "a.b", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYcZ", false},
        {"**x", "x", true},
        {"abc", "abcd", false},
        {"[ab]", "[ab]", true}, // brackets are ordinary characters
        {"\xC3\x84*", "\xC3\x84rger", true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TFileMask(c.Mask).Matches(c.Name), c.Matches) << c.Mask << " / " << c.Name;
}

TEST(PageFiles, RefusesBlankMasksAndCharactersNamesCannotHold)
{
    // Blank masks, "/" and NUL are refused on every platform; Windows adds the characters its
    // names cannot hold.
    std::vector<std::string> bad = {" ", "  \t", "a/b", std::string("a\0b", 3)};
#ifdef _WIN32
    bad.insert(bad.end(), {"a:b", "a|b", "a\"b", "a<b", "a\\b", "a\x01"});
#endif
    for (const std::string& mask : bad)
        EXPECT_THROW(TFileMask{mask}, EPageFileError) << TestNameOf(mask);
}

// The listing's paths relative to the folder, with "/" between parts, sorted
// (the file system's order is its own).
std::vector<std::string> Listed(const fs::path& dir, const char* mask, bool deep)
{
    // Each path must start with the folder and exactly one delimiter. The rest is written with "/"
    // and the list sorted, so the expectations do not depend on the file system's order.
    std::vector<std::string> names;
    const std::string prefix = WithOneTrailingDelimiter(U8(dir));
    for (const std::string& path : ListMatchingFiles(U8(dir), TFileMask(mask), deep)) {
        EXPECT_EQ(path.rfind(prefix, 0), 0u) << path;
        std::string name = path.substr(prefix.size());
        std::replace(name.begin(), name.end(), PagePathDelimiter, '/');
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PageFiles, ListsTopLevelOrDeepWithTheMask)
{
    TTempDir dir;
    // ".hidden.txt" matches "*.txt" too, so a leading dot hides nothing.
    for (const char* name : {"a.txt", "B.TXT", "c.log", ".hidden.txt", "sub/d.txt", "sub/deeper/e.txt", "sub/f.log"})
        Touch(dir / name);
    fs::create_directory(dir / "folder.txt"); // a folder is never listed

    using TNames = std::vector<std::string>;
    // Without deep only the top level is listed. Sorting is by bytes, so "B.TXT" comes before
    // "a.txt".
    EXPECT_EQ(Listed(dir.Path(), "*.txt", false), (TNames{".hidden.txt", "B.TXT", "a.txt"}));
    EXPECT_EQ(Listed(dir.Path(), "*.txt", true),
              (TNames{".hidden.txt", "B.TXT", "a.txt", "sub/d.txt", "sub/deeper/e.txt"}));
    // "?.LOG" matches one-character names at any depth, ignoring case.
    EXPECT_EQ(Listed(dir.Path(), "?.LOG", true), (TNames{"c.log", "sub/f.log"}));
    EXPECT_EQ(Listed(dir.Path(), "*.none", true), TNames{});
    // A missing folder lists nothing instead of failing.
    EXPECT_EQ(Listed(dir / "missing", "*", true), TNames{});
}

TEST(PageFiles, DeepListingWalksEachFolderWhereItIsMet)
{
    TTempDir dir;
    Touch(dir / "one" / "1.txt");
    Touch(dir / "two" / "2.txt");
    Touch(dir / "one" / "inner" / "3.txt");
    const std::vector<std::string> paths = ListMatchingFiles(U8(dir.Path()), TFileMask("*"), true);
    ASSERT_EQ(paths.size(), 3u);
    // Whatever order the folders come in, a folder's files stay together:
    // its subfolder's files do not come after the next top-level folder's.
    const auto position = [&](const char* name) {
        // The index of the path ending in the name; paths.size() if none does.
        return std::find_if(paths.begin(), paths.end(), [&](const std::string& p) {
                   return p.size() >= std::string_view(name).size() && p.compare(p.size() - std::string_view(name).size(), std::string::npos, name) == 0;
               }) - paths.begin();
    };
    const auto one = position("1.txt"), three = position("3.txt"), two = position("2.txt");
    // The file of "two" must not fall between the file of "one" and the file of its inner folder:
    // it comes either before both or after both.
    EXPECT_TRUE((two < one && two < three) || (two > one && two > three)) << one << three << two;
}

#ifndef _WIN32
TEST(PageFiles, DeepListingDoesNotFollowFolderLinksButListsFileLinks)
{
    TTempDir dir;
    Touch(dir / "sub" / "a.txt");
    // The loop points back at the listed folder, so following it would walk forever, while the
    // file link is listed under its own name.
    fs::create_directory_symlink(dir.Path(), dir / "sub" / "loop");
    fs::create_symlink(dir / "sub" / "a.txt", dir / "link.txt");
    EXPECT_EQ(Listed(dir.Path(), "*", true), (std::vector<std::string>{"link.txt", "sub/a.txt"}));
}
#endif

TEST(PageFiles, ListJsonEscapesEveryPathAsAJsonString)
{
    struct TCase {
        std::vector<std::string> Paths;
        std::string Json;
    };
    const TCase cases[] = {
        {{}, "[]"},
        {{"/app/data/a.txt"}, "[\"/app/data/a.txt\"]"},
        {{"C:\\app\\a.txt", "C:\\app\\b.txt"}, "[\"C:\\\\app\\\\a.txt\", \"C:\\\\app\\\\b.txt\"]"},
        {{"/d/say \"hi\".txt"}, "[\"/d/say \\\"hi\\\".txt\"]"},
        {{"/d/tab\there\nnl\x01"}, "[\"/d/tab\\u0009here\\u000anl\\u0001\"]"},
        {{"/d/\xC3\xA4\xE2\x82\xAC"}, "[\"/d/\xC3\xA4\xE2\x82\xAC\"]"},
        {{"/d/bad\xFF"}, "[\"/d/bad\xEF\xBF\xBD\"]"},
    };
    for (const TCase& c : cases) {
        const std::string json = FileListJson(c.Paths);
        EXPECT_EQ(json, c.Json);
        rapidjson::Document parsed;
        parsed.Parse(json.c_str(), json.size());
        ASSERT_FALSE(parsed.HasParseError()) << json;
        ASSERT_TRUE(parsed.IsArray());
        ASSERT_EQ(parsed.Size(), c.Paths.size());
        for (rapidjson::SizeType i = 0; i < parsed.Size(); ++i) {
            // Only UTF-8 paths are compared after parsing, because the invalid byte comes back
            // replaced.
            const bool isUtf8 = c.Paths[i].find('\xFF') == std::string::npos;
            if (isUtf8) { // the path comes back as it is
                EXPECT_EQ(std::string(parsed[i].GetString(), parsed[i].GetStringLength()), c.Paths[i]);
            }
        }
    }
}

TEST(PageFiles, DeepListingOnlyForTrueInAnyCase)
{
    // Only "true" in any letter case is accepted, without trimming and without numbers.
    for (const char* text : {"true", "TRUE", "True"})
        EXPECT_TRUE(IsDeepListing(text)) << text;
    for (const char* text : {"false", "1", "yes", " true", "truex", ""})
        EXPECT_FALSE(IsDeepListing(text)) << text;
}

// --- payload entries ----------------------------------------------------------------

struct TPayloadArchive {
    TMemoryStream Stream;
    // Zip reads from Stream, which the struct owns; Zip is declared later, so it is destroyed
    // before the data it reads.
    TZipReader Zip;

    explicit TPayloadArchive(std::initializer_list<std::pair<std::string_view, std::string_view>> files)
    {
        TMemoryZipSink sink(Stream);
        // The archive is written with "pw", and the same password is set before Open.
        TZipWriter writer(sink, "pw", 0, 0x5A8C);
        for (const auto& [name, data] : files)
            writer.AddFile(name, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
        writer.Finish();
        Zip.SetPassword("pw");
        Zip.Open(Stream);
    }
};

TEST(PageFiles, ExtractsAnEntryIntoTheTarget)
{
    TTempDir dir;
    TPayloadArchive payload({{"www/data/x.txt", "entry bytes"}});
    const std::string target = U8(dir / "out.txt");
    // The old content is longer, so matching bytes show the target was replaced as a whole.
    Touch(target, "old and longer content");
    EXPECT_EQ(ExtractPayloadFile(payload.Zip, "www/data/x.txt", target), TExtractResult::Extracted);
    EXPECT_EQ(FileText(target), "entry bytes");
}

TEST(PageFiles, AMissingEntryLeavesAnExistingTargetAsItWas)
{
    TTempDir dir;
    TPayloadArchive payload({{"www/data/x.txt", "entry bytes"}});
    const std::string target = U8(dir / "keep.txt");
    Touch(target, "precious");
    // Entry names must match exactly: "wwwdata/x.txt" is not found, and the existing target keeps
    // its content.
    EXPECT_EQ(ExtractPayloadFile(payload.Zip, "wwwdata/x.txt", target), TExtractResult::EntryNotFound);
    EXPECT_EQ(FileText(target), "precious");
    EXPECT_EQ(ExtractPayloadFile(payload.Zip, "www/data/x.txt", U8(dir / "fresh.txt")), TExtractResult::Extracted);
    // A missing entry creates no target file at all.
    EXPECT_EQ(ExtractPayloadFile(payload.Zip, "www/none", U8(dir / "never.txt")), TExtractResult::EntryNotFound);
    EXPECT_FALSE(fs::exists(dir / "never.txt"));
}

TEST(PageFiles, ATargetThatCannotBeCreatedIsItsOwnError)
{
    TTempDir dir;
    TPayloadArchive payload({{"www/x", "x"}});
    // A target in a missing folder throws instead of returning a result, so a caller can tell a
    // write failure from a missing entry.
    EXPECT_THROW(ExtractPayloadFile(payload.Zip, "www/x", U8(dir / "missing" / "x")), ETargetFileError);
}

// --- base64 -------------------------------------------------------------------------

TEST(Base64, DecodesGroupsOfFourAndPadding)
{
    struct TCase {
        const char* Text;
        const char* Bytes;
    };
    // Only complete groups of four are decoded: a trailing partial group is dropped, even after a
    // padded group. Blanks and line breaks anywhere are skipped, and "+" and "/" belong to the
    // alphabet.
    const TCase cases[] = {
        {"", ""},
        {"YWJj", "abc"},
        {"YWI=", "ab"},
        {"YQ==", "a"},
        {"YWJjZA", "abc"},        // the partial group at the end is ignored
        {"YWJjZ", "abc"},
        {"YWJjZGVm", "abcdef"},
        {"YW Jj\r\nZG\tVm\n", "abcdef"}, // blanks and line breaks are skipped
        {"YWI=Zg", "ab"},          // the tail after the last complete group is ignored
        {"+/+/", "\xFB\xFF\xBF"},
    };
    for (const TCase& c : cases) {
        const std::vector<std::uint8_t> bytes = DecodeBase64(c.Text);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.Bytes) << c.Text;
    }
}

TEST(Base64, RefusesCharactersOutsideTheAlphabetSayingWhichAndWhere)
{
    struct TCase {
        const char* Text;
        const char* Message;
    };
    // Positions count characters from 1, so a two-byte character at the start is at position 1.
    // The code point is given, and the character is quoted only when it is printable. A pad fails
    // where data follows it, or where its group would keep fewer than two data characters.
    const TCase cases[] = {
        {"YW%j", "Invalid Base64 text: U+0025 \"%\" at position 3 is not in the Base64 alphabet"},
        {"YWJj-_", "Invalid Base64 text: U+002D \"-\" at position 5 is not in the Base64 alphabet"},
        {"\xC3\xA4YWJj", "Invalid Base64 text: U+00E4 \"\xC3\xA4\" at position 1 is not in the Base64 alphabet"},
        {"YWJj\x01", "Invalid Base64 text: U+0001 at position 5 is not in the Base64 alphabet"},
        {"YQ==YWJj", "Invalid Base64 text: the pad character \"=\" at position 3 is not at the end of the last group of four"},
        {"Y===", "Invalid Base64 text: the pad character \"=\" at position 2 is not at the end of the last group of four"},
        {"YW=j", "Invalid Base64 text: the pad character \"=\" at position 3 is not at the end of the last group of four"},
    };
    for (const TCase& c : cases) {
        try {
            DecodeBase64(c.Text);
            // ADD_FAILURE lets the remaining cases run after one that throws nothing.
            ADD_FAILURE() << "no error for " << c.Text;
        } catch (const EBase64Error& e) {
            EXPECT_EQ(std::string(e.what()), c.Message);
        }
    }
}

} // namespace
