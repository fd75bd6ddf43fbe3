#include "platform/win32/UiThread_win32.h"

#include "shared/Utf8.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace Tarnwick::Platform::Win32 {
namespace {

constexpr UINT RunWorkMessage = WM_APP + 0x71;
constexpr const wchar_t* QueueClassName = L"TarnwickUiThreadQueue";

std::atomic<HWND> QueueWindow{nullptr};

LRESULT CALLBACK QueueWindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam)
{
    if (Message == RunWorkMessage) {
        const std::unique_ptr<std::function<void()>> Work(reinterpret_cast<std::function<void()>*>(LParam));
        (*Work)();
        return 0;
    }
    return DefWindowProcW(Window, Message, WParam, LParam);
}

HWND CreateQueueWindow()
{
    WNDCLASSW Class{};
    Class.lpfnWndProc = QueueWindowProc;
    Class.hInstance = GetModuleHandleW(nullptr);
    Class.lpszClassName = QueueClassName;
    RegisterClassW(&Class);
    return CreateWindowExW(0, QueueClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Class.hInstance, nullptr);
}

} // namespace

void BindUiThread()
{
    static std::once_flag Once;
    std::call_once(Once, [] { QueueWindow = CreateQueueWindow(); });
}

bool PostToUiThread(std::function<void()> Work)
{
    const HWND Window = QueueWindow;
    if (Window == nullptr)
        return false;
    auto Owned = std::make_unique<std::function<void()>>(std::move(Work));
    if (!PostMessageW(Window, RunWorkMessage, 0, reinterpret_cast<LPARAM>(Owned.get())))
        return false;
    Owned.release();
    return true;
}

std::string SystemMessage(DWORD Code)
{
    wchar_t* Buffer = nullptr;
    const DWORD Length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, Code, 0, reinterpret_cast<wchar_t*>(&Buffer), 0, nullptr);
    std::wstring Text(Buffer != nullptr ? Buffer : L"", Length);
    LocalFree(Buffer);
    while (!Text.empty() && (Text.back() == L' ' || Text.back() == L'\r' || Text.back() == L'\n' ||
                             Text.back() == L'.' || Text.back() == L'\t'))
        Text.pop_back();
    if (Text.empty())
        return "error " + std::to_string(Code);
    return Shared::Utf8::FromWide(Text);
}

std::string LastErrorText(const std::string& What)
{
    return What + ": " + SystemMessage(GetLastError());
}

} // namespace Tarnwick::Platform::Win32
