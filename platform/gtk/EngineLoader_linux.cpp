// The engine loader on Linux: the embedded web-process extension, written per user.
#include "platform/EngineLoader.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/Resources.h"
#include "shared/system/FileIo.h"

TWK_DECLARE_RESOURCE(twk_web_extension)

namespace Tarnwick::Platform {
namespace {

// FNV-1a over the extension's bytes: equal bytes give an equal name.
std::string BuildIdentity()
{
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (char c : TWK_RESOURCE_VIEW(twk_web_extension))
        hash = (hash ^ static_cast<std::uint8_t>(c)) * 0x100000001B3ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

} // namespace

std::string EngineDataFolderName()
{
    return "Linux64/";
}

std::string EngineLoaderFileName()
{
    static const std::string name = "webext-" + BuildIdentity() + "/libtwk-webext.so";
    return name;
}

bool WriteEngineLoader(const std::string& path, const Shared::TZipReader&, std::string& error)
{
    // Instances starting at the same moment write the same bytes (the
    // folder's name carries their hash): the first one's file stays.
    const std::string_view bytes = TWK_RESOURCE_VIEW(twk_web_extension);
    return Shared::WriteFileWhole(path, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                                  Shared::TExistingFile::Keep, error);
}

} // namespace Tarnwick::Platform
