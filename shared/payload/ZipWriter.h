// The payload archive writer of the packer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "shared/payload/MemoryStream.h"
#include "shared/payload/ZipCrypto.h"
#include "shared/payload/ZipReader.h"

namespace Tarnwick::Shared {

// Where the writer puts the archive; WriteAt patches a header already written.
class TZipSink {
public:
    virtual ~TZipSink() = default;
    virtual void Write(const void* data, std::size_t count) = 0;
    virtual void WriteAt(std::uint64_t offset, const void* data, std::size_t count) = 0;
    virtual std::uint64_t Position() const = 0;
};

class TFileZipSink final : public TZipSink {
public:
    TFileZipSink(std::FILE* file, std::string path) : FFile(file), FPath(std::move(path)) {}
    void Write(const void* data, std::size_t count) override;
    void WriteAt(std::uint64_t offset, const void* data, std::size_t count) override;
    std::uint64_t Position() const override { return FPosition; }

private:
    std::FILE* FFile;
    std::string FPath;
    std::uint64_t FPosition = 0;
};

class TMemoryZipSink final : public TZipSink {
public:
    explicit TMemoryZipSink(TMemoryStream& stream) : FStream(stream) {}
    void Write(const void* data, std::size_t count) override { FStream.Write(data, count); }
    void WriteAt(std::uint64_t offset, const void* data, std::size_t count) override;
    std::uint64_t Position() const override { return FStream.Position(); }

private:
    TMemoryStream& FStream;
};

// Reads the next chunk of an entry's bytes into `buffer`; 0 at the end.
using TZipDataSource = std::function<std::size_t(std::uint8_t* buffer, std::size_t capacity)>;
// Told the number of bytes of each chunk as it is stored.
using TZipDataProgress = std::function<void(std::size_t bytes)>;

// Writes the payload form of a ZIP archive: every entry stored (no
// compression) and encrypted with the password, flag 0x0009 with the real
// CRC-32 and sizes in the local header and no data-descriptor record, version
// 20 made on host 0, no extra fields and no comments. Only what the classic
// fields cannot hold (65,535 entries or more, a size or an offset of 4 GiB or
// more) takes the ZIP64 form: a ZIP64 extra field in the headers of such an
// entry (version 45), and the ZIP64 end record and its locator in front of
// the end record. The bytes depend only on the entries, the password and the
// time stamp, so equal input gives an equal archive.
class TZipWriter {
public:
    TZipWriter(TZipSink& sink, std::string password, std::uint16_t dosTime, std::uint16_t dosDate);

    // A folder entry; "/" is added to the name when it lacks one.
    void AddFolder(std::string_view name);
    // `source` must give exactly `size` bytes: the local header is laid out
    // for that size before the data is read.
    void AddFile(std::string_view name, std::uint64_t size, const TZipDataSource& source,
                 const TZipDataProgress& progress = {});
    void AddFile(std::string_view name, const std::uint8_t* data, std::size_t size);
    // Writes the central directory and the end record; nothing may follow.
    void Finish();

    const std::vector<TZipEntry>& Entries() const { return FEntries; }

private:
    TZipEntry& BeginEntry(std::string_view name, std::uint64_t dataSize);
    void WriteEncryptionHeader(const TZipEntry& entry, TZipCrypto& cipher);
    void PatchLocalHeader(const TZipEntry& entry);
    void WriteCentralDirectory();
    void WriteEndRecords(std::uint64_t centralOffset, std::uint64_t centralSize);

    TZipSink& FSink;
    std::string FPassword;
    std::uint16_t FDosTime;
    std::uint16_t FDosDate;
    std::vector<TZipEntry> FEntries;
    std::vector<std::uint8_t> FBuffer;
    bool FFinished = false;
};

// An entry as TZipWriter will store it: its name (a folder's ending in "/")
// and the number of its data bytes (0 for a folder).
struct TPlannedZipEntry {
    std::string_view Name;
    std::uint64_t Size = 0;
};

// The size of the archive TZipWriter makes of these entries, in this order,
// worked out without writing anything. Throws the writer's EZipError for the
// first name the format cannot hold: an empty one or one of more than 65,535
// bytes.
std::uint64_t PlanZipArchive(const std::vector<TPlannedZipEntry>& entries);

// DOS date and time of a calendar time (UTC); years before 1980 give
// 1980-01-01 00:00:00, the earliest a ZIP archive can state.
void UnixTimeToDos(std::int64_t unixTime, std::uint16_t& dosTime, std::uint16_t& dosDate);

} // namespace Tarnwick::Shared
