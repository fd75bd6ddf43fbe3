// Helpers of the tests that run the web view layer against the test engine.
#include "win32/EngineTestSupport.h"

#include <algorithm>
#include <chrono>

#include "platform/win32/WebView_win32.h"

namespace Tarnwick::Test {

std::string ExeFolder()
{
    // GetModuleFileNameW gives this program's full path; cutting after the last separator keeps
    // the trailing backslash, so file names can be appended directly.
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring text(path, n);
    text.resize(text.find_last_of(L"\\/") + 1);
    // Each UTF-16 unit is copied into a char as it stands.
    return std::string(text.begin(), text.end());
}

std::string EnginePath()
{
    return ExeFolder() + "WebView2LoaderWin64.dll";
}

ITestEngine& Engine()
{
    // The library is loaded once, through a function-local static, from the same file the browser
    // uses as its WebView2 loader; the engine comes from that library's named export, and the
    // pointer is null when the library or the export is missing.
    static ITestEngine* engine = [] {
        HMODULE module = LoadLibraryA(EnginePath().c_str());
        auto get = reinterpret_cast<Tarnwick::Test::TTestEngineExport>(
            reinterpret_cast<void*>(GetProcAddress(module, Tarnwick::Test::TestEngineExport)));
        return get ? get() : nullptr;
    }();
    return *engine;
}

bool RunUntil(const std::function<bool()>& done, int timeoutMs)
{
    // Returns true as soon as done() holds, checking it before each round, and false only once the
    // deadline has passed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Sleeps up to 5 ms or until new input arrives, so the loop neither spins nor misses
        // messages posted by the engine.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return true;
}

void Drain()
{
    // Five rounds without waiting, so that messages posted while earlier ones were being
    // dispatched are also handled.
    for (int round = 0; round < 5; ++round) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

bool Contains(const std::vector<std::string>& calls, const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

std::vector<std::string> CallsStartingWith(const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& call : Engine().Calls())
        if (call.rfind(prefix, 0) == 0)
            found.push_back(call);
    return found;
}

// A top-level window answering the control's shortcut test: Ctrl+S (as a
// key press) is its shortcut.
namespace {

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The message ID comes from the web view layer, and lParam points to the key message being
    // tested; returning 1 claims the key as a shortcut of the window.
    if (message == Tarnwick::WebView2::ShortCutMessage()) {
        const MSG* key = reinterpret_cast<const MSG*>(lParam);
        return key->message == WM_KEYDOWN && key->wParam == 'S';
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

HWND NewHostWindow()
{
    // Registers the window class once per process; later calls reuse it.
    static const bool registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = HostProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"TwkTestHost";
        return RegisterClassW(&windowClass) != 0;
    }();
    (void)registered;
    // The window is created without WS_VISIBLE, so tests that need focus must show it;
    // WS_CLIPCHILDREN keeps the host from painting over the control.
    return CreateWindowExW(0, L"TwkTestHost", L"host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 900, 700,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

} // namespace Tarnwick::Test
