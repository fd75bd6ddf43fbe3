// TSysUtils: icons, key strokes and text widths, drawn by the toolkit layer.
// Built into the system services (twk_system), linked with the toolkit layer.
#include "shared/system/SysUtils.h"

#include "platform/DesktopDrawing.h"

namespace Tarnwick::Shared {

bool TSysUtils::ExtractExeIcon(const std::string& FilePath, TBitmap& Bitmap)
{
    return Platform::DrawFileIcon(FilePath, Bitmap);
}

bool TSysUtils::PressKey(std::uint16_t VirtualKey)
{
    return Platform::SendKeyStroke(VirtualKey);
}

int TSysUtils::TrueFontWidth(const TFont& AFont, const std::string& Str)
{
    return Platform::MeasureTextWidth(AFont, Str);
}

} // namespace Tarnwick::Shared
