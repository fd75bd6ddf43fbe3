// The common item dialogs on the virtual display: a thread of the test plays
// the user, finding the dialog by its title and pressing its buttons, while
// the test runs the message loop that shows it.
#include "platform/FileDialogs.h"

#include "shared/text/Utf8.h"
#include "unit/TestSupport.h"
#include "unit/Win32TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

namespace {

using namespace Tarnwick;
using TOutcome = std::optional<std::optional<std::string>>;

BOOL CALLBACK CancelWindow(HWND Window, LPARAM)
{
    PostMessageW(Window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return TRUE;
}

// Plays the user: waits for the window titled Title, notes that it appeared
// and presses Button in it. A dialog that stays (one that refused the
// choice with a message box of its own) is cancelled with everything its
// thread shows, so that the test fails instead of waiting for ever.
class TDialogDriver {
public:
    TDialogDriver(std::wstring Title, int Button)
        : FThread([this, Title = std::move(Title), Button] {
              HWND Dialog = nullptr;
              Appeared = WaitUntil([&] { return (Dialog = FindWindowW(nullptr, Title.c_str())) != nullptr; });
              if (Dialog == nullptr)
                  return;
              PostMessageW(Dialog, WM_COMMAND, MAKEWPARAM(Button, BN_CLICKED), 0);
              const DWORD Thread = GetWindowThreadProcessId(Dialog, nullptr);
              while (!WaitUntil([&] { return !IsWindow(Dialog); }))
                  EnumThreadWindows(Thread, CancelWindow, 0);
          })
    {
    }
    ~TDialogDriver() { FThread.join(); }
    TDialogDriver(const TDialogDriver&) = delete;
    TDialogDriver& operator=(const TDialogDriver&) = delete;

    std::atomic<bool> Appeared = false;

private:
    // Polls for a window's coming or going, not for an outcome.
    template <typename TCondition> static bool WaitUntil(const TCondition& Done)
    {
        const auto Deadline = std::chrono::steady_clock::now() + Tarnwick::Test::Win32PatientWait;
        while (!Done()) {
            if (std::chrono::steady_clock::now() >= Deadline)
                return false;
            Sleep(20);
        }
        return true;
    }

    std::thread FThread;
};

class Win32FileDialogs : public testing::Test {
protected:
    std::unique_ptr<Platform::IFileDialogs> Dialogs = Platform::CreateFileDialogs();
    Tarnwick::Test::TTempDir Dir;
    TOutcome Outcome;

    Platform::TFileDialogClosed Keep()
    {
        return [this](std::optional<std::string> Path) { Outcome = std::move(Path); };
    }
};

TEST_F(Win32FileDialogs, OpenAnswersTheChosenFileAfterTheCallHasReturned)
{
    Tarnwick::Test::WriteFileBytes(Dir / "pick me.txt", Tarnwick::Test::ToBytes("x"));
    const std::string Path = Shared::Utf8::FromWide((Dir / "pick me.txt").wstring());
    Platform::TFileDialogOptions Options;
    Options.Title = "Open a test file";
    Options.FileName = Path;
    Options.FileTypes = {{"Text files", "*.txt"}};
    ASSERT_TRUE(Dialogs->OpenFile(Options, Keep()));
    EXPECT_FALSE(Outcome) << "closed before the loop ran";
    // One dialog of a kind at a time.
    EXPECT_FALSE(Dialogs->OpenFile(Options, [](std::optional<std::string>) { ADD_FAILURE() << "second dialog"; }));

    TDialogDriver User(L"Open a test file", IDOK);
    ASSERT_TRUE(Tarnwick::Test::PumpMessagesUntil([&] { return Outcome.has_value(); }));
    EXPECT_TRUE(User.Appeared);
    EXPECT_EQ(*Outcome, std::make_optional(Path));
}

// The dialogs carry only the flags the runtime sets: the open dialog takes
// the name of a file that does not exist yet, and the save dialog a name in a
// folder that does not exist yet (the system's defaults refuse both).
TEST_F(Win32FileDialogs, OpenAndSaveAcceptNamesThatDoNotExist)
{
    struct TCase {
        bool Save;
        std::filesystem::path Path;
    };
    const std::vector<TCase> Cases = {
        {false, Dir / "not there.txt"},
        {true, Dir / "no folder" / "new.txt"},
    };
    for (const TCase& Case : Cases) {
        const std::string Path = Shared::Utf8::FromWide(Case.Path.wstring());
        Platform::TFileDialogOptions Options;
        Options.Title = Case.Save ? "Save a new test file" : "Open a new test file";
        Options.FileName = Path;
        Outcome.reset();
        ASSERT_TRUE(Case.Save ? Dialogs->SaveFile(Options, Keep()) : Dialogs->OpenFile(Options, Keep()));
        TDialogDriver User(Shared::Utf8::ToWide(Options.Title), IDOK);
        ASSERT_TRUE(Tarnwick::Test::PumpMessagesUntil([&] { return Outcome.has_value(); })) << Path;
        EXPECT_TRUE(User.Appeared) << Path;
        EXPECT_EQ(*Outcome, std::make_optional(Path));
    }
}

TEST_F(Win32FileDialogs, CancelledFolderPickAnswersNothingAndAllowsTheNextDialog)
{
    ASSERT_TRUE(Dialogs->SelectFolder("Pick a test folder", Keep()));
    {
        TDialogDriver User(L"Pick a test folder", IDCANCEL);
        ASSERT_TRUE(Tarnwick::Test::PumpMessagesUntil([&] { return Outcome.has_value(); }));
        EXPECT_TRUE(User.Appeared);
    }
    EXPECT_EQ(*Outcome, std::nullopt);
    Outcome.reset();
    EXPECT_TRUE(Dialogs->SelectFolder("Pick a test folder again", Keep()));
    TDialogDriver User(L"Pick a test folder again", IDCANCEL);
    ASSERT_TRUE(Tarnwick::Test::PumpMessagesUntil([&] { return Outcome.has_value(); }));
}

} // namespace
