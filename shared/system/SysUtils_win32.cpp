// TSysUtils on Windows: the engine check through the loader library, the
// shell's open and elevation.
#include "shared/system/SysUtils.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <filesystem>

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

// Keeps the user interface alive (the splash animates) until `process` ends.
void WaitProcessingMessages(HANDLE process)
{
    while (MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));
                WaitForSingleObject(process, INFINITE);
                return;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

// ShellExecuteExW with `verb`; the process handle when `wait` asks for it.
bool Execute(const wchar_t* verb, void* owner, const std::string& file, const std::string& parameters, HANDLE* process)
{
    const std::wstring wideFile = ToWide(file);
    const std::wstring wideParameters = ToWide(parameters);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | (process ? SEE_MASK_NOCLOSEPROCESS : 0);
    info.hwnd = static_cast<HWND>(owner);
    info.lpVerb = verb;
    info.lpFile = wideFile.c_str();
    info.lpParameters = wideParameters.empty() ? nullptr : wideParameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info))
        return false;
    if (process)
        *process = info.hProcess;
    return true;
}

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
    HANDLE process = nullptr;
    if (!Execute(L"runas", AHandle, FilePath, Params, &process) || !process)
        return 0;
    WaitProcessingMessages(process);
    DWORD exitCode = 0;
    GetExitCodeProcess(process, &exitCode);
    CloseHandle(process);
    return static_cast<int>(exitCode);
}

bool TSysUtils::ShellExec(const std::string& FilePath, const std::string& Arguments)
{
    return Execute(nullptr, nullptr, FilePath, Arguments, nullptr);
}

} // namespace Tarnwick::Shared
