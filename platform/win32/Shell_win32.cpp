// The shell of the Windows runtime: programs and documents through
// ShellExecuteExW, commands through "cmd.exe /C" on a thread of their own
// with their output captured through a pipe, window captions through
// EnumWindows and the session through ExitWindowsEx.
#include "platform/Shell.h"

#include "platform/win32/UiThread_win32.h"
#include "shared/system/SystemError.h"
#include "shared/text/Utf8.h"

#include <algorithm>
#include <array>
#include <cwctype>
#include <stdexcept>
#include <thread>
#include <utility>

#include <windows.h>
#include <shellapi.h>

// winuser.h names a macro after the function our interface declares.
#undef ExitWindows

namespace Tarnwick::Platform {
namespace {

using Shared::Utf8::FromWide;
using Shared::Utf8::ToWide;
using Win32::PostToUiThread;

// Bytes asked for by each read of a command's output.
constexpr DWORD OutputChunkSize = 4096;

class THandle {
public:
    THandle() = default;
    explicit THandle(HANDLE Handle) : FHandle(Handle == INVALID_HANDLE_VALUE ? nullptr : Handle) {}
    ~THandle() { Close(); }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    HANDLE Get() const { return FHandle; }
    HANDLE* Out() { return &FHandle; }
    void Close()
    {
        if (FHandle != nullptr)
            CloseHandle(FHandle);
        FHandle = nullptr;
    }
    explicit operator bool() const { return FHandle != nullptr; }

private:
    HANDLE FHandle = nullptr;
};

// The system's message for its last error, alone: what the page is answered.
[[noreturn]] void ThrowLastError()
{
    throw std::runtime_error(Shared::SystemMessage(GetLastError()));
}

// Asks the shell to open File with Parameters, owned by the active window,
// and throws the system's message when it refuses.
void ShellOpen(const std::wstring& File, const std::wstring& Parameters)
{
    SHELLEXECUTEINFOW Info{};
    Info.cbSize = sizeof(Info);
    Info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    Info.hwnd = GetActiveWindow();
    Info.lpVerb = L"open";
    Info.lpFile = File.c_str();
    Info.lpParameters = Parameters.empty() ? nullptr : Parameters.c_str();
    Info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&Info))
        ThrowLastError();
}

// ---- commands --------------------------------------------------------------

// The null device as an inheritable handle, for the command's standard input.
THandle OpenNullDevice()
{
    SECURITY_ATTRIBUTES Inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return THandle(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &Inherit, OPEN_EXISTING, 0,
                               nullptr));
}

// A job that ends the processes in it when the app ends (its last handle
// closes with the app); null when the system refuses one.
HANDLE CommandJob()
{
    HANDLE Job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION Limits{};
    Limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (Job != nullptr &&
        !SetInformationJobObject(Job, JobObjectExtendedLimitInformation, &Limits, sizeof(Limits))) {
        CloseHandle(Job);
        return nullptr;
    }
    return Job;
}

// Lets what a command that has ended left running (a program it started on
// its own) go on when the job's handle closes.
void ReleaseJob(const THandle& Job)
{
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION Limits{};
    if (Job)
        SetInformationJobObject(Job.Get(), JobObjectExtendedLimitInformation, &Limits, sizeof(Limits));
}

// Starts "cmd.exe /C CommandLine" with its standard output and standard
// error on Output and its standard input on Input, suspended until it is in
// Job (when there is one). Only these two handles are inherited, so that the
// pipe of a command running at the same time does not stay open in this one.
bool StartCommand(const std::string& CommandLine, const std::string& WorkingDir, bool ShowWindow, HANDLE Input,
                  HANDLE Output, const THandle& Job, PROCESS_INFORMATION& Process)
{
    std::array<HANDLE, 2> Inherited{Input, Output};
    SIZE_T ListSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &ListSize);
    std::vector<std::byte> ListBuffer(ListSize);
    auto* List = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(ListBuffer.data());
    if (!InitializeProcThreadAttributeList(List, 1, 0, &ListSize))
        return false;
    const bool Listed = UpdateProcThreadAttribute(List, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, Inherited.data(),
                                                  sizeof(Inherited), nullptr, nullptr);
    STARTUPINFOEXW Startup{};
    Startup.StartupInfo.cb = sizeof(Startup);
    Startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    Startup.StartupInfo.wShowWindow = static_cast<WORD>(ShowWindow ? SW_SHOWNORMAL : SW_HIDE);
    Startup.StartupInfo.hStdInput = Input;
    Startup.StartupInfo.hStdOutput = Output;
    Startup.StartupInfo.hStdError = Output;
    Startup.lpAttributeList = Listed ? List : nullptr;
    std::wstring Line = L"cmd.exe /C " + ToWide(CommandLine);
    const std::wstring Folder = ToWide(WorkingDir);
    const DWORD Flags = (Listed ? EXTENDED_STARTUPINFO_PRESENT : 0) | (ShowWindow ? 0 : CREATE_NO_WINDOW) |
                        CREATE_SUSPENDED;
    const bool Started = CreateProcessW(nullptr, Line.data(), nullptr, nullptr, TRUE, Flags, nullptr,
                                        Folder.empty() ? nullptr : Folder.c_str(), &Startup.StartupInfo, &Process);
    DeleteProcThreadAttributeList(List);
    if (Started) {
        if (Job)
            AssignProcessToJobObject(Job.Get(), Process.hProcess);
        ResumeThread(Process.hThread);
    }
    return Started;
}

struct TCommandResult {
    std::string Output;
    std::string Failure;
};

// Everything the command writes until it closes its output, decoded as a
// whole from the system's ANSI code page (so that no character is cut at a
// read's border); empty when it cannot be started. Past the output limit the
// command is ended with all it started, and the result is the failure.
TCommandResult RunCommand(const std::string& CommandLine, const std::string& WorkingDir, bool ShowWindow)
{
    THandle ReadEnd;
    THandle WriteEnd;
    SECURITY_ATTRIBUTES Inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(ReadEnd.Out(), WriteEnd.Out(), &Inherit, 0))
        return {};
    SetHandleInformation(ReadEnd.Get(), HANDLE_FLAG_INHERIT, 0);
    const THandle Input = OpenNullDevice();
    const THandle Job(CommandJob());
    PROCESS_INFORMATION Process{};
    const bool Started =
        StartCommand(CommandLine, WorkingDir, ShowWindow, Input.Get(), WriteEnd.Get(), Job, Process);
    WriteEnd.Close();
    if (!Started)
        return {};
    const THandle ProcessHandle(Process.hProcess);
    const THandle ThreadHandle(Process.hThread);
    std::string Bytes;
    std::array<char, OutputChunkSize> Chunk;
    DWORD Read = 0;
    while (ReadFile(ReadEnd.Get(), Chunk.data(), OutputChunkSize, &Read, nullptr) && Read > 0) {
        if (Bytes.size() + Read > CommandOutputLimit) {
            if (!Job || !TerminateJobObject(Job.Get(), 1))
                TerminateProcess(ProcessHandle.Get(), 1);
            return {std::string(), CommandOutputLimitFailure};
        }
        Bytes.append(Chunk.data(), Read);
    }
    WaitForSingleObject(ProcessHandle.Get(), INFINITE);
    ReleaseJob(Job);
    return {FromWide(ToWide(Bytes, CP_ACP)), std::string()};
}

// ---- windows and the session -----------------------------------------------

BOOL CALLBACK CollectCaption(HWND Window, LPARAM Data)
{
    auto& Captions = *reinterpret_cast<std::vector<std::string>*>(Data);
    const int Length = GetWindowTextLengthW(Window);
    if (Length <= 0)
        return TRUE;
    std::wstring Caption(static_cast<std::size_t>(Length) + 1, L'\0');
    Caption.resize(static_cast<std::size_t>(GetWindowTextW(Window, Caption.data(), Length + 1)));
    const bool Blank = std::all_of(Caption.begin(), Caption.end(), [](wchar_t C) { return std::iswspace(C) != 0; });
    if (!Blank)
        Captions.push_back(FromWide(Caption));
    return TRUE;
}

// Enables the shutdown privilege in the process's token; a failure here
// shows as the refusal of the request that needs it.
void EnableShutdownPrivilege()
{
    THandle Token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, Token.Out()))
        return;
    TOKEN_PRIVILEGES Privileges{};
    Privileges.PrivilegeCount = 1;
    Privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &Privileges.Privileges[0].Luid))
        AdjustTokenPrivileges(Token.Get(), FALSE, &Privileges, 0, nullptr, nullptr);
}

UINT ExitWindowsFlags(TExitWindowsKind Kind)
{
    switch (Kind) {
    case TExitWindowsKind::LogOff:
        return EWX_LOGOFF | EWX_FORCE;
    case TExitWindowsKind::Reboot:
        return EWX_REBOOT | EWX_FORCE;
    case TExitWindowsKind::ShutDown:
        break;
    }
    return EWX_SHUTDOWN | EWX_FORCE;
}

class TWin32Shell final : public IShell {
public:
    void Execute(const std::string& FilePath, const std::string& Arguments) override
    {
        ShellOpen(ToWide(FilePath), ToWide(Arguments));
    }

    void Explore(const std::string& FilePath, std::function<void(std::string Failure)> OnEnded) override
    {
        ShellOpen(L"explorer.exe", L"/select,\"" + ToWide(FilePath) + L"\"");
        OnEnded(std::string());
    }

    void Command(const std::string& CommandLine, const std::string& WorkingDir, bool ShowWindow,
                 std::function<void(std::string Output, std::string Failure)> OnEnded) override
    {
        std::thread([CommandLine, WorkingDir, ShowWindow, OnEnded = std::move(OnEnded)]() mutable {
            TCommandResult Result = RunCommand(CommandLine, WorkingDir, ShowWindow);
            PostToUiThread([OnEnded = std::move(OnEnded), Result = std::move(Result)]() mutable {
                OnEnded(std::move(Result.Output), std::move(Result.Failure));
            });
        }).detach();
    }

    std::vector<std::string> WindowCaptions() override
    {
        std::vector<std::string> Captions;
        EnumWindows(CollectCaption, reinterpret_cast<LPARAM>(&Captions));
        return Captions;
    }

    void ExitWindows(TExitWindowsKind Kind, std::function<void(std::string Failure)> OnEnded) override
    {
        EnableShutdownPrivilege();
        if (!ExitWindowsEx(ExitWindowsFlags(Kind), 0))
            ThrowLastError();
        OnEnded(std::string());
    }
};

} // namespace

std::unique_ptr<IShell> CreateSystemShell()
{
    Win32::BindUiThread();
    return std::make_unique<TWin32Shell>();
}

} // namespace Tarnwick::Platform
