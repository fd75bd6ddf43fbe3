/*
 * A message-only window is created once on the binding thread, and posted work reaches it as
 * messages carrying heap-allocated function objects. Its procedure takes each object back, runs it
 * and deletes it. PostToUiThread gives an object's ownership to the queue only when the post
 * succeeds. Helpers also make message windows that carry an owner, empty notification-icon data
 * and error text.
 */
#include "platform/win32/UiThread_win32.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace Tarnwick::Platform::Win32 {
namespace {

constexpr UINT RunWorkMessage = WM_APP + 0x71;
constexpr const wchar_t* QueueClassName = L"TarnwickUiThreadQueue";

// Atomic because PostToUiThread reads it from any thread while BindUiThread sets it.
std::atomic<HWND> QueueWindow{nullptr};

LRESULT CALLBACK QueueWindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam)
{
    if (Message == RunWorkMessage) {
        // Ownership returns here, so the work is deleted after it runs, even if it throws.
        const std::unique_ptr<std::function<void()>> Work(reinterpret_cast<std::function<void()>*>(LParam));
        (*Work)();
        return 0;
    }
    return DefWindowProcW(Window, Message, WParam, LParam);
}

} // namespace

HWND CreateMessageWindow(const wchar_t* ClassName, WNDPROC Procedure, void* Owner)
{
    WNDCLASSW Class{};
    Class.lpfnWndProc = Procedure;
    Class.hInstance = GetModuleHandleW(nullptr);
    Class.lpszClassName = ClassName;
    RegisterClassW(&Class); // fails harmlessly once the class exists
    const HWND Window =
        CreateWindowExW(0, ClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Class.hInstance, nullptr);
    if (Window != nullptr)
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Owner));
    return Window;
}

NOTIFYICONDATAW NotifyIconOf(HWND Window, UINT Id)
{
    NOTIFYICONDATAW Data{};
    Data.cbSize = sizeof(Data);
    Data.hWnd = Window;
    Data.uID = Id;
    return Data;
}

void BindUiThread()
{
    static std::once_flag Once;
    std::call_once(Once, [] { QueueWindow = CreateMessageWindow(QueueClassName, QueueWindowProc, nullptr); });
}

bool PostToUiThread(std::function<void()> Work)
{
    const HWND Window = QueueWindow;
    if (Window == nullptr)
        return false;
    auto Owned = std::make_unique<std::function<void()>>(std::move(Work));
    if (!PostMessageW(Window, RunWorkMessage, 0, reinterpret_cast<LPARAM>(Owned.get())))
        return false;
    // Released only once the post succeeded; on failure Owned still deletes the work.
    Owned.release();
    return true;
}

std::string LastErrorText(const std::string& What)
{
    return What + ": " + SystemMessage(GetLastError());
}

} // namespace Tarnwick::Platform::Win32
