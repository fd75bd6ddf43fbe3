// Reads section App of twk.ini into TAppSettings, from one table of keys.
#include "shared/settings/AppSettings.h"

#include <array>

namespace Tarnwick::Shared {
namespace {

// Pairs a key's name with the TAppSettings member it fills, so Read handles each key type with one
// loop.
template <typename T>
struct TKey {
    const char* Name;
    T TAppSettings::*Field;
};

// A key appears in only one table, that of its member's type; a member that is listed in no table
// is never read and keeps its default.
constexpr std::array StringKeys = {
    TKey<std::string>{"ID", &TAppSettings::ID},
    TKey<std::string>{"Name", &TAppSettings::Name},
    TKey<std::string>{"DirName", &TAppSettings::DirName},
    TKey<std::string>{"IndexHtml", &TAppSettings::IndexHtml},
    TKey<std::string>{"Theme", &TAppSettings::Theme},
    TKey<std::string>{"WebviewArguments", &TAppSettings::WebviewArguments},
    TKey<std::string>{"Password", &TAppSettings::Password},
};

constexpr std::array IntegerKeys = {
    TKey<std::int32_t>{"InstallFormColor", &TAppSettings::InstallFormColor},
    TKey<std::int32_t>{"InstallIndicatorColor", &TAppSettings::InstallIndicatorColor},
    TKey<std::int32_t>{"InstallIndicatorType", &TAppSettings::InstallIndicatorType},
    TKey<std::int32_t>{"Top", &TAppSettings::Top},
    TKey<std::int32_t>{"Left", &TAppSettings::Left},
    TKey<std::int32_t>{"Width", &TAppSettings::Width},
    TKey<std::int32_t>{"Height", &TAppSettings::Height},
    TKey<std::int32_t>{"MaxWidth", &TAppSettings::MaxWidth},
    TKey<std::int32_t>{"MaxHeight", &TAppSettings::MaxHeight},
    TKey<std::int32_t>{"MinWidth", &TAppSettings::MinWidth},
    TKey<std::int32_t>{"MinHeight", &TAppSettings::MinHeight},
    TKey<std::int32_t>{"WindowPosition", &TAppSettings::WindowPosition},
    TKey<std::int32_t>{"WindowStyle", &TAppSettings::WindowStyle},
    TKey<std::int32_t>{"WindowBorder", &TAppSettings::WindowBorder},
    TKey<std::int32_t>{"WindowState", &TAppSettings::WindowState},
    TKey<std::int32_t>{"WindowOrder", &TAppSettings::WindowOrder},
};

constexpr std::array BoolKeys = {
    TKey<bool>{"EdgeInstaller", &TAppSettings::EdgeInstaller},
    TKey<bool>{"AllowInstances", &TAppSettings::AllowInstances},
    TKey<bool>{"AllowDebug", &TAppSettings::AllowDebug},
    TKey<bool>{"AllowZoom", &TAppSettings::AllowZoom},
    TKey<bool>{"AllowContextMenu", &TAppSettings::AllowContextMenu},
    TKey<bool>{"DynamicAppTitle", &TAppSettings::DynamicAppTitle},
};

} // namespace

// Each read is given the member's current value, the struct's initializer, as the fallback, so an
// absent key, or one whose value the reader cannot convert, leaves the default. Names are matched
// without regard to ASCII case.
TAppSettings TAppSettings::Read(const TMemIniFile& ini)
{
    TAppSettings s;
    for (const auto& key : StringKeys)
        s.*key.Field = ini.ReadString(AppSection, key.Name, s.*key.Field);
    for (const auto& key : IntegerKeys)
        s.*key.Field = ini.ReadInteger(AppSection, key.Name, s.*key.Field);
    // Boolean values go through the integer read: any number other than 0 is true, and text such
    // as "true" parses as no number and keeps the default.
    for (const auto& key : BoolKeys)
        s.*key.Field = ini.ReadBool(AppSection, key.Name, s.*key.Field);
    return s;
}

} // namespace Tarnwick::Shared
