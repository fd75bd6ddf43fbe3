// What the theme registry asks of the platform layer: draw our own windows
// in a palette's colours, and show a style error.
// Implemented by platform/gtk/ThemeCss.cpp and
// platform/win32/StylePlatform_win32.cpp.
#pragma once

#include <string>
#include <string_view>

namespace Tarnwick::Platform {

// The colours of a style, each as "#rrggbb".
struct TThemePalette {
    std::string_view WindowBackground;
    std::string_view WindowText;
    std::string_view Base; // background of entries and other text fields
    std::string_view BaseText;
    std::string_view ButtonBackground;
    std::string_view ButtonText;
    std::string_view Border;
    std::string_view Accent; // selection and focus
    std::string_view AccentText;
};

class TStylePlatform {
public:
    virtual ~TStylePlatform() = default;
    // Draws every window of the application with Palette from now on;
    // nullptr returns to the desktop's own look.
    virtual void ApplyPalette(const TThemePalette* Palette) = 0;
    // Shows Text in a modal error message box with one OK button.
    virtual void ShowStyleError(const std::string& Text) = 0;
};

// The toolkit's own implementation, for the process entry to install.
TStylePlatform& ToolkitStylePlatform();

} // namespace Tarnwick::Platform
