// An installer for the end-to-end tests: it writes its command line to the
// file named by TWK_TEST_INSTALLER_STARTED, then waits until the file named
// by TWK_TEST_INSTALLER_GATE exists (or a minute passes) and ends with 0,
// having installed nothing.
#include <windows.h>

#include <string>

namespace {

std::wstring Variable(const wchar_t* name)
{
    wchar_t buffer[MAX_PATH * 2] = {};
    return GetEnvironmentVariableW(name, buffer, MAX_PATH * 2) ? buffer : L"";
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    const std::wstring started = Variable(L"TWK_TEST_INSTALLER_STARTED");
    const std::wstring gate = Variable(L"TWK_TEST_INSTALLER_GATE");
    if (!started.empty()) {
        HANDLE file = CreateFileW(started.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        const std::wstring line = GetCommandLineW();
        DWORD written = 0;
        WriteFile(file, line.data(), static_cast<DWORD>(line.size() * sizeof(wchar_t)), &written, nullptr);
        CloseHandle(file);
    }
    for (int i = 0; i < 1200 && !gate.empty(); ++i) {
        if (GetFileAttributesW(gate.c_str()) != INVALID_FILE_ATTRIBUTES)
            break;
        Sleep(50);
    }
    return 0;
}
