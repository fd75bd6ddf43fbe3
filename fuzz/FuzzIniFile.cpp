// Takes arbitrary bytes as the twk.ini entry and reads it the way start-up
// does: the encoding check, the load, the required keys and their rules,
// then every typed read of section App. Besides not crashing: every value
// read is valid UTF-8 and trimmed, an absent key yields the caller's
// default, and a refusal names its key.
#include "shared/settings/AppRules.h"
#include "shared/settings/IniFile.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"

using Tarnwick::Fuzz::Check;
using namespace Tarnwick::Shared;

namespace {

// The keys of section App that start-up and the main window read, by type.
constexpr const char* StringKeys[] = {"ID", "Name", "DirName", "IndexHtml", "Theme", "WebviewArguments", "Password"};
constexpr const char* IntegerKeys[] = {"InstallFormColor", "InstallIndicatorColor", "InstallIndicatorType",
                                       "Top", "Left", "Width", "Height", "MaxWidth", "MaxHeight", "MinWidth",
                                       "MinHeight", "WindowPosition", "WindowStyle", "WindowBorder",
                                       "WindowState", "WindowOrder"};
constexpr const char* BoolKeys[] = {"EdgeInstaller", "AllowInstances", "AllowDebug", "AllowZoom",
                                    "AllowContextMenu", "DynamicAppTitle"};

bool IsValidUtf8(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto lead = static_cast<unsigned char>(text[pos]);
        std::size_t length = lead < 0x80             ? 1
                             : (lead & 0xE0) == 0xC0 ? 2
                             : (lead & 0xF0) == 0xE0 ? 3
                             : (lead & 0xF8) == 0xF0 ? 4
                                                     : 0;
        if (length == 0 || text.size() - pos < length)
            return false;
        for (std::size_t i = 1; i < length; ++i) {
            if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80)
                return false;
        }
        pos += length;
    }
    return true;
}

bool IsTrimmed(std::string_view text)
{
    return text.empty() ||
           (static_cast<unsigned char>(text.front()) > 0x20 && static_cast<unsigned char>(text.back()) > 0x20);
}

void CheckRequiredKeys(const TMemIniFile& ini)
{
    const std::string id = ini.ReadString("App", "ID", "");
    const auto problem = RequiredKeysProblem(id, ini.ReadString("App", "Name", ""), ini.ReadString("App", "DirName", ""));
    if (!problem) {
        Check(IsUsableAppID(id));
        return;
    }
    Check(problem->rfind("key ID ", 0) == 0 || problem->rfind("key Name ", 0) == 0 ||
          problem->rfind("key DirName ", 0) == 0);
    Check(problem->find('\0') == std::string::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (const auto problem = ConfigTextProblem(data, size)) {
        Check(problem->rfind("twk.ini is UTF-32 ", 0) == 0); // start-up reports it and ends
        return 0;
    }
    TMemIniFile ini;
    ini.LoadFromBytes(data, size);
    CheckRequiredKeys(ini);

    for (const char* key : StringKeys) {
        const std::string value = ini.ReadString("App", key, "\x01");
        Check(value == "\x01" || (IsValidUtf8(value) && IsTrimmed(value)));
    }
    for (const char* key : IntegerKeys)
        ini.ReadInteger("App", key, 0);
    for (const char* key : BoolKeys)
        ini.ReadBool("App", key, false);
    Check(ini.ReadString("app", "", "\x01") == "\x01" || IsTrimmed(ini.ReadString("APP", "", "")));
    Check(ini.ReadString("App", "\n", "absent") == "absent"); // no key holds a line break

    // The raw input as a number must not crash, and every int32 printed in
    // decimal must convert back to itself.
    std::int32_t ignored = 0;
    TryStrToInt32(std::string_view(reinterpret_cast<const char*>(data), size), ignored);
    if (size >= sizeof(std::int32_t)) {
        std::int32_t original = 0;
        std::memcpy(&original, data, sizeof original);
        std::int32_t parsed = 0;
        Check(TryStrToInt32(std::to_string(original), parsed) && parsed == original);
    }
    return 0;
}
