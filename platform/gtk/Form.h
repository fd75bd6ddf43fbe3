// Base of our GTK 3 top-level windows: style class and rounded-corner request.
#pragma once

#include <cstdint>
#include <string>

#include <gtk/gtk.h>

#include "platform/WindowCorners.h"

namespace Tarnwick::Platform {

// Base of the runtime's own top-level windows: a GTK window that carries the
// style class of our native windows (theme palettes apply to it, menus keep
// the system look) and asks for rounded corners whenever its native window
// is created.
class TForm {
public:
    TForm();
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    GtkWindow* Window() const { return FWindow; }

    TRoundedCornerType RoundedCorners() const { return FRoundedCorners; }
    void SetRoundedCorners(TRoundedCornerType value);

    void SetCaption(const std::string& caption);
    std::string Caption() const;

    // The corner value last asked of the window system; -1 before the first.
    static std::int64_t LastCornerRequest(GtkWindow* window);

protected:
    explicit TForm(GtkWindow* window);

private:
    void Attach();
    void ApplyRoundedCorners();
    static void OnRealize(GtkWidget* widget, gpointer self);

    GtkWindow* FWindow;
    TRoundedCornerType FRoundedCorners = TRoundedCornerType::rcDefault;
};

// The work area (the screen less panels and docks) of the monitor new
// windows open on: the primary one, else the first.
GdkRectangle PrimaryWorkArea();

// The style class every window of ours carries.
inline constexpr const char* NativeStyleClass = "twk-native";

} // namespace Tarnwick::Platform
