// The payload archive reader (TZipReader).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shared/payload/AppFiles.h"
#include "shared/payload/ByteSource.h"
#include "shared/payload/MemoryStream.h"

namespace Tarnwick::Shared {

class EZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TZipEntry {
    std::string Name;
    std::uint16_t Flags = 0;
    std::uint16_t Method = 0;
    std::uint16_t DosTime = 0;
    std::uint16_t DosDate = 0;
    std::uint32_t Crc32 = 0;
    std::uint64_t CompressedSize = 0;
    std::uint64_t UncompressedSize = 0;
    std::uint64_t LocalHeaderOffset = 0;
};

// Reads a ZIP archive held in memory: stored and deflated entries, optionally
// under traditional PKWARE encryption, every entry checked against its CRC-32.
// Counts, sizes and offsets beyond the classic fields are read from the ZIP64
// records where the classic fields hold their marker values.
// Offsets count from the first byte of the buffer. The buffer is not copied;
// it must outlive the open archive and every entry source opened on it,
// unless an owner that keeps it alive is handed to Open (entry sources then
// share that owner and may outlive the archive).
class TZipReader final : public IAppFiles {
public:
    void SetPassword(std::string password) { FPassword = std::move(password); }

    // Reads the central directory; throws EZipError when the buffer holds no
    // ZIP archive of the supported kind.
    void Open(const std::uint8_t* data, std::size_t size, std::shared_ptr<const void> owner = nullptr);
    void Open(const TMemoryStream& stream) { Open(stream.Data(), stream.Size()); }
    void Close();
    bool IsOpen() const { return FData != nullptr; }

    std::size_t Count() const { return FEntries.size(); }
    const TZipEntry& Entry(std::size_t index) const { return FEntries.at(index); }

    // Index of the entry of that name (ASCII letters compared without regard
    // to case), or -1.
    int FindFile(std::string_view name) const;

    // Writes the entry's bytes into `target` at its position. A missing name,
    // a wrong password or a damaged entry writes nothing and raises nothing.
    void ExtractToStream(std::string_view name, TMemoryStream& target) const override;

    // The entry of that name as a source (see OpenEntry); nullptr when the
    // archive has none.
    std::unique_ptr<TByteSource> OpenFile(std::string_view name) const override;

    // The entry's bytes; throws EZipError saying what failed for which entry.
    std::vector<std::uint8_t> ReadEntry(std::size_t index) const;

    // The entry's bytes as a source that decrypts and inflates them as they
    // are read, on any thread; the archive may be closed meanwhile when it
    // was opened with an owner. Throws EZipError for an entry that cannot
    // be read at all (unsupported, wrong password, out of bounds); a
    // damaged entry fails on the read that would complete it.
    std::unique_ptr<TByteSource> OpenEntry(std::size_t index) const;

private:
    struct TCentralDirectory {
        std::uint64_t Count = 0;
        std::uint64_t Size = 0;
        std::uint64_t Offset = 0;
        std::uint64_t End = 0; // where the end records begin
    };

    void ReadCentralDirectory(const TCentralDirectory& directory);
    std::size_t FindEndOfCentralDirectory() const;
    TCentralDirectory ReadEndRecords(std::size_t endRecord) const;
    TCentralDirectory ReadZip64EndRecord(std::size_t endRecord) const;
    std::size_t EntryDataOffset(const TZipEntry& entry) const;

    const std::uint8_t* FData = nullptr;
    std::size_t FSize = 0;
    std::shared_ptr<const void> FOwner;
    std::size_t FCentralDirOffset = 0;
    std::string FPassword;
    std::vector<TZipEntry> FEntries;
    std::unordered_map<std::string, int> FIndex;
};

} // namespace Tarnwick::Shared
