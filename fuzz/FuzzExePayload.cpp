// Takes any bytes as the file of a packaged app and splits it into the
// executable image and the payload the way start-up does: the file is
// written to a private folder, read back through TExeUtils, and the payload
// is opened as an archive with the archive key and its twk.ini read.
// Besides not crashing: the file's end of image agrees with the one read
// from the same bytes in memory, a payload exists exactly when bytes follow
// the image, and the payload copied is exactly those bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>

#include "fuzz/FuzzSupport.h"
#include "shared/ArchiveKey.h"
#include "shared/ExeImage.h"
#include "shared/ExeUtils.h"
#include "shared/MemoryStream.h"
#include "shared/ZipReader.h"

using namespace Tarnwick::Shared;
using Tarnwick::Fuzz::Check;

namespace {

std::optional<std::uint64_t> ImageEndInMemory(const std::uint8_t* data, std::size_t size)
{
    try {
        return GetImageEnd(TBufferImageSource(data, size));
    } catch (const EExeImageError&) {
        return std::nullopt;
    }
}

void OpenPayload(const TMemoryStream& payload)
{
    static const std::string key = GetArchiveKey();
    TZipReader archive;
    archive.SetPassword(key);
    try {
        archive.Open(payload.Data(), payload.Size());
    } catch (const EZipError&) {
        return; // start-up reports a payload that is no archive
    }
    TMemoryStream config;
    archive.ExtractToStream("twk.ini", config);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Tarnwick::Fuzz::PrivateFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path file = Tarnwick::Fuzz::PrivateFolder() / "app";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        Check(out.good());
    }
    const std::optional<std::uint64_t> imageEnd = ImageEndInMemory(data, size);
    TExeUtils exe(file);
    bool hasPayload = false;
    try {
        hasPayload = exe.ExeHasAttachedStub();
    } catch (const EExeImageError&) {
        Check(!imageEnd); // the file and the memory reader refuse alike
        return 0;
    }
    Check(imageEnd.has_value());
    Check(hasPayload == (*imageEnd < size));
    if (!hasPayload)
        return 0; // start-up shows its message and ends before copying

    TMemoryStream payload;
    exe.GetZipFromExe(payload);
    const std::size_t offset = static_cast<std::size_t>(*imageEnd);
    Check(payload.Size() == size - offset && std::memcmp(payload.Data(), data + offset, payload.Size()) == 0);
    OpenPayload(payload);
    return 0;
}
