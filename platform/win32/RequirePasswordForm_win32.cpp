// The password prompt's dialog on Win32: it draws and reports key releases;
// the prompt's steps decide when it ends.
#include "platform/RequirePasswordForm.h"

#include "platform/Dialogs.h"
#include "platform/win32/Form_win32.h"

#include <commctrl.h>
#include "shared/text/Utf8.h"

namespace Tarnwick::Platform {
namespace {

// The subclass is identified by the pair of EditProc and this id, so SetWindowSubclass in the
// constructor and RemoveWindowSubclass in the destructor must pass the same value.
constexpr UINT_PTR EditSubclassId = 1;
// A dialog border: moved and closed, nothing else.
constexpr DWORD DialogStyle = WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPCHILDREN;
constexpr DWORD DialogExStyle = WS_EX_DLGMODALFRAME | WS_EX_APPWINDOW;

class TPasswordDialog final : public IPasswordDialog, private TForm {
public:
    TPasswordDialog();
    ~TPasswordDialog() override;

    void SetCaption(const std::string& caption) override { TForm::SetCaption(caption); }
    std::string TypedText() const override;
    // Only records the result: RunModal's loop checks FEnded after each dispatched message, so a
    // call made while a message is being handled ends the loop at once.
    void EndModal(int modalResult) override
    {
        FResult = modalResult;
        FEnded = true;
    }
    int RunModal() override;

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    static LRESULT CALLBACK EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self);

    HWND FPasswordEdit = nullptr;
    HFONT FFont = nullptr;
    int FResult = mrNone;
    bool FEnded = false;
};

// The form owns one password edit and the font made for it; the edit's subclass carries this
// pointer, so the dialog must outlive the subclass.
TPasswordDialog::TPasswordDialog() : TForm(DialogStyle, DialogExStyle, "[App Name]")
{
    SetClientSize(PasswordClientWidth, PasswordClientHeight);
    FPasswordEdit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, Scale(PasswordEditLeft),
                                    Scale(PasswordEditTop), Scale(PasswordEditWidth), Scale(PasswordEditHeight), Handle(), nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
    SetWindowTextW(FPasswordEdit, L"");
    SendMessageW(FPasswordEdit, EM_SETPASSWORDCHAR, L'*', 0);
    FFont = CreateMessageFont(Handle());
    SendMessageW(FPasswordEdit, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), TRUE);
    SetWindowSubclass(FPasswordEdit, EditProc, EditSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

TPasswordDialog::~TPasswordDialog()
{
    // The subclass is removed before the edit is destroyed, so EditProc never runs against a
    // dialog being torn down; the font is deleted only after the edit that uses it is gone.
    RemoveWindowSubclass(FPasswordEdit, EditProc, EditSubclassId);
    DestroyWindow(FPasswordEdit);
    DeleteObject(FFont);
}

std::string TPasswordDialog::TypedText() const
{
    const int length = GetWindowTextLengthW(FPasswordEdit);
    // One extra character leaves room for the terminator; for "abc" the length is 3, the buffer
    // holds 4, and the string is cut back to the 3 characters GetWindowTextW copied.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(FPasswordEdit, text.data(), length + 1)));
    return Shared::Utf8::FromWide(text);
}

int TPasswordDialog::RunModal()
{
    // Resetting here lets the same dialog be run again after an earlier EndModal.
    FEnded = false;
    FResult = mrNone;
    CenterOnWorkArea();
    ShowWindow(Handle(), SW_SHOW);
    SetForegroundWindow(Handle());
    SetFocus(FPasswordEdit);
    MSG message;
    while (!FEnded) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            // WM_QUIT is taken off the queue here, so it is posted again with its exit code for
            // the outer loop; on an error (-1) the loop just stops, and the result stays mrNone
            // unless something set it.
            if (got == 0)
                PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    ShowWindow(Handle(), SW_HIDE);
    return FResult;
}

LRESULT TPasswordDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE: // the close box, Alt+F4 and the system menu cancel
        EndModal(mrCancel);
        return 0;
    // Activation always puts the caret back in the password edit.
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE)
            SetFocus(FPasswordEdit);
        return 0;
    default:
        return DefaultHandling(message, wParam, lParam);
    }
}

LRESULT CALLBACK TPasswordDialog::EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR self)
{
    // The edit handles the key first, so OnKeyUp sees text that already includes the change.
    const LRESULT result = DefSubclassProc(edit, message, wParam, lParam);
    if (message == WM_KEYUP) {
        auto* dialog = reinterpret_cast<TPasswordDialog*>(self);
        if (dialog->OnKeyUp)
            dialog->OnKeyUp();
    }
    return result;
}

} // namespace

std::unique_ptr<IPasswordDialog> CreatePasswordDialog()
{
    return std::make_unique<TPasswordDialog>();
}

} // namespace Tarnwick::Platform
