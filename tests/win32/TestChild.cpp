// A program the unit tests start through the system utilities under Wine. It
// appends one line to the file named by TWK_TEST_CHILD_RECORD: how it was
// asked to show its window ("show=" and the SW_ value, -1 when not asked) and
// its command line after a "|". Its arguments, in any order:
//   exit=N     ends with exit code N (else 0);
//   gate=PATH  first waits until PATH exists (at most a minute);
//   restart    starts itself anew through TSysUtils::RestartApplication,
//              whose terminate step appends a line "terminated".
#include "shared/system/SysUtils.h"
#include "shared/text/Utf8.h"

#include <string>

#include <windows.h>

namespace {

std::wstring Variable(const wchar_t* name)
{
    wchar_t buffer[MAX_PATH * 2] = {};
    return GetEnvironmentVariableW(name, buffer, MAX_PATH * 2) ? buffer : L"";
}

void AppendLine(const std::wstring& line)
{
    const std::wstring record = Variable(L"TWK_TEST_CHILD_RECORD");
    if (record.empty())
        return;
    HANDLE file = CreateFileW(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, 0, nullptr);
    const std::string text = Tarnwick::Shared::Utf8::FromWide(line) + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    STARTUPINFOW startup{};
    GetStartupInfoW(&startup);
    const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : -1;
    AppendLine(L"show=" + std::to_wstring(show) + L"|" + GetCommandLineW());
    int exitCode = 0;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg.rfind(L"exit=", 0) == 0)
            exitCode = std::stoi(arg.substr(5));
        else if (arg.rfind(L"gate=", 0) == 0) {
            for (int wait = 0; wait < 1200 && GetFileAttributesW(arg.substr(5).c_str()) == INVALID_FILE_ATTRIBUTES;
                 ++wait)
                Sleep(50);
        } else if (arg == L"restart")
            Tarnwick::Shared::TSysUtils::RestartApplication([] { AppendLine(L"terminated"); });
    }
    return exitCode;
}
