// Bridge handlers of the themes namespace (themes.*): the theme of the app's
// native windows, read, listed and changed by the page.

#include "shared/bridge/BridgeHandlers.h"

#include "shared/system/StylesUtils.h"
#include "shared/text/StrUtils.h"

namespace Tarnwick::Shared::Bridge {

void ThemesGetTheme(TBridgeCall& Call)
{
    Call.PostSuccess(TStrUtils::StringToJsonString(TStylesUtils::GetActiveTheme()));
}

// Every theme name, sorted without regard to letter case.
void ThemesGetThemes(TBridgeCall& Call)
{
    std::vector<std::string> Names;
    TStylesUtils::GetAvailables(Names, true);
    Call.PostSuccess(JsonStringArray(Names));
}

// A name in other letter case makes its theme active but answers false: the
// answer says whether the active theme now has exactly the name asked for.
void ThemesSetTheme(TBridgeCall& Call)
{
    const std::string Name = Call.ReadStringArg("name", "");
    TStylesUtils::TrySetStyle(Name, false);
    Call.PostSuccess(JsonBool(TStylesUtils::GetActiveTheme() == Name));
}

} // namespace Tarnwick::Shared::Bridge
