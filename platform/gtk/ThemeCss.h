// Themes on GTK 3: a style's palette becomes one CSS provider on the default
// screen that colours our own windows only. Every window we create carries
// the style class NativeStyleClass ("twk-native", see Form.h) and every rule
// is scoped under it, so that drop-down and pop-up menus, tooltips and
// windows of other code (separate toplevels without the class) keep the
// desktop's look.
#pragma once

#include "platform/StylePlatform.h"

#include <gtk/gtk.h>

#include <string>

namespace Tarnwick::Platform {

// GTK 3 CSS that draws our windows, dialogs, labels, images, entries and
// buttons in Palette's colours.
std::string BuildThemeCss(const TThemePalette& Palette);

// The theme registry's platform layer on GTK: one CSS provider of application
// priority, installed on the default screen while a style is active.
class TGtkStylePlatform final : public TStylePlatform {
public:
    TGtkStylePlatform() = default;
    ~TGtkStylePlatform() override;
    TGtkStylePlatform(const TGtkStylePlatform&) = delete;
    TGtkStylePlatform& operator=(const TGtkStylePlatform&) = delete;

    void ApplyPalette(const TThemePalette* Palette) override;
    void ShowStyleError(const std::string& Text) override;

private:
    void InstallProvider();
    void RemoveProvider();

    GtkCssProvider* FProvider = nullptr;
    // The screen the provider is installed on; nullptr while it is not.
    GdkScreen* FScreen = nullptr;
};

} // namespace Tarnwick::Platform
