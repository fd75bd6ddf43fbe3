// Takes any bytes as the file of a packaged app and splits it into the
// executable image and the payload the way start-up does: the file is
// written to a private folder, read back through TExeUtils, its payload
// viewed in place and opened as an archive with the archive key, and its
// twk.ini read. Besides not crashing: the file's end of image agrees with
// the one read from the same bytes in memory, a payload exists exactly when
// bytes follow the image (before a certificate table that ends the file, in
// a signed PE), and both the view and the copy of the payload are exactly
// those bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>

#include "fuzz/FuzzSupport.h"
#include "shared/exe/ExeImage.h"
#include "shared/exe/ExeUtils.h"
#include "shared/payload/ArchiveKey.h"
#include "shared/payload/FileView.h"
#include "shared/payload/MemoryStream.h"
#include "shared/payload/ZipReader.h"

using namespace Tarnwick::Shared;
using Tarnwick::Fuzz::Check;

namespace {

// Where the image ends and where the data appended to it ends.
struct TLayout {
    std::uint64_t ImageEnd;
    std::uint64_t DataEnd;
};

std::optional<TLayout> LayoutInMemory(const std::uint8_t* data, std::size_t size)
{
    try {
        const TBufferImageSource source(data, size);
        return TLayout{GetImageEnd(source), GetAppendedDataEnd(source)};
    } catch (const EExeImageError&) {
        return std::nullopt;
    }
}

bool IsPart(const std::uint8_t* payload, std::size_t payloadSize, const std::uint8_t* data, std::size_t offset,
            std::size_t end)
{
    return payloadSize == end - offset && (payloadSize == 0 || std::memcmp(payload, data + offset, payloadSize) == 0);
}

void OpenPayload(const std::shared_ptr<const TFileView>& payload)
{
    static const std::string key = GetArchiveKey();
    TZipReader archive;
    archive.SetPassword(key);
    try {
        archive.Open(payload->Data(), payload->Size(), payload);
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
    const std::optional<TLayout> layout = LayoutInMemory(data, size);
    TExeUtils exe(file);
    bool hasPayload = false;
    try {
        hasPayload = exe.ExeHasAttachedStub();
    } catch (const EExeImageError&) {
        Check(!layout); // the file and the memory reader refuse alike
        return 0;
    }
    Check(layout.has_value());
    Check(hasPayload == (layout->ImageEnd < layout->DataEnd));
    if (!hasPayload)
        return 0; // start-up shows its message and ends before copying

    const auto offset = static_cast<std::size_t>(layout->ImageEnd);
    const auto end = static_cast<std::size_t>(layout->DataEnd);
    const std::shared_ptr<const TFileView> view = exe.MapPayload();
    Check(IsPart(view->Data(), view->Size(), data, offset, end));
    TMemoryStream copy;
    exe.GetZipFromExe(copy);
    Check(IsPart(copy.Data(), copy.Size(), data, offset, end));
    OpenPayload(view);
    return 0;
}
