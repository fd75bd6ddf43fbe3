// The message dialog on Win32: a task dialog with our buttons.
#include "platform/Dialogs.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>

#include "shared/text/Utf8.h"

namespace Tarnwick::Platform {
namespace {

using Shared::Utf8::ToWide;

// Without an owner the dialog is centred on the work area of the primary
// monitor, and stays above other windows.
void CenterAbove(HWND window)
{
    // The primary monitor is the one whose top-left corner is at (0, 0), so asking for that point
    // finds it, and the default flag covers the case where no monitor holds it.
    HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    RECT frame;
    GetWindowRect(window, &frame);
    const RECT& area = info.rcWork;
    // Centres the frame in the work area and keeps its size. A work area 1920 pixels wide starting
    // at 0 and a frame 400 pixels wide give a left edge of (1920 - 400) / 2 = 760. HWND_TOPMOST
    // lifts the dialog above other windows.
    SetWindowPos(window, HWND_TOPMOST, area.left + (area.right - area.left - (frame.right - frame.left)) / 2,
                 area.top + (area.bottom - area.top - (frame.bottom - frame.top)) / 2, 0, 0, SWP_NOSIZE);
    SetForegroundWindow(window);
}

// The task dialog answers Escape and the close box with IDCANCEL, which is
// mrCancel.
HRESULT CALLBACK OnDialogEvent(HWND window, UINT notification, WPARAM, LPARAM, LONG_PTR)
{
    // Only creation is acted on. Every notification returns S_OK, so a button press closes the
    // dialog as usual.
    if (notification == TDN_CREATED)
        CenterAbove(window);
    return S_OK;
}

} // namespace

int ShowMessageDialog(const std::string& Text, TMsgDlgType Kind, std::initializer_list<TMsgDlgBtn> Buttons,
                      const std::vector<std::string>& ButtonCaptions, const std::string& Caption)
{
    const std::wstring text = ToWide(Text);
    const std::wstring caption = ToWide(Caption);
    // All the wide captions are built before any pointer into them is taken. Taking c_str() while
    // laidOut still grows would leave earlier pointers dangling once the vector reallocates.
    std::vector<std::pair<int, std::wstring>> laidOut;
    for (const TDialogButton& button : LaidOutButtons(Buttons, ButtonCaptions))
        laidOut.emplace_back(button.Result, ToWide(button.Caption));
    std::vector<TASKDIALOG_BUTTON> buttons;
    for (const auto& [result, label] : laidOut)
        buttons.push_back({result, label.c_str()});

    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hInstance = GetModuleHandleW(nullptr);
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_SIZE_TO_CONTENT;
    config.pszWindowTitle = caption.c_str();
    config.pszContent = text.c_str();
    config.cButtons = static_cast<UINT>(buttons.size());
    config.pButtons = buttons.data();
    const bool hasYes = std::find(Buttons.begin(), Buttons.end(), TMsgDlgBtn::mbYes) != Buttons.end();
    // Yes is the default whenever it was asked for. Otherwise the first laid-out button is the
    // default, or 0 (the task dialog's own choice) when there are no buttons.
    config.nDefaultButton = hasYes ? mrYes : (buttons.empty() ? 0 : buttons.front().nButtonID);
    config.pfCallback = OnDialogEvent;
    // Errors get the stock error icon and confirmations get the system question icon. Any other
    // kind shows no main icon.
    if (Kind == TMsgDlgType::mtError) {
        config.pszMainIcon = TD_ERROR_ICON;
    } else if (Kind == TMsgDlgType::mtConfirmation) {
        config.dwFlags |= TDF_USE_HICON_MAIN;
        config.hMainIcon = LoadIconW(nullptr, IDI_QUESTION);
    }
    int pressed = mrCancel;
    // When the dialog cannot be shown, the result is mrCancel, the same as dismissing it.
    if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr)))
        return mrCancel;
    return pressed;
}

} // namespace Tarnwick::Platform
