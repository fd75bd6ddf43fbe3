#include "runtime/EngineLoader.h"

#include <cstdio>

#include "platform/Resources.h"
#include "shared/FileIo.h"

TWK_DECLARE_RESOURCE(twk_web_extension)

namespace Tarnwick::Runtime {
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

std::string EngineLoaderFileName()
{
    static const std::string name = "webext-" + BuildIdentity() + "/libtwk-webext.so";
    return name;
}

void WriteEngineLoader(const std::string& path, const Shared::TZipReader&)
{
    const std::string_view bytes = TWK_RESOURCE_VIEW(twk_web_extension);
    // Written under a temporary name and renamed, so that a second instance
    // starting at the same moment never loads a half-written file.
    const std::string temporary = path + ".part";
    Shared::TFilePtr file(Shared::OpenFile(temporary, "wb"));
    if (!file)
        return;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    file.reset();
    if (written)
        std::rename(temporary.c_str(), path.c_str());
    else
        std::remove(temporary.c_str());
}

} // namespace Tarnwick::Runtime
