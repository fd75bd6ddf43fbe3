// The system utilities under Wine, on real child processes (the test child,
// tests/win32/TestChild.cpp, records how it was started), the real registry
// and shell objects of the private prefix and real files in temporary folders.
#include "shared/system/SysUtils.h"

#include "shared/system/PageFiles.h"
#include "shared/text/Utf8.h"
#include "unit/TestSupport.h"
#include "unit/Win32TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

namespace {

using namespace Tarnwick;
using Shared::TSysUtils;
using Shared::Utf8::FromWide;
using Shared::Utf8::ToWide;
namespace fs = std::filesystem;

std::string U(const fs::path& Path)
{
    return FromWide(Path.wstring());
}

std::wstring Variable(const wchar_t* Name)
{
    wchar_t Buffer[MAX_PATH * 2] = {};
    return GetEnvironmentVariableW(Name, Buffer, MAX_PATH * 2) ? Buffer : L"";
}

// The test child beside this program, and the record it appends to (named
// to it through the environment, which the children inherit).
class Win32SysUtils : public testing::Test {
protected:
    Win32SysUtils() { SetEnvironmentVariableW(L"TWK_TEST_CHILD_RECORD", (Dir / "record.txt").wstring().c_str()); }
    ~Win32SysUtils() override { SetEnvironmentVariableW(L"TWK_TEST_CHILD_RECORD", nullptr); }

    static std::string ChildPath()
    {
        wchar_t Self[MAX_PATH * 2] = {};
        GetModuleFileNameW(nullptr, Self, MAX_PATH * 2);
        return U(fs::path(Self).parent_path() / "twk-test-child.exe");
    }

    // The record's lines once it holds at least Count of them.
    std::vector<std::string> RecordLines(std::size_t Count)
    {
        std::vector<std::string> Lines;
        const bool Complete = Tarnwick::Test::PumpMessagesUntil([&] {
            std::ifstream File(Dir / "record.txt");
            Lines.clear();
            for (std::string Line; std::getline(File, Line);)
                Lines.push_back(Line);
            return Lines.size() >= Count;
        });
        EXPECT_TRUE(Complete) << "the record has " << Lines.size() << " of " << Count << " lines";
        return Lines;
    }

    // The text in double quotes (built piecewise: GCC 12 misreads a chain of
    // "+" with literals as an overlapping copy).
    static std::string Quote(const std::string& Text)
    {
        std::string Result(1, '"');
        Result += Text;
        Result += '"';
        return Result;
    }
    static std::string Quoted(const fs::path& Path) { return Quote(U(Path)); }

    Tarnwick::Test::TTempDir Dir;
};

// ---- elevation and the shell's open -------------------------------------------

TEST_F(Win32SysUtils, ElevatedRunIsHiddenAndAnswersTheExitCode)
{
    EXPECT_EQ(TSysUtils::ShellExecAsAdminAndWait(nullptr, ChildPath(), "exit=7"), 7);
    const std::vector<std::string> Lines = RecordLines(1);
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_EQ(Lines[0].rfind("show=" + std::to_string(SW_HIDE) + "|", 0), 0u) << Lines[0];
    EXPECT_NE(Lines[0].find("exit=7"), std::string::npos) << Lines[0];
    EXPECT_EQ(TSysUtils::ShellExecAsAdminAndWait(nullptr, U(Dir / "missing.exe"), ""), 0);
}

// The wait ends when the application is told to end, the program still
// running; the quit message stays for the application's own loop.
TEST_F(Win32SysUtils, ElevatedRunStopsWaitingWhenTheApplicationIsToldToEnd)
{
    const fs::path Gate = Dir / "gate";
    PostQuitMessage(3);
    EXPECT_EQ(TSysUtils::ShellExecAsAdminAndWait(nullptr, ChildPath(), "exit=5 gate=" + Quoted(Gate)),
              static_cast<int>(STILL_ACTIVE));
    MSG Message{};
    EXPECT_TRUE(PeekMessageW(&Message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(Message.wParam, 3u);
    // The child had started; let it end.
    EXPECT_EQ(RecordLines(1).size(), 1u);
    Tarnwick::Test::WriteFileBytes(Gate, Tarnwick::Test::ToBytes("go"));
}

// A document type whose default verb is "edit": ShellExec and ShellOpen ask
// for "open" by name. Under class keys of the test's own in the private
// prefix, removed afterwards.
class TDocumentType {
public:
    TDocumentType(const std::string& Child)
    {
        const std::wstring Command = L"\"" + ToWide(Child) + L"\" %1 verb=";
        Write(L".twkverbtest", L"twkverbtest.document");
        Write(L"twkverbtest.document\\shell", L"edit");
        Write(L"twkverbtest.document\\shell\\edit\\command", Command + L"edit");
        Write(L"twkverbtest.document\\shell\\open\\command", Command + L"open");
    }
    ~TDocumentType()
    {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L"twkverbtest.document");
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L".twkverbtest");
    }
    TDocumentType(const TDocumentType&) = delete;
    TDocumentType& operator=(const TDocumentType&) = delete;

private:
    static void Write(const std::wstring& Key, const std::wstring& Value)
    {
        HKEY Handle = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, Key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &Handle, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(Handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()),
                       static_cast<DWORD>((Value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(Handle);
    }
};

TEST_F(Win32SysUtils, ShellExecAndShellOpenUseTheOpenVerbInANormalWindow)
{
    const TDocumentType Type(ChildPath());
    const fs::path Document = Dir / "doc.twkverbtest";
    Tarnwick::Test::WriteFileBytes(Document, Tarnwick::Test::ToBytes("x"));
    ASSERT_TRUE(TSysUtils::ShellExec(U(Document), ""));
    ASSERT_TRUE(TSysUtils::ShellOpen(U(Document)));
    const std::vector<std::string> Lines = RecordLines(2);
    ASSERT_EQ(Lines.size(), 2u);
    for (const std::string& Line : Lines) {
        EXPECT_EQ(Line.rfind("show=" + std::to_string(SW_SHOWNORMAL) + "|", 0), 0u) << Line;
        EXPECT_NE(Line.find("verb=open"), std::string::npos) << Line;
    }
    EXPECT_FALSE(TSysUtils::ShellOpen(U(Dir / "missing.exe")));
}

// ---- programs started and waited for --------------------------------------------

TEST_F(Win32SysUtils, ExecAndWaitRunsHiddenAndGivesTheExitCode)
{
    struct TCase {
        std::string CommandLine;
        int ExitCode;
    };
    const std::vector<TCase> Cases = {
        {Quote(ChildPath()) + " exit=9", 9},
        {"cmd.exe /C exit 4", 4},
        {U(Dir / "missing.exe"), -1},
        {"", -1},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(TSysUtils::ExecAndWait(Case.CommandLine), Case.ExitCode) << Case.CommandLine;
    const std::vector<std::string> Lines = RecordLines(1);
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_EQ(Lines[0].rfind("show=" + std::to_string(SW_HIDE) + "|", 0), 0u) << Lines[0];
}

// Whether the child leads a process group of its own cannot be seen from
// inside it on Windows; what is checked is the start and the wait.
TEST_F(Win32SysUtils, ExecCmdWaitsOnlyWhenAsked)
{
    ASSERT_TRUE(TSysUtils::ExecCmd(Quote(ChildPath()) + " first", true));
    // Waited for: its line is there when the call returns.
    std::ifstream Early(Dir / "record.txt");
    const std::string Text((std::istreambuf_iterator<char>(Early)), std::istreambuf_iterator<char>());
    EXPECT_NE(Text.find("first"), std::string::npos) << Text;
    const fs::path Gate = Dir / "gate";
    // Not waited for: it returns while the child waits for the gate.
    ASSERT_TRUE(TSysUtils::ExecCmd(Quote(ChildPath()) + " second gate=" + Quoted(Gate), false));
    EXPECT_EQ(RecordLines(2).size(), 2u);
    Tarnwick::Test::WriteFileBytes(Gate, Tarnwick::Test::ToBytes("go"));
    EXPECT_FALSE(TSysUtils::ExecCmd(U(Dir / "missing.exe"), true));
}

TEST_F(Win32SysUtils, RestartStartsTheProgramAnewThenTerminates)
{
    ASSERT_EQ(TSysUtils::ExecAndWait(Quote(ChildPath()) + " restart"), 0);
    const std::vector<std::string> Lines = RecordLines(3);
    ASSERT_EQ(Lines.size(), 3u);
    EXPECT_NE(Lines[0].find("restart"), std::string::npos) << Lines[0];
    // The terminate step runs once the new instance was started; the new one
    // has no arguments. Their lines come in either order.
    std::vector<std::string> Rest{Lines[1], Lines[2]};
    const auto Terminated = std::find(Rest.begin(), Rest.end(), "terminated");
    ASSERT_NE(Terminated, Rest.end()) << Lines[1] << " / " << Lines[2];
    Rest.erase(Terminated);
    EXPECT_EQ(Rest[0].find("restart"), std::string::npos) << Rest[0];
    EXPECT_NE(Rest[0].find("twk-test-child"), std::string::npos) << Rest[0];
}

// The paint program of the system folder gets the image's path in quotes; a
// system folder without one gets nothing started. (Wine has no paint program:
// the test child stands in for it, in the private prefix, for the test.)
TEST_F(Win32SysUtils, EditWithMSPaintStartsTheSystemsPaintProgramOnly)
{
    wchar_t System[MAX_PATH + 1] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_SYSTEM, nullptr, SHGFP_TYPE_CURRENT, System)));
    const fs::path Paint = fs::path(System) / "mspaint.exe";
    ASSERT_FALSE(fs::exists(Paint)) << "the test puts its stand-in where the system has a paint program of its own";
    const fs::path Image = Dir / "an image.png";
    Tarnwick::Test::WriteFileBytes(Image, Tarnwick::Test::ToBytes("x"));
    EXPECT_FALSE(TSysUtils::EditWithMSPaint(U(Image)));

    fs::copy_file(ToWide(ChildPath()), Paint);
    const bool Started = TSysUtils::EditWithMSPaint(U(Image));
    const std::vector<std::string> Lines = RecordLines(1);
    std::error_code Ignored;
    Tarnwick::Test::PumpMessagesUntil([&] { return fs::remove(Paint, Ignored); });
    EXPECT_TRUE(Started);
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_NE(Lines[0].find(Quoted(Image)), std::string::npos) << Lines[0];
}

// ---- names, folders and shortcuts -----------------------------------------------

TEST(Win32SysUtilsNames, NamesAndFoldersAreTheSystemsOwn)
{
    EXPECT_EQ(TSysUtils::GetComputerNetName(), FromWide(Variable(L"COMPUTERNAME")));
    EXPECT_FALSE(TSysUtils::GetComputerNetName().empty());
    EXPECT_EQ(TSysUtils::GetUserFromWindows(), FromWide(Variable(L"USERNAME")));
    EXPECT_NE(TSysUtils::GetUserFromWindows(), "Unknown");
    const std::string ProgramFiles = TSysUtils::GetProgramFilesDirPath();
    EXPECT_EQ(ProgramFiles, Shared::WithOneTrailingDelimiter(FromWide(Variable(L"ProgramFiles"))));
    EXPECT_TRUE(fs::is_directory(ToWide(ProgramFiles))) << ProgramFiles;
    EXPECT_EQ(TSysUtils::GetSystemAppsDirPath(),
              Shared::WithOneTrailingDelimiter(FromWide(Variable(L"SystemRoot"))) + "SystemApps\\");
}

// A shortcut written through the shell's own link object is read back; any
// other file names no target.
TEST(Win32SysUtilsNames, ShortcutTargetsAreRead)
{
    Tarnwick::Test::TTempDir Dir;
    const fs::path Target = Dir / "target file.txt";
    Tarnwick::Test::WriteFileBytes(Target, Tarnwick::Test::ToBytes("x"));
    const fs::path Shortcut = Dir / "shortcut.lnk";
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); // already done on this thread is fine
    IShellLinkW* Link = nullptr;
    ASSERT_TRUE(SUCCEEDED(
        CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, reinterpret_cast<void**>(&Link))));
    Link->SetPath(Target.wstring().c_str());
    IPersistFile* File = nullptr;
    ASSERT_TRUE(SUCCEEDED(Link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&File))));
    const HRESULT Saved = File->Save(Shortcut.wstring().c_str(), TRUE);
    File->Release();
    Link->Release();
    ASSERT_TRUE(SUCCEEDED(Saved));

    EXPECT_EQ(TSysUtils::GetLnkFilePath(U(Shortcut)), U(Target));
    EXPECT_EQ(TSysUtils::GetLnkFilePath(U(Target)), "");
    EXPECT_EQ(TSysUtils::GetLnkFilePath(U(Dir / "missing.lnk")), "");
}

} // namespace
