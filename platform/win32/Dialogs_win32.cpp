// The message dialog on Win32: a task dialog with our buttons.
#include "platform/Dialogs.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <array>

#include "shared/Utf8.h"

namespace Tarnwick::Platform {
namespace {

using Shared::Utf8::ToWide;

struct TButtonInfo {
    TMsgDlgBtn Button;
    int Result;
    const char* Caption;
};

// Every button in layout order, with its result and the system's caption.
constexpr std::array<TButtonInfo, 12> ButtonTable{{
    {TMsgDlgBtn::mbYes, mrYes, "&Yes"},
    {TMsgDlgBtn::mbNo, mrNo, "&No"},
    {TMsgDlgBtn::mbOK, mrOk, "OK"},
    {TMsgDlgBtn::mbCancel, mrCancel, "Cancel"},
    {TMsgDlgBtn::mbAbort, mrAbort, "&Abort"},
    {TMsgDlgBtn::mbRetry, mrRetry, "&Retry"},
    {TMsgDlgBtn::mbIgnore, mrIgnore, "&Ignore"},
    {TMsgDlgBtn::mbAll, mrAll, "&All"},
    {TMsgDlgBtn::mbNoToAll, mrNoToAll, "N&o to All"},
    {TMsgDlgBtn::mbYesToAll, mrYesToAll, "Yes to &All"},
    {TMsgDlgBtn::mbHelp, mrHelp, "&Help"},
    {TMsgDlgBtn::mbClose, mrClose, "&Close"},
}};

const TButtonInfo& InfoOf(TMsgDlgBtn button)
{
    return ButtonTable[static_cast<std::size_t>(button)];
}

// The dialog's buttons in layout order, the i-th taking ButtonCaptions[i]
// where given.
std::vector<std::pair<int, std::wstring>> LaidOutButtons(std::initializer_list<TMsgDlgBtn> Buttons,
                                                         const std::vector<std::string>& ButtonCaptions)
{
    std::vector<std::pair<int, std::wstring>> result;
    for (const TButtonInfo& info : ButtonTable) {
        if (std::find(Buttons.begin(), Buttons.end(), info.Button) == Buttons.end())
            continue;
        const std::size_t index = result.size();
        result.emplace_back(info.Result, ToWide(index < ButtonCaptions.size() ? ButtonCaptions[index] : info.Caption));
    }
    return result;
}

// Without an owner the dialog is centred on the work area of the primary
// monitor, and stays above other windows.
void CenterAbove(HWND window)
{
    HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    RECT frame;
    GetWindowRect(window, &frame);
    const RECT& area = info.rcWork;
    SetWindowPos(window, HWND_TOPMOST, area.left + (area.right - area.left - (frame.right - frame.left)) / 2,
                 area.top + (area.bottom - area.top - (frame.bottom - frame.top)) / 2, 0, 0, SWP_NOSIZE);
    SetForegroundWindow(window);
}

// The task dialog answers Escape and the close box with IDCANCEL, which is
// mrCancel.
HRESULT CALLBACK OnDialogEvent(HWND window, UINT notification, WPARAM, LPARAM, LONG_PTR)
{
    if (notification == TDN_CREATED)
        CenterAbove(window);
    return S_OK;
}

} // namespace

int ModalResultOf(TMsgDlgBtn button)
{
    return InfoOf(button).Result;
}

const char* DefaultCaptionOf(TMsgDlgBtn button)
{
    return InfoOf(button).Caption;
}

int ShowMessageDialog(const std::string& Text, TMsgDlgType Kind, std::initializer_list<TMsgDlgBtn> Buttons,
                      const std::vector<std::string>& ButtonCaptions, const std::string& Caption)
{
    const std::wstring text = ToWide(Text);
    const std::wstring caption = ToWide(Caption);
    const auto laidOut = LaidOutButtons(Buttons, ButtonCaptions);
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
    config.nDefaultButton = hasYes ? mrYes : (buttons.empty() ? 0 : buttons.front().nButtonID);
    config.pfCallback = OnDialogEvent;
    if (Kind == TMsgDlgType::mtError) {
        config.pszMainIcon = TD_ERROR_ICON;
    } else if (Kind == TMsgDlgType::mtConfirmation) {
        config.dwFlags |= TDF_USE_HICON_MAIN;
        config.hMainIcon = LoadIconW(nullptr, IDI_QUESTION);
    }
    int pressed = mrCancel;
    if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr)))
        return mrCancel;
    return pressed;
}

} // namespace Tarnwick::Platform
