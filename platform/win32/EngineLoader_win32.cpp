// The engine loader on Windows: the payload's loader library, written per user.
#include "platform/EngineLoader.h"

#include <exception>

#include "shared/payload/MemoryStream.h"
#include "shared/system/FileIo.h"
#include "shared/text/Utf8.h"

namespace Tarnwick::Platform {
namespace {

constexpr const char* LoaderEntry = "WebView2LoaderWin64.dll";

} // namespace

std::string EngineDataFolderName()
{
    return "Win64\\";
}

std::string EngineLoaderFileName()
{
    return LoaderEntry;
}

bool WriteEngineLoader(const std::string& path, const Shared::TZipReader& payload, std::string& error)
{
    Shared::TMemoryStream loader;
    try {
        payload.ExtractToStream(LoaderEntry, loader);
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
    // Instances starting at the same moment write the same entry: the first
    // one's file stays.
    return Shared::WriteFileWhole(std::filesystem::path(Shared::Utf8::ToWide(path)), {loader.Data(), loader.Size()},
                                  Shared::TExistingFile::Keep, error);
}

} // namespace Tarnwick::Platform
