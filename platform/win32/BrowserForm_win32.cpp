// The browser view's widgets on Win32: a borderless child window holding the
// web view control and, below it, a 4-pixel marquee progress bar that runs
// until the first navigation completes. What the view does with the engine's
// events is in shared/BrowserFormEvents.cpp.
#include "shared/BrowserForm.h"

#include <utility>

#include <windows.h>
#include <commctrl.h>

#include "platform/win32/ParkingWindow.h"

namespace Tarnwick::Shared {
namespace {

constexpr int ProgressBarHeight = 4;
constexpr UINT MarqueeIntervalMs = 30;
constexpr const wchar_t* FormClassName = L"TwkBrowserForm";
using Platform::ParkingWindow;

} // namespace

// Owns the three window handles. The form's GWLP_USERDATA points back at this object so that
// FormProc can reach Layout when the form is resized.
struct TBrowserForm::TWidgets {
    HWND Form = nullptr;
    HWND ProgressBar = nullptr;
    HWND WebView = nullptr;

    TWidgets()
    {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        // The window class is registered once per process, on the first TWidgets constructed,
        // through this function-local static.
        static const bool registered = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = FormProc;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
            windowClass.lpszClassName = FormClassName;
            return RegisterClassW(&windowClass) != 0;
        }();
        (void)registered;
        // The form starts at 658×484 as a child of ParkingWindow(). PlaceWebView and FocusHost
        // work with whatever root window it is later given.
        Form = CreateWindowExW(WS_EX_CONTROLPARENT, FormClassName, L"BrowserForm",
                               WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 658, 484, ParkingWindow(), nullptr,
                               GetModuleHandleW(nullptr), nullptr);
        // This is set only after CreateWindowExW returns. Messages sent while the window is being
        // created find no pointer, and FormProc then skips Layout.
        SetWindowLongPtrW(Form, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        ProgressBar = CreateWindowExW(0, PROGRESS_CLASSW, L"ProgressBar", WS_CHILD | WS_VISIBLE | PBS_MARQUEE, 0, 0,
                                      0, ProgressBarHeight, Form, nullptr, GetModuleHandleW(nullptr), nullptr);
        // The marquee animates from the start, stepping every 30 ms, until HideProgressBar hides
        // it.
        SendMessageW(ProgressBar, PBM_SETMARQUEE, TRUE, MarqueeIntervalMs);
    }

    ~TWidgets()
    {
        // The pointer is cleared before DestroyWindow, so messages sent during destruction never
        // reach this object while it is being destroyed.
        SetWindowLongPtrW(Form, GWLP_USERDATA, 0);
        DestroyWindow(Form);
    }

    bool ProgressBarShown() const { return (GetWindowLongW(ProgressBar, GWL_STYLE) & WS_VISIBLE) != 0; }

    // The marquee along the bottom edge while it runs; the web view fills the rest.
    void Layout()
    {
        RECT area{};
        GetClientRect(Form, &area);
        // The bar is always placed along the bottom edge, but the web view gives up room only
        // while the bar shows. Example: a 658×484 client area gives a 658×480 web view with the
        // bar at y 480, and a 658×484 web view once the bar is hidden.
        const int bar = ProgressBarShown() ? ProgressBarHeight : 0;
        MoveWindow(ProgressBar, 0, area.bottom - ProgressBarHeight, area.right, ProgressBarHeight, TRUE);
        if (WebView)
            MoveWindow(WebView, 0, 0, area.right, area.bottom - bar, TRUE);
    }

    static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* widgets = reinterpret_cast<TWidgets*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_SIZE && widgets)
            widgets->Layout();
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

TBrowserForm::TBrowserForm(TEngineOptions engineOptions) : FWidgets(std::make_unique<TWidgets>())
{
    FormCreate(std::move(engineOptions));
}

TBrowserForm::~TBrowserForm()
{
    // The destructor body runs before the members are destroyed, so the browser goes while the
    // form in FWidgets still exists.
    FEdgeBrowser.reset(); // closes the browser
}

void* TBrowserForm::Widget() const
{
    return FWidgets->Form;
}

bool TBrowserForm::ProgressBarVisible() const
{
    return FWidgets->ProgressBarShown();
}

void TBrowserForm::PlaceWebView(void* widget)
{
    // The handle is stored before Layout so that this layout already sizes the web view.
    FWidgets->WebView = static_cast<HWND>(widget);
    FEdgeBrowser->SetParent(FWidgets->Form);
    FWidgets->Layout();
}

void TBrowserForm::HideProgressBar()
{
    ShowWindow(FWidgets->ProgressBar, SW_HIDE);
    // Laying out again gives the web view the 4 pixels the bar leaves free.
    FWidgets->Layout();
}

void TBrowserForm::FocusHost()
{
    HWND top = GetAncestor(FWidgets->Form, GA_ROOT);
    // Only a real host window is brought forward, never the parking window the form starts under.
    if (top && top != ParkingWindow())
        SetForegroundWindow(top);
}

} // namespace Tarnwick::Shared
