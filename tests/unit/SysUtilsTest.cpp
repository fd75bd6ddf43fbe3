// TSysUtils: adapter addresses, the user's folders and folder deletion; on
// Linux with the environment and the XDG settings file pointed at a temporary
// folder, on Windows (under Wine) as the system reports them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "shared/system/SysUtils.h"
#include "unit/TestSupport.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

using namespace Tarnwick::Shared;
using namespace Tarnwick::Test;
namespace fs = std::filesystem;

namespace {
using TKind = TSysUtils::TAdapterKind;

// One expected MacAddressEntry result: the adapter kind, its six address bytes and the text that
// should come out.
struct TEntryCase {
    TKind Kind;
    std::array<std::uint8_t, 6> Address;
    std::string Expected;
};

TEST(SysUtilsTest, MacAddressEntryIsPrefixCommaAndSixUpperCasePairs)
{
    // Each kind has its letter (E for Ethernet, W for wireless, U otherwise), then a comma and six
    // colon-separated pairs in upper case, so the byte 0x0a prints as 0A. An all-zero address
    // gives an empty string whatever the kind, while 02:00:00:00:00:01 and 00:00:00:00:00:01 still
    // give entries.
    const std::vector<TEntryCase> Cases = {
        {TKind::Ethernet, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, "E,00:1A:2B:3C:4D:5E"},
        {TKind::Wireless, {0xDE, 0xAD, 0xBE, 0xEF, 0x0a, 0xff}, "W,DE:AD:BE:EF:0A:FF"},
        {TKind::Other, {0x02, 0x00, 0x00, 0x00, 0x00, 0x01}, "U,02:00:00:00:00:01"},
        {TKind::Other, {0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, "U,00:00:00:00:00:01"},
        {TKind::Ethernet, {0, 0, 0, 0, 0, 0}, ""},
        {TKind::Wireless, {0, 0, 0, 0, 0, 0}, ""},
    };
    for (const TEntryCase& Case : Cases)
        EXPECT_EQ(TSysUtils::MacAddressEntry(Case.Kind, Case.Address), Case.Expected);
}

TEST(SysUtilsTest, EveryMacAddressEntryHasTheFormat)
{
    // The pattern is a letter, a comma, five pairs each followed by a colon, and one last pair. A
    // machine without adapters passes with nothing checked.
    const std::regex Format("[EWU],([0-9A-F]{2}:){5}[0-9A-F]{2}");
    std::vector<std::string> List;
    TSysUtils::GetMacAddresses(List);
    for (const std::string& Entry : List)
        EXPECT_TRUE(std::regex_match(Entry, Format)) << Entry;
}

#ifndef _WIN32
// What sysfs tells of each interface: its address in upper case, and the
// prefix its hardware type and wireless entries give.
std::vector<std::string> EntriesFromSysfs()
{
    namespace fs = std::filesystem;
    std::vector<std::string> Entries;
    for (const auto& Interface : fs::directory_iterator("/sys/class/net")) {
        std::string Address, Type;
        // Each file's first word is read. A missing address file leaves Address empty, so that
        // interface is skipped below.
        std::ifstream(Interface.path() / "address") >> Address;
        std::ifstream(Interface.path() / "type") >> Type;
        // Fewer than 17 characters means there is no full address. All-zero addresses are skipped,
        // matching MacAddressEntry's empty result for them.
        if (Address.size() < 17 || Address.substr(0, 17) == "00:00:00:00:00:00")
            continue;
        // Upper case, as GetMacAddresses writes it.
        std::transform(Address.begin(), Address.end(), Address.begin(), [](unsigned char C) { return std::toupper(C); });
        const bool Wireless = fs::exists(Interface.path() / "wireless") || fs::exists(Interface.path() / "phy80211");
        // In Linux's hardware type numbers, 1 is Ethernet and 801 is 802.11. Type 801, or type 1
        // with a wireless or phy80211 entry, gives W; plain 1 gives E; any other type gives U.
        const char Prefix = Type == "801" || (Type == "1" && Wireless) ? 'W' : Type == "1" ? 'E' : 'U';
        Entries.push_back(std::string{Prefix, ','} + Address.substr(0, 17));
    }
    // Sorted so that only the set of entries is compared, not their order.
    std::sort(Entries.begin(), Entries.end());
    return Entries;
}

TEST(SysUtilsTest, MacAddressesAreTheInterfacesSysfsShowsWithANonZeroAddress)
{
    // The stale entry shows that GetMacAddresses replaces the list's contents.
    std::vector<std::string> List = {"stale entry"};
    TSysUtils::GetMacAddresses(List);
    std::sort(List.begin(), List.end());
    EXPECT_EQ(List, EntriesFromSysfs());
}
#endif


#ifndef _WIN32
// Each test gets its own temporary folder. Env is built with the fixture, before SetUp changes
// anything, so it saves the four variables' outside values and puts them back when the fixture is
// destroyed.
class SysUtilsFolders : public ::testing::Test {
protected:
    TTempDir Dir;
    TEnvironmentGuard Env{{"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"}};

    // The home folder lies inside the temporary folder and exists only where a test creates it.
    std::string Home() const { return (Dir / "home").string(); }

    // HOME points into the temporary folder and the other three are unset, so every default is
    // derived from HOME.
    void SetUp() override
    {
        TEnvironmentGuard::Set("HOME", Home());
        TEnvironmentGuard::Set("XDG_CONFIG_HOME", std::nullopt);
        TEnvironmentGuard::Set("XDG_DATA_HOME", std::nullopt);
        TEnvironmentGuard::Set("TMPDIR", std::nullopt);
    }

    // Creates the folder if needed and overwrites user-dirs.dirs in it.
    void WriteUserDirs(const fs::path& configDir, const std::string& text)
    {
        fs::create_directories(configDir);
        WriteFileBytes(configDir / "user-dirs.dirs", ToBytes(text));
    }
};

// Without values the defaults are ~/.config/, ~/.local/share/ and /tmp/. A set value keeps or
// gains exactly one trailing slash, so "/cfg//" gives "/cfg/" and "/data" gives "/data/".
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
    // A relative TMPDIR falls back to /tmp/ in the same way.
    EXPECT_EQ(TSysUtils::GetTempDirPath(), "/tmp/");
}

// The one lookup behind every XDG base folder: a value counts only when it
// is an absolute path, else the fallback goes below the home folder, which
// is $HOME when set and not empty, else the account's home folder.
TEST_F(SysUtilsFolders, XdgBaseFolderTakesOnlyAbsoluteValues)
{
    // The fixture's guard does not cover XDG_CACHE_HOME, so this guard restores it afterwards.
    const TEnvironmentGuard cacheGuard({"XDG_CACHE_HOME"});
    // The home folder from the password database, expected when HOME is unset or empty.
    const passwd* account = getpwuid(getuid());
    ASSERT_NE(account, nullptr);
    const std::string accountHome = account->pw_dir;
    struct TCase {
        std::optional<std::string> Value;
        std::optional<std::string> HomeValue;
        std::string Expected;
    };
    // Unset, empty and relative values fall back below HOME. An absolute value comes back as
    // given, trailing slashes included, unlike the trimmed results of the getters above. An empty
    // or unset HOME gives way to the account's home only when the fallback is needed.
    const TCase cases[] = {
        {std::nullopt, Home(), Home() + "/.cache"},
        {"", Home(), Home() + "/.cache"},
        {"relative/cache", Home(), Home() + "/.cache"},
        {"/abs/cache//", Home(), "/abs/cache//"},
        {"/abs/cache", "", "/abs/cache"},
        {std::nullopt, "", accountHome + "/.cache"},
        {"relative", std::nullopt, accountHome + "/.cache"},
    };
    // Each case sets both variables, so nothing from the case before carries over.
    for (const TCase& c : cases) {
        TEnvironmentGuard::Set("XDG_CACHE_HOME", c.Value);
        TEnvironmentGuard::Set("HOME", c.HomeValue);
        EXPECT_EQ(XdgBaseFolder("XDG_CACHE_HOME", ".cache"), c.Expected)
            << "XDG_CACHE_HOME=" << c.Value.value_or("(unset)") << " HOME=" << c.HomeValue.value_or("(unset)");
    }
}

TEST_F(SysUtilsFolders, UserFoldersComeFromTheUserDirsFile)
{
    // Without a settings file: the home folder for documents, ~/Desktop.
    EXPECT_EQ(TSysUtils::GetUserDocumentsDirPath(), Home() + "/");
    EXPECT_EQ(TSysUtils::GetUserDesktopDirPath(), Home() + "/Desktop/");

    const fs::path config = Dir / "config";
    TEnvironmentGuard::Set("XDG_CONFIG_HOME", config.string());
    // "$HOME" is replaced by the home folder, escaped quotes inside a value become plain quotes,
    // and one trailing slash is added.
    WriteUserDirs(config, "# written by xdg-user-dirs-update\n"
                          "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                          "XDG_DOCUMENTS_DIR=\"/data/My \\\"Docs\\\"/\"\n"
                          "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    EXPECT_EQ(TSysUtils::GetUserDesktopDirPath(), Home() + "/Schreibtisch/");
    EXPECT_EQ(TSysUtils::GetUserDocumentsDirPath(), "/data/My \"Docs\"/");

    // Malformed values are ignored.
    WriteUserDirs(config, "XDG_DESKTOP_DIR=\"relative/desk\"\nXDG_DOCUMENTS_DIR=\"$HOMEX/d\"\n");
    // A relative value and "$HOMEX", which is not "$HOME" itself, are both dropped, so the
    // defaults come back.
    EXPECT_EQ(TSysUtils::GetUserDesktopDirPath(), Home() + "/Desktop/");
    EXPECT_EQ(TSysUtils::GetUserDocumentsDirPath(), Home() + "/");

    WriteUserDirs(config, "XDG_DESKTOP_DIR=\"$HOME\"\n");
    // "$HOME" alone names the home folder itself.
    EXPECT_EQ(TSysUtils::GetUserDesktopDirPath(), Home() + "/");
}

// Downloads start in the user-dirs setting's folder where it exists, else
// in ~/Downloads where that exists, else in the home folder.
TEST_F(SysUtilsFolders, DownloadsFolderIsAnExistingFolderOfTheSettingOrDownloadsOrHome)
{
    const fs::path config = Dir / "config";
    TEnvironmentGuard::Set("XDG_CONFIG_HOME", config.string());
    // The home folder is created first, since only existing folders are taken here.
    fs::create_directories(Home());
    // With no setting and no ~/Downloads, the result is the home folder.
    EXPECT_EQ(TSysUtils::GetUserDownloadsDirPath(), Home() + "/");
    fs::create_directories(Home() + "/Downloads");
    EXPECT_EQ(TSysUtils::GetUserDownloadsDirPath(), Home() + "/Downloads/");
    WriteUserDirs(config, "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
    // A setting whose folder is missing gives the home folder, not ~/Downloads, even though
    // ~/Downloads exists at this point.
    EXPECT_EQ(TSysUtils::GetUserDownloadsDirPath(), Home() + "/") << "a setting whose folder is missing";
    fs::create_directories(Home() + "/Fetched");
    EXPECT_EQ(TSysUtils::GetUserDownloadsDirPath(), Home() + "/Fetched/");
}

#else
TEST(SysUtilsFolders, ShellFoldersEndWithOneBackslash)
{
    for (const std::string& path : {TSysUtils::GetUserAppDataDirPath(), TSysUtils::GetLocalAppDataDirPath(),
                                    TSysUtils::GetUserDocumentsDirPath(), TSysUtils::GetUserDesktopDirPath(),
                                    TSysUtils::GetUserDownloadsDirPath(), TSysUtils::GetTempDirPath()}) {
        // A path such as "C:\x\" has at least four characters. This keeps the indexes below in
        // range and makes a bare drive root fail.
        ASSERT_GE(path.size(), 4u) << path; // a drive and more
        EXPECT_EQ(path[1], ':') << path;
        EXPECT_EQ(path.back(), '\\') << path;
        // A next-to-last character that is not a backslash rules out a doubled one.
        EXPECT_NE(path[path.size() - 2], '\\') << path;
    }
}
#endif

// The tree holds a nested file and, on Linux, a link to a file outside the tree plus a link to the
// folder that holds the tree, so following either link would reach outside.txt.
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

    // A missing path and a plain file both give false, and the file stays.
    EXPECT_FALSE(TSysUtils::DeleteDirectory((dir / "missing").string()));
    EXPECT_FALSE(TSysUtils::DeleteDirectory((dir / "outside.txt").string()));
    EXPECT_TRUE(fs::exists(dir / "outside.txt"));
#ifndef _WIN32
    // A link to a folder is refused, and its target stays a folder.
    fs::create_directory(dir / "target");
    fs::create_directory_symlink(dir / "target", dir / "folder-link");
    EXPECT_FALSE(TSysUtils::DeleteDirectory((dir / "folder-link").string()));
    EXPECT_TRUE(fs::is_directory(dir / "target"));
#endif
}

#ifdef _WIN32
// Trailing forms that still name the same folder; the Windows list also has a forward slash.
const std::string PathEndings[] = {"", "\\", "\\\\", "\\.", "\\.\\", "/"};
#else
const std::string PathEndings[] = {"", "/", "//", "/.", "/./"};
#endif

// Looks at the link itself rather than its target: the reparse-point attribute on Windows, and on
// Linux symlink_status, which does not follow links.
bool IsLink(const fs::path& path)
{
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
    return fs::is_symlink(fs::symlink_status(path));
#endif
}

// A symbolic link at `link` to `target`; false where the system makes none
// (Wine answers success and makes nothing).
bool MakeLink(const fs::path& target, const fs::path& link, bool folder)
{
#ifdef _WIN32
    // Folder links need the directory flag; the other flag asks for creation without elevation.
    const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    CreateSymbolicLinkW(link.c_str(), target.c_str(), flags);
    return IsLink(link);
#else
    // These filesystem calls throw when they fail, so reaching the return means the link was made.
    if (folder)
        fs::create_directory_symlink(target, link);
    else
        fs::create_symlink(target, link);
    return true;
#endif
}

TEST(SysUtilsDeleteDirectory, AFolderGoesWhateverEndsItsPath)
{
    // A fresh temporary folder for each ending keeps the cases independent.
    for (const std::string& ending : PathEndings) {
        TTempDir dir;
        fs::create_directories(dir / "folder" / "inner");
        WriteFileBytes(dir / "folder" / "inner" / "f.txt", ToBytes("x"));
        EXPECT_TRUE(TSysUtils::DeleteDirectory((dir / "folder").string() + ending)) << ending;
        EXPECT_FALSE(fs::exists(dir / "folder")) << ending;
    }
}

// A link is no folder of its own, whatever ends its path: nothing is
// deleted, neither the link nor anything it points to.
TEST(SysUtilsDeleteDirectory, NeverReachesThroughALinkWhateverEndsThePath)
{
    // Every ending is tried with each of the three links, with a fresh folder for each pair.
    // "dangling" points at a folder that is never created.
    for (const std::string& ending : PathEndings) {
        for (const char* link : {"to-folder", "to-file", "dangling"}) {
            TTempDir dir;
            fs::create_directories(dir / "target" / "inner");
            WriteFileBytes(dir / "target" / "inner" / "kept.txt", ToBytes("kept"));
            WriteFileBytes(dir / "file.txt", ToBytes("kept"));
            // GTEST_SKIP leaves the whole test, not just this pair, as soon as any one link could
            // not be made.
            if (!MakeLink(dir / "target", dir / "to-folder", true) || !MakeLink(dir / "file.txt", dir / "to-file", false) ||
                !MakeLink(dir / "missing", dir / "dangling", true))
                GTEST_SKIP() << "this system makes no symbolic links";

            EXPECT_FALSE(TSysUtils::DeleteDirectory((dir / link).string() + ending)) << link << ending;
            // The link itself must still be there, not only its target.
            EXPECT_TRUE(IsLink(dir / link)) << link << ending;
            EXPECT_TRUE(fs::exists(dir / "target" / "inner" / "kept.txt")) << link << ending;
            EXPECT_TRUE(fs::exists(dir / "file.txt")) << link << ending;
        }
    }
}

// The value a variable has for this process (getenv) and, on Linux, for a
// program it starts; absent as nullopt.
std::optional<std::string> VariableSeenBy(bool child, const std::string& name)
{
    if (!child) {
        const char* value = std::getenv(name.c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
#ifdef _WIN32
    // On Windows, Viewers holds only false, so this string is never compared.
    return "(no child process check on Windows)";
#else
    // "${NAME+set}" is non-empty whenever the variable exists, even with an empty value. The shell
    // then prints "=" followed by the value, and prints nothing otherwise, so a lone "=" means an
    // empty value and no output means unset.
    const std::string command = "sh -c 'if [ \"${" + name + "+set}\" ]; then printf \"=%s\" \"$" + name + "\"; fi'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "(sh did not start)";
    std::string output;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    pclose(pipe);
    // substr(1) drops the leading "=" that the shell printed.
    return output.empty() ? std::nullopt : std::optional<std::string>(output.substr(1));
#endif
}

// Each step sets or unsets the variable, then checks it from this process and, on Linux, from a
// child shell started afterwards.
TEST(SysUtilsEnvironment, SetReplacesAndUnsetRemovesForThisProcessAndItsChildren)
{
    const std::string name = "TWK_SYSUTILS_TEST_VARIABLE";
    struct TStep {
        const char* Action;
        std::optional<std::string> Value; // set when present, else unset
        std::optional<std::string> Expected;
    };
    const std::vector<TStep> Steps = {
        {"unset while absent", std::nullopt, std::nullopt},
        {"set", "C:\\Users\\a b\\data", "C:\\Users\\a b\\data"},
        {"replace", "--flag=1 --other", "--flag=1 --other"},
        {"replace with UTF-8", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"unset", std::nullopt, std::nullopt},
        {"set again", "x", "x"},
        {"unset again", std::nullopt, std::nullopt},
    };
#ifdef _WIN32
    const std::vector<bool> Viewers = {false};
#else
    const std::vector<bool> Viewers = {false, true};
#endif
    for (const TStep& step : Steps) {
        if (step.Value)
            TSysUtils::SetEnvVariable(name, *step.Value);
        else
            TSysUtils::UnsetEnvVariable(name);
        for (bool child : Viewers) {
#ifdef _WIN32
            // getenv gives the ANSI code page's text: compare ASCII only.
            if (step.Expected && step.Expected->find('\xC3') != std::string::npos)
                continue;
#endif
            EXPECT_EQ(VariableSeenBy(child, name), step.Expected)
                << step.Action << (child ? " (child process)" : " (this process)");
        }
    }
}

#ifdef _WIN32
TEST(SysUtilsEnvironment, TheProcessBlockFollowsOnWindows)
{
    const std::string name = "TWK_SYSUTILS_TEST_BLOCK";
    TSysUtils::SetEnvVariable(name, "caf\xC3\xA9");
    wchar_t buffer[64] = {};
    // The length returned excludes the terminating zero. "café" is four UTF-16 units, so the UTF-8
    // value reached the block as the matching wide text.
    EXPECT_EQ(GetEnvironmentVariableW(L"TWK_SYSUTILS_TEST_BLOCK", buffer, 64), 4u);
    EXPECT_EQ(std::wstring(buffer), L"caf\u00E9");
    TSysUtils::UnsetEnvVariable(name);
    EXPECT_EQ(GetEnvironmentVariableW(L"TWK_SYSUTILS_TEST_BLOCK", buffer, 64), 0u);
}
#endif

} // namespace
