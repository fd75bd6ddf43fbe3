// The script dialogs on Win32: one in-memory dialog template without
// controls; the message, the prompt's text box and the buttons are made
// when the dialog starts and laid out to fit the message.
#include "platform/win32/ScriptDialog_win32.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace Tarnwick::WebView2 {
namespace {

constexpr int MessageId = 100;
constexpr int TextBoxId = 101;

// Sizes in dialog units.
constexpr int MarginDu = 7;
constexpr int GapDu = 4;
constexpr int TextWidthDu = 240;
constexpr int TextBoxHeightDu = 12;
constexpr int ButtonWidthDu = 50;
constexpr int ButtonHeightDu = 14;

// The accept button's caption and the cancel button's (none for an alert,
// which only has OK).
std::pair<const wchar_t*, const wchar_t*> CaptionsOf(TScriptDialogKind kind)
{
    switch (kind) {
    case TScriptDialogKind::Alert:
        return {L"OK", nullptr};
    case TScriptDialogKind::LeavePage:
        return {L"&Leave Page", L"&Stay on Page"};
    default:
        return {L"OK", L"Cancel"};
    }
}

struct TDialogState {
    std::wstring Title;
    TScriptDialogKind Kind;
    std::wstring Message;
    std::wstring DefaultText;
    TScriptDialogAnswer Answer;
    HWND TextBox = nullptr;
};

// A captioned modal frame in the shell's dialog font, without controls.
const DLGTEMPLATE* DialogTemplate()
{
    static_assert(sizeof(DLGTEMPLATE) % sizeof(WORD) == 0);
    static const std::vector<WORD> words = [] {
        DLGTEMPLATE head{};
        head.style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
        head.cx = 100;
        head.cy = 50;
        std::vector<WORD> result(sizeof head / sizeof(WORD));
        std::memcpy(result.data(), &head, sizeof head);
        result.push_back(0); // no menu
        result.push_back(0); // the dialog class
        result.push_back(0); // the title is set when it starts
        result.push_back(8); // the font's size in points, then its name
        for (const wchar_t* c = L"MS Shell Dlg";; ++c) {
            result.push_back(static_cast<WORD>(*c));
            if (!*c)
                break;
        }
        return result;
    }();
    return reinterpret_cast<const DLGTEMPLATE*>(words.data());
}

POINT ToPixels(HWND dialog, int x, int y)
{
    RECT area{0, 0, x, y};
    MapDialogRect(dialog, &area);
    return {area.right, area.bottom};
}

HWND AddControl(HWND dialog, const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle, int id)
{
    HWND control = CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, dialog,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                   nullptr);
    SendMessageW(control, WM_SETFONT, SendMessageW(dialog, WM_GETFONT, 0, 0), FALSE);
    return control;
}

// The size `text` takes in `window`'s font, wrapped at `width` when given.
SIZE TextExtent(HWND window, const std::wstring& text, int width, UINT format)
{
    HDC dc = GetDC(window);
    HGDIOBJ before = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
    RECT area{0, 0, width, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, DT_CALCRECT | format);
    SelectObject(dc, before);
    ReleaseDC(window, dc);
    return {area.right, area.bottom};
}

// The buttons in a row ending at `right`, the accept button first (and
// first in the tab order) and the default.
void AddButtons(HWND dialog, TScriptDialogKind kind, int right, int top)
{
    const POINT size = ToPixels(dialog, ButtonWidthDu, ButtonHeightDu);
    const POINT gap = ToPixels(dialog, GapDu, GapDu);
    const auto [accept, cancel] = CaptionsOf(kind);
    std::vector<std::pair<HWND, int>> row; // each button with its width
    for (const auto& [caption, id] : {std::pair{accept, IDOK}, std::pair{cancel, IDCANCEL}}) {
        if (!caption)
            continue;
        HWND button =
            AddControl(dialog, L"Button", caption, WS_TABSTOP | (id == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0, id);
        const int width = std::max<int>(size.x, TextExtent(button, caption, 0, DT_SINGLELINE).cx + 4 * gap.x);
        row.emplace_back(button, width);
    }
    int x = right;
    for (const auto& [button, width] : row)
        x -= width + gap.x;
    for (const auto& [button, width] : row) {
        x += gap.x;
        MoveWindow(button, x, top, width, size.y, FALSE);
        x += width;
    }
}

// Centred on the owner, or on the work area without one.
void PlaceFrame(HWND dialog, int clientWidth, int clientHeight)
{
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
    RECT around{};
    HWND owner = GetWindow(dialog, GW_OWNER);
    if (!owner || !IsWindowVisible(owner) || !GetWindowRect(owner, &around))
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    SetWindowPos(dialog, nullptr, around.left + (around.right - around.left - width) / 2,
                 around.top + (around.bottom - around.top - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The message on top, wrapped; the prompt's text box under it; the buttons
// at the bottom right.
void Build(HWND dialog, TDialogState& state)
{
    SetWindowTextW(dialog, state.Title.c_str());
    const POINT margin = ToPixels(dialog, MarginDu, MarginDu);
    const POINT gap = ToPixels(dialog, GapDu, GapDu);
    const POINT textBox = ToPixels(dialog, TextWidthDu, TextBoxHeightDu);
    const int width = textBox.x;
    int y = margin.y;
    HWND message = AddControl(dialog, L"Static", state.Message.c_str(), SS_LEFT | SS_NOPREFIX, 0, MessageId);
    const SIZE text = TextExtent(message, state.Message, width, DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    MoveWindow(message, margin.x, y, width, text.cy, FALSE);
    y += text.cy + gap.y;
    if (state.Kind == TScriptDialogKind::Prompt) {
        state.TextBox = AddControl(dialog, L"Edit", state.DefaultText.c_str(), ES_AUTOHSCROLL | WS_TABSTOP,
                                   WS_EX_CLIENTEDGE, TextBoxId);
        MoveWindow(state.TextBox, margin.x, y, width, textBox.y, FALSE);
        y += textBox.y + gap.y;
    }
    y += gap.y;
    AddButtons(dialog, state.Kind, margin.x + width, y);
    y += ToPixels(dialog, 0, ButtonHeightDu).y + margin.y;
    PlaceFrame(dialog, width + 2 * margin.x, y);
}

std::wstring TextOf(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        auto& state = *reinterpret_cast<TDialogState*>(lParam);
        Build(dialog, state);
        HWND focus = state.TextBox ? state.TextBox : GetDlgItem(dialog, IDOK);
        SetFocus(focus);
        if (state.TextBox)
            SendMessageW(state.TextBox, EM_SETSEL, 0, -1);
        return FALSE; // the focus is set
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        auto& state = *reinterpret_cast<TDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
        state.Answer.Accepted = LOWORD(wParam) == IDOK;
        if (state.Answer.Accepted && state.TextBox)
            state.Answer.Text = TextOf(state.TextBox);
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

} // namespace

TScriptDialogAnswer ShowScriptDialog(HWND owner, const std::wstring& title, TScriptDialogKind kind,
                                     const std::wstring& message, const std::wstring& defaultText)
{
    TDialogState state{title, kind, message, defaultText, {}, nullptr};
    if (DialogBoxIndirectParamW(GetModuleHandleW(nullptr), DialogTemplate(), owner, DialogProc,
                                reinterpret_cast<LPARAM>(&state)) <= 0)
        return {}; // not shown, or gone without an answer
    return state.Answer;
}

} // namespace Tarnwick::WebView2
