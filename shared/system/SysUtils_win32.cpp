// TSysUtils on Windows: the engine check through the loader library, the
// shell's open and elevation, programs started and waited for, the computer's
// and user's names and shortcut targets.
#include "shared/system/SysUtils.h"

#include <windows.h>

#include <lmcons.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "shared/text/Utf8.h"

namespace Tarnwick::Shared {
namespace {

using Utf8::ToWide;

// The loader library's export that reports the installed engine's version.
using TGetAvailableVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR browserExecutableFolder, LPWSTR* versionInfo);
constexpr const char* VersionExport = "GetAvailableCoreWebView2BrowserVersionString";

// The loader library last checked; one that reports an engine stays loaded,
// as the web view binds it.
std::string& LoaderPath()
{
    static std::string path;
    return path;
}

// Asks the loader library at `path` for the engine's version. A library
// that reports none is unloaded again: a loaded library's file cannot be
// deleted, and the installer flow deletes the per-user folder it lies in.
std::string VersionFromLoader(const std::string& path)
{
    HMODULE loader = LoadLibraryExW(ToWide(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!loader)
        return {};
    const auto version = reinterpret_cast<TGetAvailableVersion>(
        reinterpret_cast<void*>(GetProcAddress(loader, VersionExport)));
    LPWSTR text = nullptr;
    if (!version || FAILED(version(nullptr, &text)) || !text) {
        FreeLibrary(loader);
        return {};
    }
    std::string result = Utf8::FromWide(text);
    CoTaskMemFree(text);
    return result;
}

// Keeps the user interface alive (the splash animates) until `process` ends
// or the application is told to end (its quit message is left for the
// application's own loop). The process's exit code as last read: the
// system's still-active value when the wait stopped before it ended.
DWORD WaitProcessingMessages(HANDLE process)
{
    DWORD exitCode = STILL_ACTIVE;
    for (;;) {
        if (!GetExitCodeProcess(process, &exitCode) || exitCode != STILL_ACTIVE)
            return exitCode;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));
                return exitCode;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT);
    }
}

// How Execute starts a file.
struct TExecute {
    const wchar_t* Verb = L"open";
    HWND Owner = nullptr;
    int Show = SW_SHOWNORMAL;
    HANDLE* Process = nullptr; // receives the process handle when given
};

// ShellExecuteExW of `file` with `parameters` (none when empty) as `how`
// says; false, with the system's last error set, when the shell refuses.
bool Execute(const TExecute& how, const std::string& file, const std::string& parameters)
{
    const std::wstring wideFile = ToWide(file);
    const std::wstring wideParameters = ToWide(parameters);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | (how.Process ? SEE_MASK_NOCLOSEPROCESS : 0);
    info.hwnd = how.Owner;
    info.lpVerb = how.Verb;
    info.lpFile = wideFile.c_str();
    info.lpParameters = wideParameters.empty() ? nullptr : wideParameters.c_str();
    info.nShow = how.Show;
    if (!ShellExecuteExW(&info))
        return false;
    if (how.Process)
        *how.Process = info.hProcess;
    return true;
}

// Starts `commandLine` with CreateProcessW; the process's handles, or
// nothing when it could not be started.
std::optional<PROCESS_INFORMATION> StartProcess(const std::string& commandLine, DWORD creationFlags, int show)
{
    std::wstring mutableLine = ToWide(commandLine);
    if (mutableLine.empty())
        return std::nullopt;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, creationFlags, nullptr, nullptr,
                        &startup, &process))
        return std::nullopt;
    CloseHandle(process.hThread);
    return process;
}

// Waits without limit for the process to end, closes its handle and gives
// its exit code.
int WaitAndClose(HANDLE process)
{
    WaitForSingleObject(process, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process, &exitCode);
    CloseHandle(process);
    return static_cast<int>(exitCode);
}

// COM for this thread, as the shell's objects need it; left initialised (the
// thread's apartment is the user interface's for the rest of its life).
void UseCom()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

template <typename T> struct TComRelease {
    void operator()(T* object) const { object->Release(); }
};
template <typename T> using TComOwned = std::unique_ptr<T, TComRelease<T>>;

} // namespace

std::string TSysUtils::EngineLibraryPath()
{
    return LoaderPath();
}

std::string TSysUtils::GetEngineVersion()
{
    return LoaderPath().empty() ? std::string() : VersionFromLoader(LoaderPath());
}

bool TSysUtils::CheckEngineIsInstalled(const std::string& EngineLoaderPath)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(ToWide(EngineLoaderPath), error))
        return false;
    LoaderPath() = EngineLoaderPath;
    return !VersionFromLoader(EngineLoaderPath).empty();
}

int TSysUtils::ShellExecAsAdminAndWait(void* AHandle, const std::string& FilePath, const std::string& Params)
{
    // A declined elevation is a refused start: 0, as for any other.
    HANDLE process = nullptr;
    if (!Execute({L"runas", static_cast<HWND>(AHandle), SW_HIDE, &process}, FilePath, Params) || !process)
        return 0;
    const DWORD exitCode = WaitProcessingMessages(process);
    CloseHandle(process);
    return static_cast<int>(exitCode);
}

bool TSysUtils::ShellExec(const std::string& FilePath, const std::string& Arguments)
{
    return Execute({L"open", GetActiveWindow()}, FilePath, Arguments);
}

// ---- further operations ------------------------------------------------------

std::string TSysUtils::GetComputerNetName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &length) ? Utf8::FromWide(std::wstring(name, length)) : std::string();
}

std::string TSysUtils::GetUserFromWindows()
{
    wchar_t name[UNLEN + 1] = {};
    DWORD length = UNLEN + 1;
    return GetUserNameW(name, &length) && name[0] != L'\0' ? Utf8::FromWide(name) : std::string("Unknown");
}

bool TSysUtils::ShellOpen(const std::string& FilePath)
{
    return Execute({}, FilePath, "");
}

bool TSysUtils::RestartApplication(const std::function<void()>& Terminate)
{
    std::wstring self(MAX_PATH, L'\0');
    DWORD length = 0;
    while ((length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()))) == self.size())
        self.resize(self.size() * 2);
    if (length == 0 || !ShellOpen(Utf8::FromWide(self.substr(0, length))))
        return false;
    if (Terminate)
        Terminate();
    return true;
}

bool TSysUtils::EditWithMSPaint(const std::string& FilePath)
{
    const std::string paint = SpecialFolderPath(CSIDL_SYSTEM) + "mspaint.exe";
    std::error_code error;
    std::string quoted(1, '"'); // built piecewise: GCC 12 misreads "\"" + path + "\"" as an overlapping copy
    quoted += FilePath;
    quoted += '"';
    return std::filesystem::is_regular_file(ToWide(paint), error) && ShellExec(paint, quoted);
}

int TSysUtils::ExecAndWait(const std::string& CommandLine)
{
    const std::optional<PROCESS_INFORMATION> process = StartProcess(CommandLine, 0, SW_HIDE);
    return process ? WaitAndClose(process->hProcess) : -1;
}

bool TSysUtils::ExecCmd(const std::string& CMD, bool Wait)
{
    const std::optional<PROCESS_INFORMATION> process =
        StartProcess(CMD, CREATE_NEW_PROCESS_GROUP | NORMAL_PRIORITY_CLASS, SW_SHOWNORMAL);
    if (!process)
        return false;
    if (Wait)
        WaitAndClose(process->hProcess);
    else
        CloseHandle(process->hProcess);
    return true;
}

std::string TSysUtils::GetLnkFilePath(const std::string& LnkFilePath)
{
    UseCom();
    IShellLinkW* rawLink = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&rawLink))))
        return {};
    const TComOwned<IShellLinkW> link(rawLink);
    IPersistFile* rawFile = nullptr;
    if (FAILED(link->QueryInterface(IID_PPV_ARGS(&rawFile))))
        return {};
    const TComOwned<IPersistFile> file(rawFile);
    wchar_t target[MAX_PATH + 1] = {};
    if (FAILED(file->Load(ToWide(LnkFilePath).c_str(), STGM_READ)) ||
        link->GetPath(target, MAX_PATH + 1, nullptr, 0) != S_OK)
        return {};
    return Utf8::FromWide(target);
}

} // namespace Tarnwick::Shared
