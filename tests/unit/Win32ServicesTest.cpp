// The bridge's calls served by the Win32 services, driven through the
// dispatcher under Wine: the real registry of the private prefix (under a key
// of each test's own), real "cmd.exe /C" commands, real top-level windows and
// real files in temporary folders.
#include "shared/bridge/BrowserExternalModule.h"

#include "platform/Notifications.h"
#include "platform/Shell.h"
#include "platform/win32/KeyStore_win32.h"
#include "shared/settings/AppSettings.h"
#include "shared/system/PageFiles.h"
#include "shared/system/SystemError.h"
#include "shared/text/StrUtils.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/Utf8.h"
#include "unit/BridgeTestSupport.h"
#include "unit/TestSupport.h"
#include "unit/Win32TestSupport.h"
#include "shared/payload/ZipReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <windows.h>

namespace {

using namespace Tarnwick;
using Shared::Utf8::FromWide;
using Shared::Utf8::ToWide;
using TReplies = std::vector<std::string>;

// Rebuilds the module's reply text exactly, since the tests compare whole strings; Result is
// pasted in raw, so callers pass JSON literals such as "true" or an already quoted string.
std::string Reply(const std::string& Uuid, bool Success, const std::string& Result)
{
    return R"({"uuid": ")" + Uuid + R"(", "success": )" + (Success ? "true" : "false") + ", \"result\": " + Result +
           "}";
}

class TBridgeFixture : public testing::Test {
protected:
    // Attaching before any message makes every reply land in Host.
    TBridgeFixture() { Module.Attach(Host); }

    // The replies to one message, posted at once.
    TReplies Send(const std::string& Json)
    {
        // Cleared first so the returned vector holds only this message's replies.
        Host.Replies.clear();
        Module.WebMessageReceived(Json);
        return Host.Replies;
    }

    // The one reply to a message that is answered later, through the
    // thread's message loop.
    std::string SendAndWait(const std::string& Json)
    {
        Host.Replies.clear();
        Module.WebMessageReceived(Json);
        // A call answered later must not reply synchronously; the streamed front() runs only when
        // the check fails, that is when Replies is not empty.
        EXPECT_TRUE(Host.Replies.empty()) << "answered before the loop ran: " << Host.Replies.front();
        // PumpMessagesUntil runs the thread's message loop until the predicate holds.
        EXPECT_TRUE(Tarnwick::Test::PumpMessagesUntil([&] { return !Host.Replies.empty(); })) << "no reply to " << Json;
        // An empty string when no reply came makes the caller's comparison fail with something
        // printable.
        return Host.Replies.empty() ? std::string() : Host.Replies.front();
    }

    // Host is declared before Module, so Module is destroyed first and never outlives the recorder
    // it is attached to.
    Tarnwick::Test::TReplyRecorder Host;
    Shared::TBrowserExternalModule Module;
};

// ---- registry ----------------------------------------------------------------

// A key of the test's own under HKEY_CURRENT_USER, removed with its subtree.
class TPrivateRegistryKey {
public:
    TPrivateRegistryKey()
    {
        std::random_device Random;
        // The process id plus a random number keep concurrent runs and successive tests on keys of
        // their own.
        Path = L"Software\\Tarnwick Tests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(Random());
        HKEY Key = nullptr;
        // A failed create is not reported here; it shows later as Exists(L"") being false.
        if (RegCreateKeyExW(HKEY_CURRENT_USER, Path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr) ==
            ERROR_SUCCESS)
            RegCloseKey(Key);
    }
    // RegDeleteTreeW removes the key with all its subkeys and values; its result is ignored.
    ~TPrivateRegistryKey() { RegDeleteTreeW(HKEY_CURRENT_USER, Path.c_str()); }
    TPrivateRegistryKey(const TPrivateRegistryKey&) = delete;
    TPrivateRegistryKey& operator=(const TPrivateRegistryKey&) = delete;

    // An empty Relative names the test's root key itself.
    std::wstring Under(const std::wstring& Relative) const { return Relative.empty() ? Path : Path + L"\\" + Relative; }

    bool Exists(const std::wstring& Relative) const
    {
        HKEY Key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, Under(Relative).c_str(), 0, KEY_READ, &Key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(Key);
        return true;
    }

    void Create(const std::wstring& Relative) const
    {
        HKEY Key = nullptr;
        // ASSERT_EQ in a void helper ends only this helper on failure, not the calling test.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Under(Relative).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &Key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(Key);
    }

    void SetNumber(const std::wstring& Relative, const std::wstring& Name, DWORD Value) const
    {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, Under(Relative).c_str(), Name.c_str(), REG_DWORD, &Value,
                                  sizeof(Value)),
                  ERROR_SUCCESS);
    }

    // The type and the text of a string value read straight from the registry.
    std::optional<std::pair<DWORD, std::string>> Value(const std::wstring& Relative, const std::wstring& Name) const
    {
        // Size is in bytes, as RegGetValueW expects; RRF_RT_ANY accepts every value type so a
        // number is reported with its type rather than as a miss, and RRF_NOEXPAND returns
        // expandable strings as stored.
        wchar_t Buffer[512] = {};
        DWORD Size = sizeof(Buffer);
        DWORD Type = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, Under(Relative).c_str(), Name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &Type,
                         Buffer, &Size) != ERROR_SUCCESS)
            return std::nullopt;
        // Only string types carry text; for any other type only the type is meaningful.
        return std::make_pair(Type, Type == REG_SZ || Type == REG_EXPAND_SZ ? FromWide(Buffer) : std::string());
    }

    std::wstring Path;
};

class Win32RegistryCalls : public TBridgeFixture {
protected:
    // The base fixture builds Module first, then Root and Store, so the service is registered once
    // both exist; Store is declared after Root, so it is destroyed before the key is deleted.
    Win32RegistryCalls() { Module.Services().Set<Platform::IKeyStore>(Store.get()); }

    TPrivateRegistryKey Root;
    std::unique_ptr<Platform::IKeyStore> Store = Platform::OpenRegistryKeyStore(FromWide(Root.Path));
};

TEST_F(Win32RegistryCalls, ValuesAreRegistryStringsFoundWithoutRegardToCase)
{
    // Message ids as used below: 13001 writes a value, 13002 reads it, 13003 tests whether it
    // exists, 13004 deletes it, 13005 tests whether a key exists and 13006 deletes a key.
    ASSERT_TRUE(Root.Exists(L""));
    // The value holds a quote and a backslash, and is stored unescaped as a REG_SZ.
    EXPECT_EQ(Send(R"({"id": 13001, "uuid": "w", "data": {"key": "App\\Settings", "name": "Colour", "value": "Blue \"b\\"}})"),
              TReplies{Reply("w", true, "true")});
    EXPECT_EQ(Root.Value(L"App\\Settings", L"Colour"), std::make_optional(std::make_pair(DWORD{REG_SZ}, std::string("Blue \"b\\"))));

    struct TCase {
        std::string Data;
        std::string Expected;
    };
    // Key paths ignore case and a leading backslash; a value of a missing key reads as an empty
    // string, not a failure; "App\\\\Twice" in JSON is App\\Twice, whose empty segment is refused
    // with false and creates nothing; only a missing key or name fails the call.
    const std::vector<TCase> Cases = {
        {R"({"id": 13002, "uuid": "r", "data": {"key": "\\APP\\settings", "name": "COLOUR"}})",
         Reply("r", true, R"("Blue \"b\\")")},
        {R"({"id": 13003, "uuid": "r", "data": {"key": "app\\SETTINGS", "name": "colour"}})", Reply("r", true, "true")},
        {R"({"id": 13003, "uuid": "r", "data": {"key": "App\\Settings", "name": "Other"}})", Reply("r", true, "false")},
        {R"({"id": 13005, "uuid": "r", "data": {"key": "\\app"}})", Reply("r", true, "true")},
        {R"({"id": 13005, "uuid": "r", "data": {"key": "App\\Missing"}})", Reply("r", true, "false")},
        {R"({"id": 13002, "uuid": "r", "data": {"key": "App\\Missing", "name": "Colour"}})", Reply("r", true, R"("")")},
        {R"({"id": 13004, "uuid": "r", "data": {"key": "App\\Missing", "name": "Colour"}})", Reply("r", true, "false")},
        {R"({"id": 13001, "uuid": "r", "data": {"key": "App\\\\Twice", "name": "N", "value": "v"}})",
         Reply("r", true, "false")},
        {R"({"id": 13001, "uuid": "r", "data": {"name": "N"}})", Reply("r", false, R"("Missing registry key.")")},
        {R"({"id": 13002, "uuid": "r", "data": {"key": "App"}})", Reply("r", false, R"("Missing value name.")")},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(Send(Case.Data), TReplies{Case.Expected}) << Case.Data;
    EXPECT_FALSE(Root.Exists(L"App\\Twice"));

    // The value is deleted through a name in other case, and afterwards is gone from the registry.
    EXPECT_EQ(Send(R"({"id": 13004, "uuid": "d", "data": {"key": "App\\Settings", "name": "colour"}})"),
              TReplies{Reply("d", true, "true")});
    EXPECT_EQ(Root.Value(L"App\\Settings", L"Colour"), std::nullopt);
}

TEST_F(Win32RegistryCalls, OmittedValueWritesAnEmptyString)
{
    // Without "value" the write stores an empty REG_SZ rather than nothing.
    EXPECT_EQ(Send(R"({"id": 13001, "uuid": "w", "data": {"key": "K", "name": "Empty"}})"),
              TReplies{Reply("w", true, "true")});
    EXPECT_EQ(Root.Value(L"K", L"Empty"), std::make_optional(std::make_pair(DWORD{REG_SZ}, std::string())));
}

TEST_F(Win32RegistryCalls, NumberIsRefusedOnReadAndReplacedByAStringOnWrite)
{
    // The number is put in directly, bypassing the bridge.
    Root.SetNumber(L"K", L"Count", 7);
    ASSERT_EQ(Root.Value(L"K", L"Count")->first, DWORD{REG_DWORD});
    EXPECT_EQ(Send(R"({"id": 13002, "uuid": "r", "data": {"key": "K", "name": "Count"}})"),
              TReplies{Reply("r", false, R"x("The value \"Count\" of the key \"K\" is not a string (type 4)")x")});
    // Writing a string under the name in other case replaces the number, as the REG_SZ read below
    // shows.
    EXPECT_EQ(Send(R"({"id": 13001, "uuid": "w", "data": {"key": "K", "name": "count", "value": "8"}})"),
              TReplies{Reply("w", true, "true")});
    EXPECT_EQ(Root.Value(L"K", L"Count"), std::make_optional(std::make_pair(DWORD{REG_SZ}, std::string("8"))));
}

// The registry deletes only keys without subkeys: the whole subtree goes
// only when it is taken apart from the deepest keys up.
TEST_F(Win32RegistryCalls, DeleteKeyRemovesTheSubtreeDepthFirst)
{
    // Four levels deep, with a value in the deepest key and a sibling "Kept" that must survive.
    for (const wchar_t* Key : {L"Tree\\A\\B\\C", L"Tree\\A\\D", L"Tree\\E\\F\\G\\H", L"Kept"})
        Root.Create(Key);
    Root.SetNumber(L"Tree\\A\\B\\C", L"Deep", 1);
    ASSERT_TRUE(Root.Exists(L"Tree\\E\\F\\G\\H"));

    // The key is named in lower case with a leading backslash, and still the whole Tree goes.
    EXPECT_EQ(Send(R"({"id": 13006, "uuid": "k", "data": {"key": "\\tree"}})"), TReplies{Reply("k", true, "true")});
    EXPECT_FALSE(Root.Exists(L"Tree"));
    EXPECT_TRUE(Root.Exists(L"Kept"));
    // Once gone, deleting again answers false.
    EXPECT_EQ(Send(R"({"id": 13006, "uuid": "k", "data": {"key": "Tree"}})"), TReplies{Reply("k", true, "false")});
    // The store's root is never deleted.
    EXPECT_EQ(Send(R"({"id": 13006, "uuid": "k", "data": {"key": "\\"}})"), TReplies{Reply("k", true, "false")});
    // The refused root delete left the rest in place.
    EXPECT_TRUE(Root.Exists(L"Kept"));
}

// ---- shell -------------------------------------------------------------------

class Win32ShellCalls : public TBridgeFixture {
protected:
    Win32ShellCalls() { Module.Services().Set<Platform::IShell>(Shell.get()); }

    // 70003 runs a command and answers later, so it goes through SendAndWait.
    std::string Command(const std::string& Data) { return SendAndWait(R"({"id": 70003, "uuid": "c", "data": )" + Data + "}"); }

    std::unique_ptr<Platform::IShell> Shell = Platform::CreateSystemShell();
    Tarnwick::Test::TTempDir Dir;
};

TEST_F(Win32ShellCalls, CommandAnswersItsOutputAndErrorsTogether)
{
    struct TCase {
        std::string Data;
        std::string Expected;
    };
    // Standard error joins standard output in one result, in order; "err " keeps the blank cmd
    // leaves before the redirection; a nonzero exit code is still a success with empty output; the
    // second case echoes "a\b" with its quotes.
    const std::vector<TCase> Cases = {
        {R"({"command": "echo hello"})", Reply("c", true, R"("hello\r\n")")},
        {R"({"command": "echo \"a\\b\""})", Reply("c", true, R"("\"a\\b\"\r\n")")},
        {R"({"command": "echo out& echo err 1>&2", "showWindow": "True"})", Reply("c", true, R"("out\r\nerr \r\n")")},
        {R"({"command": "exit 3"})", Reply("c", true, R"("")")},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(Command(Case.Data), Case.Expected) << Case.Data;
}

TEST_F(Win32ShellCalls, CommandOfAMissingProgramAnswersTheInterpretersError)
{
    const std::string Answer = Command(R"({"command": "no-such-program-x7"})");
    // rfind at position 0 is a starts-with test; only the prefix and the program's name are
    // checked, not the interpreter's wording.
    EXPECT_EQ(Answer.rfind(R"({"uuid": "c", "success": true, "result": ")", 0), 0u) << Answer;
    EXPECT_NE(Answer.find("no-such-program-x7"), std::string::npos) << Answer;
}

TEST_F(Win32ShellCalls, CommandRunsInTheWorkingFolder)
{
    // A fresh temporary folder holds only this file, so "dir /b" prints exactly its name.
    Tarnwick::Test::WriteFileBytes(Dir / "marker-file.txt", Tarnwick::Test::ToBytes("x"));
    const std::string Folder = Shared::Utf8::FromWide(Dir.Path().wstring());
    EXPECT_EQ(Command(R"({"command": "dir /b", "workingDir": )" + Shared::TStrUtils::StringToJsonString(Folder) + "}"),
              Reply("c", true, R"("marker-file.txt\r\n")"));
}

// The command inherits only its own standard handles: a pipe that another
// part of the program (or another command) has open for inheritance does
// not stay open in it, so a reader of that pipe sees its end in time.
TEST_F(Win32ShellCalls, CommandInheritsNoOtherHandle)
{
    // Both pipe ends are made inheritable, so a child started with unrestricted handle inheritance
    // would receive them.
    SECURITY_ATTRIBUTES Inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE ReadEnd = nullptr;
    HANDLE WriteEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&ReadEnd, &WriteEnd, &Inherit, 0));
    const std::filesystem::path Marker = Dir / "running.txt";
    // The marker shows the command has started; ping -n 3 sends three echo requests a second
    // apart, keeping the command running for about two seconds.
    const std::string Line = "echo running> \"" + Shared::Utf8::FromWide(Marker.wstring()) + "\"& ping -n 3 127.0.0.1 >nul";
    Host.Replies.clear();
    Module.WebMessageReceived(
        R"({"id": 70003, "uuid": "c", "data": {"command": )" + Shared::TStrUtils::StringToJsonString(Line) + "}}");
    // The command runs (it has written its marker and is pinging) ...
    ASSERT_TRUE(Tarnwick::Test::PumpMessagesUntil([&] {
        // The file may not exist yet; an unopened stream reads as empty and the loop keeps
        // pumping.
        std::ifstream File(Marker, std::ios::binary);
        const std::string Text((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
        return Text == "running\r\n";
    }));
    // No reply yet means the command is still running when the write end is closed.
    ASSERT_TRUE(Host.Replies.empty()) << "the command ended too early to show anything";
    // ... when the program closes its only copy of the pipe's write end.
    CloseHandle(WriteEnd);
    DWORD Available = 0;
    // With every write end closed, PeekNamedPipe fails with ERROR_BROKEN_PIPE; a copy inherited by
    // the running command would keep the pipe open and let the peek succeed.
    const bool Peeked = PeekNamedPipe(ReadEnd, nullptr, 0, nullptr, &Available, nullptr);
    // Read at once, before CloseHandle can change the last error.
    const DWORD Error = GetLastError();
    CloseHandle(ReadEnd);
    EXPECT_FALSE(Peeked) << "the running command holds the pipe open";
    EXPECT_EQ(Error, DWORD{ERROR_BROKEN_PIPE});
    // Waiting for the reply lets the command end before the fixture removes its folder.
    EXPECT_TRUE(Tarnwick::Test::PumpMessagesUntil([&] { return !Host.Replies.empty(); }));
}

TEST_F(Win32ShellCalls, MissingCommandIsRefusedAtOnce)
{
    // A call without a command is answered at once through Send, not later.
    EXPECT_EQ(Send(R"({"id": 70003, "uuid": "c", "data": {"workingDir": "C:\\"}})"),
              TReplies{Reply("c", false, R"("Missing command")")});
}

TEST_F(Win32ShellCalls, WindowsListsTitledTopLevelWindowsEscaped)
{
    // The title holds a quote and a backslash, to check their escaping in the listing.
    const HWND Window = CreateWindowExW(0, L"STATIC", L"Say \"hi\" \\ there", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(Window, nullptr) << GetLastError();
    // A title of blanks only is expected to be left out of the listing.
    const HWND Blank = CreateWindowExW(0, L"STATIC", L"  ", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(Blank, nullptr);
    const TReplies Replies = Send(R"({"id": 70004, "uuid": "s", "data": {}})");
    // Destroyed before the checks, so a failed ASSERT leaves no windows behind.
    DestroyWindow(Window);
    DestroyWindow(Blank);
    ASSERT_EQ(Replies.size(), 1u);
    EXPECT_NE(Replies[0].find(R"("Say \"hi\" \\ there")"), std::string::npos) << Replies[0];
    EXPECT_EQ(Replies[0].find(R"("  ")"), std::string::npos) << Replies[0];
}

TEST_F(Win32ShellCalls, ExecuteStartsTheProgramWithItsArgumentsWithoutWaiting)
{
    const std::filesystem::path Marker = Dir / "started.txt";
    const std::string Arguments = "/C echo started> \"" + Shared::Utf8::FromWide(Marker.wstring()) + "\"";
    // 70001 answers true as soon as the program is started, before it writes the marker.
    EXPECT_EQ(Send(R"({"id": 70001, "uuid": "e", "data": {"filePath": "cmd.exe", "arguments": )" +
                   Shared::TStrUtils::StringToJsonString(Arguments) + "}}"),
              TReplies{Reply("e", true, "true")});
    // The program writes the marker after the call has answered.
    EXPECT_TRUE(Tarnwick::Test::PumpMessagesUntil([&] {
        std::ifstream File(Marker, std::ios::binary);
        const std::string Text((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
        return Text == "started\r\n";
    }));
}

// The failure answers the system's message alone, without the path or any
// words of the runtime before it.
TEST_F(Win32ShellCalls, ExecuteOfAMissingFileAnswersTheSystemsMessageAlone)
{
    const std::string Missing = Shared::Utf8::FromWide((Dir / "missing.exe").wstring());
    const TReplies Replies =
        Send(R"({"id": 70001, "uuid": "e", "data": {"filePath": )" + Shared::TStrUtils::StringToJsonString(Missing) + "}}");
    ASSERT_EQ(Replies.size(), 1u);
    // The expected result is the system's text for ERROR_FILE_NOT_FOUND, JSON-quoted, with nothing
    // before or after it.
    EXPECT_EQ(Replies[0], Reply("e", false, Shared::TStrUtils::StringToJsonString(
                                                Shared::SystemMessage(ERROR_FILE_NOT_FOUND))));
}

TEST_F(Win32ShellCalls, NotificationIsAnsweredThroughTheMessageLoop)
{
    const std::unique_ptr<Platform::INotifications> Notifications = Platform::CreateDesktopNotifications();
    Module.Services().Set<Platform::INotifications>(Notifications.get());
    // 11005 shows a notification; its answer comes through the message loop.
    const std::string Answer = SendAndWait(R"({"id": 11005, "uuid": "n", "data": {"name": "a", "title": "T", "body": "B"}})");
    // Either answer is accepted; the check is that one reply of this form arrives.
    EXPECT_TRUE(Answer == Reply("n", true, "true") || Answer == Reply("n", true, "false")) << Answer;
}

// ---- files and folders -------------------------------------------------------

class Win32FileCalls : public TBridgeFixture {
protected:
    Win32FileCalls()
    {
        Settings.DirName = "www";
        Module.SetAppFiles(&Archive);
        Module.SetSettings(&Settings);
        // Relative file paths in the calls below resolve against this folder.
        Module.SetAppFolder(AppFolder);
    }

    std::string Call(int Id, const std::string& Data)
    {
        const TReplies Replies =
            Send("{\"id\": " + std::to_string(Id) + ", \"uuid\": \"f\", \"data\": " + Data + "}");
        // Anything other than exactly one reply becomes "<n replies>", which fails the comparison
        // and shows the count.
        return Replies.size() == 1 ? Replies[0] : "<" + std::to_string(Replies.size()) + " replies>";
    }

    static std::string Json(const std::string& Text) { return Shared::TStrUtils::StringToJsonString(Text); }

    Tarnwick::Test::TTempDir Dir;
    Shared::TZipReader Archive;
    Shared::TAppSettings Settings;
    // Dir is declared first, so it exists when AppFolder is built; the one trailing delimiter lets
    // AppFolder + "abs.txt" form a path.
    const std::string AppFolder = Shared::WithOneTrailingDelimiter(Shared::Utf8FromPath(Dir.Path()));
};

TEST_F(Win32FileCalls, DriveLetterAndRelativePathsWithEitherSeparator)
{
    // A drive-letter path has ":\" at index 1, as in "C:\...".
    ASSERT_EQ(AppFolder.substr(1, 2), ":\\") << AppFolder;
    const std::string Absolute = AppFolder + "abs.txt";
    // 30003 writes a file; the relative write below also creates the missing "sub" folder.
    EXPECT_EQ(Call(30003, R"({"filePath": )" + Json(Absolute) + R"(, "contents": "a"})"), Reply("f", true, "true"));
    EXPECT_TRUE(std::filesystem::is_regular_file(Dir / "abs.txt"));
    EXPECT_EQ(Call(30003, R"({"filePath": "sub\\rel.txt", "contents": "r"})"), Reply("f", true, "true"));
    EXPECT_TRUE(std::filesystem::is_regular_file(Dir / "sub" / "rel.txt"));

    struct TCase {
        int Id;
        std::string Data;
        std::string Expected;
    };
    // 30001 tests a file, 40001 a folder, 40004 lists files and 40008 answers the app folder; "/"
    // and "\" both separate, names match without case, and listings give absolute paths with
    // backslashes, also for the mask "R*" against rel.txt.
    const std::vector<TCase> Cases = {
        {30001, R"({"filePath": "sub/rel.txt"})", Reply("f", true, "true")},
        {30001, R"({"filePath": "SUB\\REL.TXT"})", Reply("f", true, "true")},
        {30001, R"({"filePath": )" + Json(Absolute) + "}", Reply("f", true, "true")},
        {30001, R"({"filePath": "sub\\none.txt"})", Reply("f", true, "false")},
        {40001, R"({"dirPath": "sub"})", Reply("f", true, "true")},
        {40004, R"({"dirPath": "sub", "fileMask": "*.txt", "allDirs": "true"})",
         Reply("f", true, "[" + Json(AppFolder + "sub\\rel.txt") + "]")},
        {40004, R"({"dirPath": )" + Json(AppFolder + "sub") + R"(, "fileMask": "R*", "allDirs": "false"})",
         Reply("f", true, "[" + Json(AppFolder + "sub\\rel.txt") + "]")},
        {40008, "{}", Reply("f", true, Json(AppFolder))},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(Call(Case.Id, Case.Data), Case.Expected) << Case.Id << " " << Case.Data;
    // The listing's backslashes arrive doubled in the JSON text.
    EXPECT_NE(Json(AppFolder).find("\\\\"), std::string::npos);
}

TEST_F(Win32FileCalls, FolderGettersAnswerExistingFoldersEndingWithOneBackslash)
{
    wchar_t Temp[MAX_PATH + 1] = {};
    wchar_t LongTemp[MAX_PATH + 1] = {};
    // All arguments are evaluated before the call, so GetTempPathW fills Temp first;
    // GetLongPathNameW expands any short 8.3 names; if GetTempPathW fails the size passed is 0 and
    // LongTemp stays empty.
    GetLongPathNameW(Temp, LongTemp, GetTempPathW(MAX_PATH + 1, Temp) > 0 ? MAX_PATH + 1 : 0);
    const std::string ExpectedTemp = Shared::WithOneTrailingDelimiter(FromWide(LongTemp));
    // 40005 answers the temp folder with its long name and one trailing backslash.
    EXPECT_EQ(Call(40005, "{}"), Reply("f", true, Json(ExpectedTemp)));
    for (const int Id : {40005, 40006, 40007, 40009}) {
        const std::string Answer = Call(Id, "{}");
        const std::string Prefix = R"({"uuid": "f", "success": true, "result": ")";
        ASSERT_EQ(Answer.rfind(Prefix, 0), 0u) << Answer;
        const std::string Folder =
            Shared::Text::ReplaceAll(Answer.substr(Prefix.size(), Answer.size() - Prefix.size() - 2), "\\\\", "\\");
        // At least four characters, so more than a bare drive root, and the index size() - 2 below
        // is valid.
        ASSERT_GE(Folder.size(), 4u) << Answer;
        EXPECT_EQ(Folder.substr(1, 2), ":\\") << Answer;
        EXPECT_EQ(Folder.back(), '\\') << Answer;
        // Exactly one trailing backslash: the character before it is something else.
        EXPECT_NE(Folder[Folder.size() - 2], '\\') << Answer;
        EXPECT_TRUE(std::filesystem::is_directory(ToWide(Folder))) << Answer;
    }
}

// The system's text for an error code: its words without the blanks, line
// break and full stop that Windows ends them with; a number where the system
// has no text for the code.
TEST(Win32SystemMessage, IsTheSystemsTextWithoutItsEnding)
{
    const std::string known = Shared::SystemMessage(ERROR_FILE_NOT_FOUND);
    ASSERT_FALSE(known.empty());
    // Real text, not the "error " fallback.
    EXPECT_NE(known.rfind("error ", 0), 0u) << known;
    // The last character is none of full stop, blank, CR, LF or tab.
    EXPECT_EQ(std::string(". \r\n\t").find(known.back()), std::string::npos) << known;
    // A code with no system text gives "error " and its decimal number: 0x2000FFFF is 536936447.
    EXPECT_EQ(Shared::SystemMessage(0x2000FFFFu), "error 536936447");
}

} // namespace
