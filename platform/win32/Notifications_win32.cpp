// Notifications of the Windows runtime as balloon notifications of a
// notification-area icon of their own: the system's toast service is
// reachable only through WinRT interfaces that the MinGW-w64 headers do not
// declare. A click on the balloon (NIN_BALLOONUSERCLICK) is the notification's
// click; the icon goes when the balloon does.
#include "platform/Notifications.h"

#include "platform/win32/UiThread_win32.h"
#include "shared/text/Utf8.h"

#include <memory>

#include <windows.h>
#include <shellapi.h>

namespace Tarnwick::Platform {
namespace {

using Shared::Utf8::ToWide;

// Differs from the tray icon's callback message.
constexpr UINT BalloonCallbackMessage = WM_APP + 0x73;
// Identifies the balloon's icon together with this object's own window.
constexpr UINT BalloonIconId = 2;
constexpr const wchar_t* BalloonWindowClassName = L"TarnwickNotifications";

// One icon is reused for all notifications: added on the first Present, modified for later ones,
// and removed when a balloon is clicked, times out or is hidden.
class TBalloonNotifications final : public INotifications {
public:
    TBalloonNotifications()
    {
        FWindow = Win32::CreateMessageWindow(BalloonWindowClassName, WindowProc, this);
    }
    ~TBalloonNotifications() override
    {
        RemoveIcon();
        DestroyWindow(FWindow);
    }
    TBalloonNotifications(const TBalloonNotifications&) = delete;
    TBalloonNotifications& operator=(const TBalloonNotifications&) = delete;

    void Present(const std::string& Name, const std::string& Title, const std::string& Body,
                 std::function<void(bool Shown)> OnPresented) override
    {
        NOTIFYICONDATAW Data = IconData();
        Data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_INFO;
        Data.uCallbackMessage = BalloonCallbackMessage;
        Data.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
        // Title and body are cut to their buffers' size minus one.
        ToWide(Title).copy(Data.szInfoTitle, std::size(Data.szInfoTitle) - 1);
        ToWide(Body).copy(Data.szInfo, std::size(Data.szInfo) - 1);
        Data.dwInfoFlags = NIIF_INFO;
        // Once the icon exists, NIM_MODIFY replaces the balloon that is showing.
        bool Shown = Shell_NotifyIconW(FIconAdded ? NIM_MODIFY : NIM_ADD, &Data) != FALSE;
        if (Shown && !FIconAdded) {
            FIconAdded = true;
            Data.uVersion = NOTIFYICON_VERSION_4;
            Shell_NotifyIconW(NIM_SETVERSION, &Data);
        }
        if (Shown)
            FShownName = Name;
        // OnPresented runs later from the UI thread's queue rather than inside Present, and it
        // runs whether or not the balloon was shown.
        Win32::PostToUiThread([OnPresented = std::move(OnPresented), Shown] { OnPresented(Shown); });
    }

    void SetOnClick(std::function<void(const std::string& Name)> Handler) override { FOnClick = std::move(Handler); }

private:
    NOTIFYICONDATAW IconData() const { return Win32::NotifyIconOf(FWindow, BalloonIconId); }

    void RemoveIcon()
    {
        if (!FIconAdded)
            return;
        NOTIFYICONDATAW Data = IconData();
        Shell_NotifyIconW(NIM_DELETE, &Data);
        FIconAdded = false;
    }

    static LRESULT CALLBACK WindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam)
    {
        auto* Self = Win32::OwnerOf<TBalloonNotifications>(Window);
        if (Message != BalloonCallbackMessage || Self == nullptr)
            return DefWindowProcW(Window, Message, WParam, LParam);
        switch (LOWORD(LParam)) {
        case NIN_BALLOONUSERCLICK:
            // The icon goes before the handler runs, so a Present from the handler adds a fresh
            // icon.
            Self->RemoveIcon();
            if (Self->FOnClick)
                Self->FOnClick(Self->FShownName);
            break;
        case NIN_BALLOONTIMEOUT:
        case NIN_BALLOONHIDE:
            Self->RemoveIcon();
            break;
        default:
            break;
        }
        return 0;
    }

    HWND FWindow = nullptr;
    bool FIconAdded = false;
    std::string FShownName;
    std::function<void(const std::string& Name)> FOnClick;
};

} // namespace

std::unique_ptr<INotifications> CreateDesktopNotifications()
{
    Win32::BindUiThread();
    return std::make_unique<TBalloonNotifications>();
}

} // namespace Tarnwick::Platform
