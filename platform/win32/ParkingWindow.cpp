// A hidden top-level window for child windows without a parent yet.
#include "platform/win32/ParkingWindow.h"

namespace Tarnwick::Platform {

HWND ParkingWindow()
{
    static HWND parking = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"TwkParkingWindow";
        RegisterClassW(&windowClass);
        return CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    }();
    return parking;
}

} // namespace Tarnwick::Platform
