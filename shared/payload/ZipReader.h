// The payload archive reader (TZipReader).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shared/payload/AppFiles.h"
#include "shared/payload/ByteSource.h"
#include "shared/payload/MemoryStream.h"
#include "shared/payload/ZipCrypto.h"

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

// The cipher's state at every Interval bytes of one encrypted stored entry,
// from its first byte as far as any source of the entry has decrypted it:
// a seek then decrypts at most Interval bytes it does not send. Shared by
// the entry's sources on any thread.
class TCipherCheckpoints {
public:
    static constexpr std::uint64_t Interval = std::uint64_t{256} << 10;

    explicit TCipherCheckpoints(const TZipCrypto& start) : FStates{start} {}

    // The last state at or before `offset` and the offset it holds for.
    std::pair<std::uint64_t, TZipCrypto> Nearest(std::uint64_t offset) const;
    // Keeps the state at `offset` when it extends the kept ones by one.
    void Note(std::uint64_t offset, const TZipCrypto& state);
    std::size_t Count() const;

private:
    mutable std::mutex FLock;
    std::vector<TZipCrypto> FStates; // FStates[i] holds for offset i * Interval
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

    // Called with the archive bytes a stored entry's source has read past,
    // a stretch at a time, so that an owner that maps the archive can give
    // their pages back (large media are read once, front to back or from a
    // seek on). Applies to the sources opened after it is set.
    using TPageRelease = std::function<void(const std::uint8_t* first, std::size_t size)>;
    void SetPageRelease(TPageRelease release) { FPageRelease = std::make_shared<const TPageRelease>(std::move(release)); }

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

    // The number of cipher checkpoints kept for the entry (0 for an entry
    // that is not encrypted and stored).
    std::size_t CheckpointCount(std::size_t index) const;

    // The entry's bytes; throws EZipError saying what failed for which entry.
    std::vector<std::uint8_t> ReadEntry(std::size_t index) const;

    // The entry's bytes as a source that decrypts and inflates them as they
    // are read, on any thread; the archive may be closed meanwhile when it
    // was opened with an owner. Throws EZipError for an entry that cannot
    // be read at all (unsupported, wrong password, out of bounds); a
    // damaged entry fails on the read that would complete it. A stored
    // entry's source can seek; an encrypted one resumes from the entry's
    // cipher checkpoints.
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
    std::shared_ptr<const TPageRelease> FPageRelease;
    std::vector<TZipEntry> FEntries;
    std::unordered_map<std::string, int> FIndex;
    // Cipher checkpoints of the encrypted stored entries by index, made on
    // first use. Shared by copies of the reader, replaced on Close.
    struct TCheckpointTable {
        std::mutex Lock;
        std::unordered_map<std::size_t, std::shared_ptr<TCipherCheckpoints>> Entries;
    };
    std::shared_ptr<TCheckpointTable> FCheckpoints = std::make_shared<TCheckpointTable>();
    std::shared_ptr<TCipherCheckpoints> CheckpointsOf(std::size_t index, const TZipCrypto& start) const;
};

} // namespace Tarnwick::Shared
