// Themes for the native parts of the application (our own windows, message
// boxes and dialogs; not the web content and not the drop-down menus).
//
// There are 40 themes: "Windows", the desktop's own look, and 39 styles
// compiled into the runtime, each a colour palette that the platform layer
// applies to our windows. Names match without regard to ASCII letter case.
// The active theme is process-wide state of the user-interface thread.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StylePlatform.h"

namespace Tarnwick::Shared {

using Platform::TThemePalette;
using Platform::TStylePlatform;

// A style compiled into the runtime: the name of its resource, the theme
// name it registers and its colours.
struct TStyleResource {
    std::string_view ResourceName;
    std::string_view ThemeName;
    TThemePalette Palette;
};

// The desktop's own look: no style at all.
inline constexpr std::string_view WindowsThemeName = "Windows";

// The registered styles in registration order ("Windows" is not among them).
std::span<const TStyleResource> GetStyleResources();

// The palette of the style named ThemeName (any letter case); nullptr for
// "Windows" and for unknown names.
const TThemePalette* FindThemePalette(std::string_view ThemeName);

// Installs the platform layer that TStylesUtils talks to; nullptr removes it.
// Without one, applying a theme does nothing and errors go to stderr.
void SetStylePlatform(TStylePlatform* Platform);

class TStylesUtils {
public:
    TStylesUtils() = delete;

    // The active theme's name as registered; "Windows" when no style is active.
    static std::string GetActiveTheme();

    // Clears ThemesList and fills it with "Windows" and then every registered
    // theme in registration order; Sorted sorts the names without regard to
    // letter case (equal names keep their order).
    static void GetAvailables(std::vector<std::string>& ThemesList, bool Sorted);

    // Makes the theme named ThemeName (any letter case) active and has the
    // platform apply it. An unknown name leaves the active theme as it is and,
    // when ShowError is true, shows "Style '<ThemeName>' not found".
    static void TrySetStyle(std::string_view ThemeName, bool ShowError);
};

} // namespace Tarnwick::Shared
