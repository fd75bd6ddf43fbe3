// Loads arbitrary bytes as app configuration and reads it the way start-up
// does. Besides not crashing, every value read must be valid UTF-8 and
// trimmed, and a key that is absent must yield the caller's default.
#include "shared/IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

using Tarnwick::Shared::TMemIniFile;
using Tarnwick::Shared::TryStrToInt32;

namespace {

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

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TMemIniFile ini;
    ini.LoadFromBytes(data, size);

    for (const char* key : {"ID", "Name", "DirName", "IndexHtml", "WebviewArguments", ""}) {
        const std::string value = ini.ReadString("App", key, "\x01");
        Check(value == "\x01" || (IsValidUtf8(value) && IsTrimmed(value)));
    }
    ini.ReadInteger("App", "Width", 800);
    ini.ReadInteger("app", "InstallFormColor", -16777190);
    ini.ReadBool("APP", "AllowZoom", false);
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
