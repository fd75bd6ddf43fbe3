// Byte sources that app files are served from: in memory, a file view, a file.
#include "shared/payload/ByteSource.h"

#include <algorithm>
#include <array>
#include <string>

namespace Tarnwick::Shared {

void TByteSource::Seek(std::uint64_t offset)
{
    // This is the default for every source that cannot seek; the message names both the size and
    // the offset that was asked for.
    throw EReadError("a source of " + std::to_string(Size()) + " bytes cannot move to byte " +
                     std::to_string(offset));
}

std::vector<std::uint8_t> ReadAllBytes(TByteSource& source)
{
    // Step caps each growth of the buffer at 1 MiB.
    constexpr std::size_t Step = std::size_t{1} << 20;
    const std::uint64_t stated = source.Size();
    std::vector<std::uint8_t> bytes;
    // A stated size need not be true: reserve at most one step ahead of
    // what has arrived.
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(stated, Step)));
    std::array<std::uint8_t, 4096> probe{};
    for (;;) {
        std::size_t got = 0;
        // Below the stated size, the buffer grows by up to one step and is cut back to what
        // actually arrived. A source that ends early just returns fewer bytes.
        if (bytes.size() < stated) {
            const std::size_t old = bytes.size();
            bytes.resize(old + static_cast<std::size_t>(std::min<std::uint64_t>(stated - old, Step)));
            got = source.Read(bytes.data() + old, bytes.size() - old);
            bytes.resize(old + got);
        } else {
            // Once the stated size is reached, a small probe catches bytes past it, so a wrong
            // size never drops data.
            got = source.Read(probe.data(), probe.size());
            bytes.insert(bytes.end(), probe.begin(), probe.begin() + static_cast<std::ptrdiff_t>(got));
        }
        if (got == 0)
            return bytes;
    }
}

TFileByteSource::TFileByteSource(std::filesystem::path path) : FPath(std::move(path)), FFile(OpenFile(FPath, "rb"))
{
    if (!FFile)
        throw EReadError("cannot open " + FPath.string() + " for reading");
    // The size is fixed at open, so bytes appended later are never read.
    FSize = FileSizeOf(FFile.get());
}

std::size_t TFileByteSource::Read(std::uint8_t* target, std::size_t size)
{
    // The remaining count FSize - FDone caps each read, so a read at the recorded end returns 0
    // without calling fread.
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, FSize - FDone));
    if (wanted == 0)
        return 0;
    const std::size_t got = std::fread(target, 1, wanted, FFile.get());
    // Reaching the file's end before FSize means the file shrank; the exception says how far the
    // read got.
    if (got == 0)
        throw EReadError("reading " + FPath.string() + " stopped after " + std::to_string(FDone) + " of " +
                         std::to_string(FSize) + " bytes");
    FDone += got;
    return got;
}

void TFileByteSource::Seek(std::uint64_t offset)
{
    // An offset equal to FSize is allowed, and the next read then returns 0.
    if (offset > FSize || !SeekFile(FFile.get(), offset))
        throw EReadError("cannot move to byte " + std::to_string(offset) + " of " + FPath.string() + " (" +
                         std::to_string(FSize) + " bytes)");
    // Resetting FDone keeps the cap in Read counted from the new position.
    FDone = offset;
}

} // namespace Tarnwick::Shared
