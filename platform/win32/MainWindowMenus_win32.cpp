// The menus the portable main window asks for: the Win32 menu bar of its
// top-level window and the notification-area icon.
#include "platform/Menus.h"
#include "platform/Window.h"
#include "platform/win32/Form_win32.h"
#include "platform/win32/Menus_win32.h"

namespace Tarnwick::Platform {

std::unique_ptr<IMainMenu> CreateMainMenu(IFormWindow& Window)
{
    // Every top-level window of this layer is a TForm.
    auto* form = dynamic_cast<TForm*>(&Window);
    return CreateWin32MainMenu([form]() -> HWND { return form ? form->Handle() : nullptr; });
}

std::unique_ptr<ITrayIcon> CreateTrayIcon(const std::string& Title)
{
    return CreateWin32TrayIcon(Title);
}

} // namespace Tarnwick::Platform
