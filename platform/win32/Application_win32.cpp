// The application object and message loop on Win32.
#include "platform/Application.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <memory>
#include <vector>

#include "shared/text/Utf8.h"

namespace Tarnwick::Platform {
namespace {

using TWork = std::function<void()>;

constexpr UINT RunWorkMessage = WM_APP + 1;
bool Ready = false;
HWND QueueWindow = nullptr;

LRESULT CALLBACK QueueWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == RunWorkMessage) {
        std::unique_ptr<TWork> work(reinterpret_cast<TWork*>(lParam));
        (*work)();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A message-only window of the user-interface thread that runs queued work.
HWND CreateQueueWindow()
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = QueueWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TwkQueue";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

// The command line as UTF-8 arguments, whatever the process's code page:
// the narrow arguments the C runtime makes lose what the code page lacks.
void TakeUtf8Arguments(int& argc, char**& argv)
{
    static std::vector<std::string> texts;
    static std::vector<char*> pointers;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return;
    texts.clear();
    for (int i = 0; i < count; ++i)
        texts.push_back(Shared::Utf8::FromWide(wide[i]));
    LocalFree(wide);
    pointers.clear();
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    argc = count;
    argv = pointers.data();
}

void DispatchOne(MSG& message)
{
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

} // namespace

bool TApplication::Initialize(int& argc, char**& argv)
{
    if (Ready)
        return true;
    TakeUtf8Arguments(argc, argv);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    QueueWindow = CreateQueueWindow();
    Ready = QueueWindow != nullptr;
    return Ready;
}

bool TApplication::Initialized()
{
    return Ready;
}

void TApplication::Run()
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchOne(message);
}

void TApplication::Terminate()
{
    PostQuitMessage(0);
}

void TApplication::ProcessMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam)); // for the loop that waits for it
            return;
        }
        DispatchOne(message);
    }
}

void TApplication::Queue(std::function<void()> work)
{
    auto* item = new TWork(std::move(work));
    if (!PostMessageW(QueueWindow, RunWorkMessage, 0, reinterpret_cast<LPARAM>(item)))
        delete item;
}

void TApplication::SetTitle(const std::string&)
{
    // Windows names an application by its windows' captions and its
    // executable's version information; there is nothing else to set.
}

void TApplication::SetIdentity(const std::string& name)
{
    // The taskbar groups the app's windows, and pins it, under this ID.
    SetCurrentProcessExplicitAppUserModelID(Shared::Utf8::ToWide(name).c_str());
}

} // namespace Tarnwick::Platform
