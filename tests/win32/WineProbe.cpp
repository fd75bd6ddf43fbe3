// Reads and drives the windows of other programs under Wine for the
// end-to-end tests: finds top-level windows by program, title and controls,
// prints them with the texts of their controls, presses buttons, closes
// windows through their system menu and types text. One command per run,
// or with "serve" one command per line of standard input (fields separated
// by tabs), each answer ended by a line "end<TAB>STATUS".
//
// A window is named by EXE TITLE CONTROL: the file name of its program
// ("*": any), its exact title, and "" (any), "CLASS" (it has a control of
// that class) or "!CLASS" (it has none).
//   wait EXE TITLE CONTROL TIMEOUT_MS   waits for such a visible window and
//                                       prints it; status 1 on timeout
//   gone EXE TITLE CONTROL TIMEOUT_MS   waits until none is visible
//   count EXE TITLE CONTROL             prints "count<TAB>N"
//   press EXE TITLE CONTROL BUTTON      clicks the button captioned BUTTON
//   close EXE TITLE CONTROL             the close box (system menu Close)
//   type EXE TITLE CONTROL TEXT         types TEXT into its focused control
//   key EXE TITLE CONTROL VK            posts a press and release of the
//                                       virtual key VK (decimal) to the
//                                       window's queue (an open menu of the
//                                       window reads its keys from there)
//   post EXE TITLE CONTROL M,W,L        posts message M (decimal) with
//                                       wParam W and lParam L to the window
//   postclass EXE CLASS "" M,W,L        the same to the message-only window
//                                       of class CLASS of the program (a
//                                       notification-area icon's window)
// Window lines: "window<TAB>class<TAB>title<TAB>left,top,width,height",
// "client<TAB>width,height", then "control<TAB>class<TAB>text" per control.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr DWORD PollMs = 50;

std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring Wide(const std::string& text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::wstring TextOf(HWND window)
{
    wchar_t buffer[4096] = {};
    // WM_GETTEXT reaches controls of other processes too.
    SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000, nullptr);
    return buffer;
}

std::wstring ClassOf(HWND window)
{
    wchar_t buffer[256] = {};
    GetClassNameW(window, buffer, 256);
    return buffer;
}

// The file name of the program that owns `window`, in lower case.
std::wstring ProgramOf(HWND window)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return {};
    wchar_t path[MAX_PATH * 2] = {};
    DWORD size = MAX_PATH * 2;
    const BOOL found = QueryFullProcessImageNameW(process, 0, path, &size);
    CloseHandle(process);
    if (!found)
        return {};
    std::wstring name(path);
    name = name.substr(name.find_last_of(L"\\/") + 1);
    CharLowerW(name.data());
    return name;
}

struct TFilter {
    std::wstring Program;
    std::wstring Title;
    std::wstring Control;
};

BOOL CALLBACK MatchControlClass(HWND control, LPARAM data)
{
    auto* wanted = reinterpret_cast<std::pair<std::wstring, bool>*>(data);
    if (ClassOf(control) == wanted->first) {
        wanted->second = true;
        return FALSE;
    }
    return TRUE;
}

bool ControlsMatch(HWND window, const std::wstring& filter)
{
    if (filter.empty())
        return true;
    const bool negated = filter[0] == L'!';
    std::pair<std::wstring, bool> wanted{negated ? filter.substr(1) : filter, false};
    EnumChildWindows(window, MatchControlClass, reinterpret_cast<LPARAM>(&wanted));
    return wanted.second != negated;
}

bool Matches(HWND window, const TFilter& filter)
{
    if (!IsWindowVisible(window) || TextOf(window) != filter.Title)
        return false;
    if (filter.Program != L"*") {
        std::wstring program = filter.Program;
        CharLowerW(program.data());
        if (ProgramOf(window) != program)
            return false;
    }
    return ControlsMatch(window, filter.Control);
}

struct TSearch {
    const TFilter* Filter;
    std::vector<HWND> Found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<TSearch*>(data);
    if (Matches(window, *search->Filter))
        search->Found.push_back(window);
    return TRUE;
}

std::vector<HWND> FindAll(const TFilter& filter)
{
    TSearch search{&filter, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

HWND FindOne(const TFilter& filter)
{
    const std::vector<HWND> found = FindAll(filter);
    return found.empty() ? nullptr : found.front();
}

// Waits until a window matches (present) or none does; false when the time
// is up. `found` is the window found.
bool WaitFor(const TFilter& filter, DWORD timeoutMs, bool present, HWND& found)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        found = FindOne(filter);
        if ((found != nullptr) == present)
            return true;
        if (GetTickCount64() >= end)
            return false;
        Sleep(PollMs);
    }
}

BOOL CALLBACK PrintControl(HWND control, LPARAM)
{
    if (IsWindowVisible(control))
        std::printf("control\t%s\t%s\n", Utf8(ClassOf(control)).c_str(), Utf8(TextOf(control)).c_str());
    return TRUE;
}

void PrintWindow(HWND window)
{
    RECT frame{};
    GetWindowRect(window, &frame);
    std::printf("window\t%s\t%s\t%ld,%ld,%ld,%ld\n", Utf8(ClassOf(window)).c_str(), Utf8(TextOf(window)).c_str(),
                frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
    RECT client{};
    GetClientRect(window, &client);
    std::printf("client\t%ld,%ld\n", client.right, client.bottom);
    EnumChildWindows(window, PrintControl, 0);
}

struct TButtonSearch {
    std::wstring Caption;
    HWND Found = nullptr;
};

BOOL CALLBACK MatchButton(HWND control, LPARAM data)
{
    auto* search = reinterpret_cast<TButtonSearch*>(data);
    if (ClassOf(control) == L"Button" && TextOf(control) == search->Caption && IsWindowVisible(control)) {
        search->Found = control;
        return FALSE;
    }
    return TRUE;
}

int Press(HWND window, const std::wstring& caption)
{
    TButtonSearch search{caption};
    EnumChildWindows(window, MatchButton, reinterpret_cast<LPARAM>(&search));
    if (!search.Found) {
        std::printf("error\tno button \"%s\"\n", Utf8(caption).c_str());
        return 1;
    }
    PostMessageW(search.Found, BM_CLICK, 0, 0);
    return 0;
}

// Types into the window's focused control through its message queue: a
// character, then the key's release, per character. (No key-down messages:
// the program's loop would translate them into characters of its own.)
int Type(HWND window, const std::wstring& text)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    if (!GetGUIThreadInfo(thread, &info) || !info.hwndFocus) {
        std::printf("error\tthe window's thread has no focused control\n");
        return 1;
    }
    for (wchar_t c : text) {
        const SHORT key = VkKeyScanW(c);
        const WPARAM virtualKey = key == -1 ? VK_PACKET : static_cast<WPARAM>(LOBYTE(key));
        PostMessageW(info.hwndFocus, WM_CHAR, c, 1);
        PostMessageW(info.hwndFocus, WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
    }
    return 0;
}

// "M,W,L" posted to the window.
int PostTo(HWND window, const std::wstring& message)
{
    unsigned long long fields[3] = {};
    if (std::swscanf(message.c_str(), L"%llu,%llu,%llu", &fields[0], &fields[1], &fields[2]) != 3) {
        std::printf("error\tnot M,W,L: \"%s\"\n", Utf8(message).c_str());
        return 2;
    }
    return PostMessageW(window, static_cast<UINT>(fields[0]), static_cast<WPARAM>(fields[1]),
                        static_cast<LPARAM>(fields[2]))
               ? 0
               : 1;
}

// The message-only window of class `className` that a program named
// `program` (lower case compared) owns.
HWND FindMessageWindow(const std::wstring& program, const std::wstring& className)
{
    std::wstring wanted = program;
    CharLowerW(wanted.data());
    for (HWND window = nullptr; (window = FindWindowExW(HWND_MESSAGE, window, className.c_str(), nullptr)) != nullptr;)
        if (wanted == L"*" || ProgramOf(window) == wanted)
            return window;
    return nullptr;
}

int Run(const std::vector<std::wstring>& args)
{
    if (args.size() < 4)
        return 2;
    const std::wstring& command = args[0];
    const TFilter filter{args[1], args[2], args[3]};
    const std::wstring extra = args.size() > 4 ? args[4] : L"";
    if (command == L"wait" || command == L"gone") {
        const DWORD timeout = extra.empty() ? 10000 : static_cast<DWORD>(_wtoi(extra.c_str()));
        HWND window = nullptr;
        if (!WaitFor(filter, timeout, command == L"wait", window))
            return 1;
        if (window)
            PrintWindow(window);
        return 0;
    }
    if (command == L"count") {
        std::printf("count\t%zu\n", FindAll(filter).size());
        return 0;
    }
    if (command == L"postclass") {
        const HWND target = FindMessageWindow(args[1], args[2]);
        if (!target) {
            std::printf("error\tno message window of class \"%s\"\n", Utf8(args[2]).c_str());
            return 1;
        }
        return PostTo(target, extra);
    }
    HWND window = FindOne(filter);
    if (!window) {
        std::printf("error\tno window \"%s\"\n", Utf8(filter.Title).c_str());
        return 1;
    }
    if (command == L"press")
        return Press(window, extra);
    if (command == L"close")
        return PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0) ? 0 : 1;
    if (command == L"type")
        return Type(window, extra);
    if (command == L"post")
        return PostTo(window, extra);
    if (command == L"key") {
        const auto key = static_cast<WPARAM>(_wtoi(extra.c_str()));
        const bool posted = PostMessageW(window, WM_KEYDOWN, key, 1) &&
                            PostMessageW(window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
        return posted ? 0 : 1;
    }
    return 2;
}

void Serve()
{
    char line[8192];
    while (std::fgets(line, sizeof line, stdin)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        std::vector<std::wstring> args;
        std::size_t start = 0;
        for (std::size_t tab; (tab = text.find('\t', start)) != std::string::npos; start = tab + 1)
            args.push_back(Wide(text.substr(start, tab - start)));
        args.push_back(Wide(text.substr(start)));
        const int status = Run(args);
        std::printf("end\t%d\n", status);
        std::fflush(stdout);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 2 && std::wstring(argv[1]) == L"serve") {
        Serve();
        return 0;
    }
    return Run(std::vector<std::wstring>(argv + 1, argv + argc));
}
