// The installer splash's window on Win32: an 80 x 80 borderless window with
// the activity indicator drawn by GDI from the portable frame geometry.
#include "platform/EngineInstallerForm.h"

#include <cmath>
#include <vector>

#include "platform/win32/Form_win32.h"

namespace Tarnwick::Platform {
namespace {

// Period of the repaint timer, about 30 frames a second. A tick only invalidates the window, and
// Paint works the frame out from elapsed time, so a late tick drops motion instead of slowing it.
constexpr UINT FrameIntervalMs = 33;
constexpr UINT_PTR FrameTimer = 1;
// Number of chords for each arc edge, so a segment outline has 2 × (6 + 1) = 14 points.
constexpr int ArcSteps = 6;

COLORREF ToColorRef(TRgb rgb)
{
    return RGB(rgb.R, rgb.G, rgb.B);
}

// `front` over `back` at `alpha`: GDI has no translucent fill.
COLORREF Blend(COLORREF back, COLORREF front, double alpha)
{
    // Rounded per channel: back 0, front 255 and alpha 0.5 give lround(127.5) = 128.
    const auto mix = [alpha](int b, int f) { return static_cast<BYTE>(std::lround(b + (f - b) * alpha)); };
    return RGB(mix(GetRValue(back), GetRValue(front)), mix(GetGValue(back), GetGValue(front)),
               mix(GetBValue(back), GetBValue(front)));
}

// The outline of a ring segment (or sector) as a polygon.
std::vector<POINT> SegmentOutline(const TIndicatorShape& shape, double scale)
{
    // Angles are in radians. Points are in indicator units times scale, which gives device pixels.
    std::vector<POINT> points;
    const auto at = [&](double radius, double angle) {
        points.push_back({static_cast<LONG>(std::lround((shape.CenterX + radius * std::cos(angle)) * scale)),
                          static_cast<LONG>(std::lround((shape.CenterY + radius * std::sin(angle)) * scale))});
    };
    // The outer edge runs from Start to End and the inner edge runs back from End to Start. This
    // makes a loop that never crosses itself, and Polygon closes it back to the first point.
    for (int i = 0; i <= ArcSteps; ++i)
        at(shape.Outer, shape.Start + (shape.End - shape.Start) * i / ArcSteps);
    for (int i = ArcSteps; i >= 0; --i)
        at(shape.Inner, shape.Start + (shape.End - shape.Start) * i / ArcSteps);
    return points;
}

void DrawShape(HDC dc, const TIndicatorShape& shape, COLORREF color, double scale)
{
    // Each shape gets a new brush and pen. The old selections are restored before the delete,
    // because a GDI object must not be deleted while it is selected into a DC.
    HBRUSH brush = CreateSolidBrush(color);
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // A dot uses only CenterX, CenterY and Radius, and its bounding box is scaled like the segment
    // points.
    if (shape.Dot) {
        Ellipse(dc, static_cast<int>(std::lround((shape.CenterX - shape.Radius) * scale)),
                static_cast<int>(std::lround((shape.CenterY - shape.Radius) * scale)),
                static_cast<int>(std::lround((shape.CenterX + shape.Radius) * scale)),
                static_cast<int>(std::lround((shape.CenterY + shape.Radius) * scale)));
    } else {
        const std::vector<POINT> outline = SegmentOutline(shape, scale);
        Polygon(dc, outline.data(), static_cast<int>(outline.size()));
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

class TSplashForm final : public TForm {
public:
    // A popup with no frame. The tool-window style keeps it off the taskbar, and topmost keeps it
    // above other windows.
    TSplashForm() : TForm(WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "EdgeInstallerForm")
    {
        SetClientSize(SplashFormSize, SplashFormSize);
        CenterOnWorkArea();
    }

    COLORREF Color = ToColorRef(SplashDefaultColor);
    TActivityIndicatorType Type = TActivityIndicatorType::aitMomentumDots;
    TActivityIndicatorColor IndicatorColor = TActivityIndicatorColor::aicWhite;
    // Time zero of the animation is set when the window is built, not when it is shown, so t keeps
    // counting across Hide and Show.
    ULONGLONG Started = GetTickCount64();

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case WM_CLOSE: // the user cannot close the splash
            return 0;
        case WM_SHOWWINDOW:
            // A non-zero wParam means the window is being shown, so the timer runs only while the
            // splash is visible.
            if (wParam)
                SetTimer(Handle(), FrameTimer, FrameIntervalMs, nullptr);
            else
                KillTimer(Handle(), FrameTimer);
            return DefaultHandling(message, wParam, lParam);
        case WM_TIMER:
            // FALSE skips erasing, since Paint fills the whole client area itself.
            InvalidateRect(Handle(), nullptr, FALSE);
            return 0;
        case WM_SETCURSOR:
            SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
            return TRUE;
        case WM_ERASEBKGND:
            // Returning 1 marks the background as erased, which avoids a flash between frames.
            return 1;
        case WM_PAINT:
            Paint();
            return 0;
        default:
            return DefaultHandling(message, wParam, lParam);
        }
    }

private:
    // Drawn off screen first, so that frames never flicker.
    void Paint()
    {
        PAINTSTRUCT paint;
        HDC screen = BeginPaint(Handle(), &paint);
        RECT area;
        GetClientRect(Handle(), &area);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, area.right, area.bottom);
        HGDIOBJ old = SelectObject(dc, bitmap);
        HBRUSH background = CreateSolidBrush(Color);
        FillRect(dc, &area, background);
        DeleteObject(background);

        // Gives the DPI factor to three decimals from the integer Scale. If Scale(1000) returns
        // 1500, scale is 1.5.
        const double scale = static_cast<double>(Scale(1000)) / 1000.0;
        // Moves the origin so the shapes are drawn relative to the indicator's top-left corner.
        SetViewportOrgEx(dc, Scale(SplashIndicatorLeft), Scale(SplashIndicatorTop), nullptr);
        const COLORREF front = IndicatorColor == TActivityIndicatorColor::aicBlack ? RGB(0, 0, 0) : RGB(255, 255, 255);
        // Seconds since Started. Each frame depends only on this value.
        const double t = static_cast<double>(GetTickCount64() - Started) / 1000.0;
        for (const TIndicatorShape& shape : IndicatorFrame(Type, t, SplashIndicatorSize))
            DrawShape(dc, shape, Blend(Color, front, shape.Alpha), scale);
        SetViewportOrgEx(dc, 0, 0, nullptr);

        BitBlt(screen, 0, 0, area.right, area.bottom, dc, 0, 0, SRCCOPY);
        // The bitmap is deselected before it is deleted.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        EndPaint(Handle(), &paint);
    }
};

class TEngineInstallerForm final : public IEngineInstallerForm {
public:
    void SetColor(TRgb color) override
    {
        FForm.Color = ToColorRef(color);
        // Repaints at once. The indicator setters don't, so their changes appear at the next timer
        // tick.
        InvalidateRect(FForm.Handle(), nullptr, FALSE);
    }
    void SetIndicatorColor(TActivityIndicatorColor color) override { FForm.IndicatorColor = color; }
    void SetIndicatorType(TActivityIndicatorType type) override { FForm.Type = type; }
    void Show() override
    {
        // Shows the splash without taking focus. UpdateWindow paints the first frame now instead
        // of waiting for the next timer tick.
        ShowWindow(FForm.Handle(), SW_SHOWNOACTIVATE);
        UpdateWindow(FForm.Handle());
    }
    void Hide() override { ShowWindow(FForm.Handle(), SW_HIDE); }
    void* Handle() const override { return FForm.Handle(); }

private:
    TSplashForm FForm;
};

} // namespace

std::unique_ptr<IEngineInstallerForm> CreateEngineInstallerForm()
{
    return std::make_unique<TEngineInstallerForm>();
}

} // namespace Tarnwick::Platform
