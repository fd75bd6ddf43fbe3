// The payload archive writer of the packer.
#include "shared/payload/ZipWriter.h"

#include <array>
#include <cstring>
#include <limits>

#include <zlib.h>

#include "shared/payload/ZipFormat.h"
#include "shared/system/FileIo.h"

namespace Tarnwick::Shared {
namespace {

using namespace ZipFormat;

// Written as both version fields of every entry and end record that needs no ZIP64; where ZIP64 is
// used, Zip64Version takes its place.
constexpr std::uint16_t VersionNeeded = 20;
// Every entry gets the same flags: the encryption bit, and the data-descriptor bit that makes
// WriteEncryptionHeader derive the check byte from the time rather than from the CRC.
constexpr std::uint16_t EntryFlags = FlagEncrypted | FlagDataDescriptor;
// The external attribute set in the central header of an entry whose name ends in '/', so readers
// treat it as a folder.
constexpr std::uint32_t DosDirectoryAttribute = 0x10;
// Size of FBuffer in AddFile: the source is asked for at most 1 MiB at a time.
constexpr std::size_t ChunkSize = 1u << 20;

// Builds one record in memory in little-endian byte order, so that each header reaches the sink in
// a single Write.
class TRecord {
public:
    // Keeps only the low 16 bits of v; callers pass values already checked to fit, such as a name
    // length of at most 0xFFFF.
    void U16(std::uint32_t v)
    {
        FBytes.push_back(static_cast<std::uint8_t>(v));
        FBytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v)
    {
        U16(v & 0xFFFFu);
        U16(v >> 16);
    }
    void U64(std::uint64_t v)
    {
        U32(static_cast<std::uint32_t>(v));
        U32(static_cast<std::uint32_t>(v >> 32));
    }
    void Text(std::string_view text) { FBytes.insert(FBytes.end(), text.begin(), text.end()); }
    // The fields local and central headers share, in their order.
    void EntryFields(const TZipEntry& entry)
    {
        U16(entry.Flags);
        U16(entry.Method);
        U16(entry.DosTime);
        U16(entry.DosDate);
    }
    const std::vector<std::uint8_t>& Bytes() const { return FBytes; }

private:
    std::vector<std::uint8_t> FBytes;
};

// Every writer failure is thrown as EZipError with the same prefix; nothing written before the
// throw is taken back.
[[noreturn]] void Fail(const std::string& message)
{
    throw EZipError("ZIP writer: " + message);
}

// The name length is a 16-bit header field, so 65,535 bytes is the most a name can have; an empty
// name is refused as well.
void CheckEntryName(std::string_view name)
{
    if (name.empty() || name.size() > 0xFFFF)
        Fail("entry name of " + std::to_string(name.size()) + " bytes cannot be stored");
}

// A size or offset the classic 32-bit field cannot hold: the field then holds
// the marker and the value goes to a ZIP64 record. The marker value itself is
// never written as a value, so that readers cannot mistake it.
bool NeedsZip64(std::uint64_t value)
{
    return value >= Marker32;
}

// The bytes an entry occupies in the archive: its data behind the encryption header.
std::uint64_t StoredSize(std::uint64_t dataSize)
{
    return dataSize + TZipCrypto::HeaderSize;
}

// A local header states both sizes in its ZIP64 extra field, or neither.
constexpr std::uint16_t LocalZip64ExtraSize = 4 + 16;

// Decided from the stored size alone: the uncompressed size is smaller by the encryption header,
// so it never needs ZIP64 when the stored size does not.
std::uint16_t LocalExtraSize(std::uint64_t storedSize)
{
    return NeedsZip64(storedSize) ? LocalZip64ExtraSize : 0;
}

// The central header fields of an entry that hold the marker; their values
// follow in this order in the entry's ZIP64 extra field.
struct TZip64Fields {
    bool Uncompressed = false;
    bool Compressed = false;
    bool Offset = false;

    explicit TZip64Fields(const TZipEntry& entry)
        : Uncompressed(NeedsZip64(entry.UncompressedSize)), Compressed(NeedsZip64(entry.CompressedSize)),
          Offset(NeedsZip64(entry.LocalHeaderOffset))
    {
    }
    bool Any() const { return Uncompressed || Compressed || Offset; }
    // Four bytes of id and length plus eight per value. For example, only Compressed and Offset
    // set gives 2 values and 4 + 16 = 20 bytes; none set gives 0, and no extra field is written.
    std::uint16_t ExtraSize() const
    {
        const int values = int{Uncompressed} + int{Compressed} + int{Offset};
        return static_cast<std::uint16_t>(values == 0 ? 0 : 4 + 8 * values);
    }
};

// The end records: the ZIP64 pair only when the count, the size or the
// offset of the central directory passes the classic fields.
bool EndNeedsZip64(std::uint64_t count, std::uint64_t centralSize, std::uint64_t centralOffset)
{
    return count >= Marker16 || NeedsZip64(centralSize) || NeedsZip64(centralOffset);
}

// The bytes WriteEndRecords will write, for PlanZipArchive: the classic end record, plus the ZIP64
// record and locator under the same condition that WriteEndRecords tests.
std::uint64_t EndRecordsSize(std::uint64_t count, std::uint64_t centralSize, std::uint64_t centralOffset)
{
    const bool zip64 = EndNeedsZip64(count, centralSize, centralOffset);
    return EndOfCentralDirSize + (zip64 ? Zip64EndOfCentralDirSize + Zip64EndLocatorSize : 0);
}

std::string EntryWhat(std::string_view name)
{
    return "entry '" + std::string(name) + "'";
}

// The 11 filler bytes of an encryption header. They only need to differ
// between entries so that no two entries share a key stream; deriving them
// from the entry's name and place keeps the archive reproducible.
std::array<std::uint8_t, TZipCrypto::HeaderSize> FillerFor(std::string_view name, std::size_t index)
{
    std::uint64_t state = 0xCBF29CE484222325ull; // FNV-1a over the name
    for (char c : name)
        state = (state ^ static_cast<std::uint8_t>(c)) * 0x100000001B3ull;
    // The index is mixed in so that two entries with the same name still get different filler
    // bytes.
    state ^= index * 0x9E3779B97F4A7C15ull;
    std::array<std::uint8_t, TZipCrypto::HeaderSize> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        state += 0x9E3779B97F4A7C15ull; // SplitMix64 step
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        bytes[i] = static_cast<std::uint8_t>(z ^ (z >> 31));
    }
    return bytes;
}

} // namespace

// FPosition is counted here rather than asked of the file; WriteAt relies on it to seek back to
// the end.
void TFileZipSink::Write(const void* data, std::size_t count)
{
    if (count != 0 && std::fwrite(data, 1, count, FFile) != count)
        Fail("cannot write to " + FPath);
    FPosition += count;
}

// Seeks to the header, overwrites it and seeks back to FPosition, so that the next Write appends
// again; a failure in any of the three steps throws.
void TFileZipSink::WriteAt(std::uint64_t offset, const void* data, std::size_t count)
{
    if (!SeekFile(FFile, offset) || std::fwrite(data, 1, count, FFile) != count || !SeekFile(FFile, FPosition))
        Fail("cannot update a header in " + FPath);
}

// The stream's position is saved and restored so that later Writes continue at the end, not after
// the patched bytes.
void TMemoryZipSink::WriteAt(std::uint64_t offset, const void* data, std::size_t count)
{
    const std::size_t position = FStream.Position();
    FStream.SetPosition(static_cast<std::size_t>(offset));
    FStream.Write(data, count);
    FStream.SetPosition(position);
}

TZipWriter::TZipWriter(TZipSink& sink, std::string password, std::uint16_t dosTime, std::uint16_t dosDate)
    : FSink(sink), FPassword(std::move(password)), FDosTime(dosTime), FDosDate(dosDate)
{
}

// Writes the local header with a zero CRC and zero or marker sizes and records the entry. The
// returned reference points into FEntries and is valid only until the next BeginEntry.
TZipEntry& TZipWriter::BeginEntry(std::string_view name, std::uint64_t dataSize)
{
    if (FFinished)
        Fail("entry '" + std::string(name) + "' added after the archive was finished");
    CheckEntryName(name);
    TZipEntry entry;
    entry.Name = std::string(name);
    entry.Flags = EntryFlags;
    entry.Method = MethodStored;
    entry.DosTime = FDosTime;
    entry.DosDate = FDosDate;
    // A folder has no data, so its stored size is only the encryption header; AddFile overwrites
    // this once the data is written.
    entry.CompressedSize = TZipCrypto::HeaderSize;
    // Taken before the header is written, so it is the offset of the header's first byte.
    entry.LocalHeaderOffset = FSink.Position();

    // The sizes are patched in once the data is written; an entry that will
    // need ZIP64 for them gets the room for them now.
    const std::uint16_t extraSize = LocalExtraSize(StoredSize(dataSize));
    // A ZIP64 entry carries the marker in both classic size fields, and its sizes go into the
    // extra field.
    const std::uint32_t sizeField = extraSize != 0 ? Marker32 : 0;
    TRecord header;
    header.U32(LocalHeaderSignature);
    header.U16(extraSize != 0 ? Zip64Version : VersionNeeded);
    header.EntryFields(entry);
    // CRC and sizes are patched by PatchLocalHeader, which writes at 14 bytes past the header's
    // start.
    header.U32(0); // CRC-32
    header.U32(sizeField);
    header.U32(sizeField);
    header.U16(static_cast<std::uint32_t>(name.size()));
    header.U16(extraSize);
    header.Text(name);
    // The extra field is reserved now with zero sizes, because the header's length cannot change
    // once data follows it.
    if (extraSize != 0) {
        header.U16(Zip64ExtraId);
        header.U16(extraSize - 4u);
        header.U64(0);
        header.U64(0);
    }
    FSink.Write(header.Bytes().data(), header.Bytes().size());
    FEntries.push_back(std::move(entry));
    return FEntries.back();
}

void TZipWriter::WriteEncryptionHeader(const TZipEntry& entry, TZipCrypto& cipher)
{
    // FEntries already holds this entry, so the index passed is its one-based position.
    auto header = FillerFor(entry.Name, FEntries.size());
    // The last of the header's bytes is replaced by the check byte that readers compare after
    // decrypting the header.
    header.back() = ZipCheckByte(entry.Flags, entry.DosTime, 0);
    // Encrypting the header first advances the cipher's keys, which the entry's data must then
    // continue from; AddFile uses the same cipher for the data.
    cipher.Encrypt(header.data(), header.size());
    FSink.Write(header.data(), header.size());
}

void TZipWriter::PatchLocalHeader(const TZipEntry& entry)
{
    // The CRC follows signature (4), version (2), flags (2), method (2), time (2) and date (2): 4
    // + 2 × 5 = 14. The two classic sizes follow it directly.
    constexpr std::uint64_t CrcField = 14;
    // This must choose the same form as BeginEntry, which decided from StoredSize of the announced
    // size; AddFile makes CompressedSize equal to that by failing unless the totals match.
    const bool zip64 = LocalExtraSize(entry.CompressedSize) != 0;
    TRecord fields;
    fields.U32(entry.Crc32);
    if (!zip64) {
        fields.U32(static_cast<std::uint32_t>(entry.CompressedSize));
        fields.U32(static_cast<std::uint32_t>(entry.UncompressedSize));
    }
    FSink.WriteAt(entry.LocalHeaderOffset + CrcField, fields.Bytes().data(), fields.Bytes().size());
    if (!zip64)
        return;
    // For ZIP64 the classic size fields keep their markers and only the CRC is patched above.
    TRecord sizes; // in the ZIP64 extra field, behind its id and length
    sizes.U64(entry.UncompressedSize);
    sizes.U64(entry.CompressedSize);
    // The extra field starts behind the fixed header and the name; the 4 skips its id and length.
    // Uncompressed size comes first, as BeginEntry reserved it.
    FSink.WriteAt(entry.LocalHeaderOffset + LocalHeaderSize + entry.Name.size() + 4, sizes.Bytes().data(),
                  sizes.Bytes().size());
}

void TZipWriter::AddFolder(std::string_view name)
{
    std::string folder(name);
    // An empty name becomes "/", which passes CheckEntryName.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    TZipEntry& entry = BeginEntry(folder, 0);
    // Each entry starts a new cipher from the password, so its keys depend only on that entry's
    // header and data.
    TZipCrypto cipher(FPassword);
    WriteEncryptionHeader(entry, cipher);
    PatchLocalHeader(entry);
}

void TZipWriter::AddFile(std::string_view name, std::uint64_t size, const TZipDataSource& source,
                         const TZipDataProgress& progress)
{
    TZipEntry& entry = BeginEntry(name, size);
    TZipCrypto cipher(FPassword);
    WriteEncryptionHeader(entry, cipher);
    // The buffer is kept across entries, so its allocation happens once per writer.
    FBuffer.resize(ChunkSize);
    std::uint64_t total = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    for (;;) {
        // The source may return fewer bytes than asked; only 0 ends the entry.
        const std::size_t count = source(FBuffer.data(), FBuffer.size());
        if (count == 0)
            break;
        total += count;
        // Checked before the chunk is written, so no byte beyond the announced size reaches the
        // sink.
        if (total > size)
            Fail(EntryWhat(entry.Name) + " has more than the " + std::to_string(size) + " bytes announced");
        // The CRC is taken over the plain bytes, before Encrypt overwrites the buffer in place.
        crc = crc32_z(crc, FBuffer.data(), count);
        cipher.Encrypt(FBuffer.data(), count);
        FSink.Write(FBuffer.data(), count);
        if (progress)
            progress(count);
    }
    // With fewer bytes than announced the local header would not match what follows it, so this
    // fails too.
    if (total != size)
        Fail(EntryWhat(entry.Name) + " has " + std::to_string(total) + " bytes instead of the " + std::to_string(size) +
             " announced");
    entry.Crc32 = static_cast<std::uint32_t>(crc);
    entry.UncompressedSize = total;
    entry.CompressedSize = StoredSize(total);
    PatchLocalHeader(entry);
}

void TZipWriter::AddFile(std::string_view name, const std::uint8_t* data, std::size_t size)
{
    std::size_t offset = 0;
    // offset is shared with the lambda by reference and walks through data; once it reaches size
    // the lambda returns 0, which ends AddFile's loop.
    AddFile(name, size, [&](std::uint8_t* buffer, std::size_t capacity) {
        const std::size_t n = std::min(capacity, size - offset);
        // Skipped for an empty copy, so data is never touched when size is 0.
        if (n != 0)
            std::memcpy(buffer, data + offset, n);
        offset += n;
        return n;
    });
}

void TZipWriter::WriteCentralDirectory()
{
    const std::uint64_t start = FSink.Position();
    for (const TZipEntry& entry : FEntries) {
        // Names are never empty (CheckEntryName), so back() is valid here.
        const bool folder = entry.Name.back() == '/';
        const TZip64Fields zip64(entry);
        const std::uint16_t version = zip64.Any() ? Zip64Version : VersionNeeded;
        TRecord header;
        header.U32(CentralHeaderSignature);
        // The upper byte of a version field names the host; U16 writes a value below 256 with that
        // byte 0.
        header.U16(version); // made by, host byte 0: MS-DOS
        header.U16(version); // needed
        header.EntryFields(entry);
        header.U32(entry.Crc32);
        header.U32(zip64.Compressed ? Marker32 : static_cast<std::uint32_t>(entry.CompressedSize));
        header.U32(zip64.Uncompressed ? Marker32 : static_cast<std::uint32_t>(entry.UncompressedSize));
        header.U16(static_cast<std::uint32_t>(entry.Name.size()));
        header.U16(zip64.ExtraSize());
        header.U16(0); // comment
        header.U16(0); // disk
        header.U16(0); // internal attributes
        // External attributes: folders get the directory attribute, files none.
        header.U32(folder ? DosDirectoryAttribute : 0);
        header.U32(zip64.Offset ? Marker32 : static_cast<std::uint32_t>(entry.LocalHeaderOffset));
        header.Text(entry.Name);
        if (zip64.Any()) {
            header.U16(Zip64ExtraId);
            header.U16(zip64.ExtraSize() - 4u);
            if (zip64.Uncompressed)
                header.U64(entry.UncompressedSize);
            if (zip64.Compressed)
                header.U64(entry.CompressedSize);
            if (zip64.Offset)
                header.U64(entry.LocalHeaderOffset);
        }
        FSink.Write(header.Bytes().data(), header.Bytes().size());
    }
    // The central directory's offset and size are known only now, after its last header was
    // written.
    WriteEndRecords(start, FSink.Position() - start);
}

void TZipWriter::WriteEndRecords(std::uint64_t centralOffset, std::uint64_t centralSize)
{
    const std::uint64_t count = FEntries.size();
    TRecord record;
    if (EndNeedsZip64(count, centralSize, centralOffset)) {
        // Nothing of the record is written yet, so the sink's position is where the ZIP64 end
        // record will start; the locator states it.
        const std::uint64_t zip64End = FSink.Position();
        record.U32(Zip64EndOfCentralDirSignature);
        // The record's size field counts neither the 4-byte signature nor the 8-byte field itself,
        // hence 12 less.
        record.U64(Zip64EndOfCentralDirSize - 12); // the size of the rest of the record
        record.U16(Zip64Version);                  // made by, host byte 0
        record.U16(Zip64Version);                  // needed
        record.U32(0);                             // this disk
        record.U32(0);                             // the central directory's disk
        record.U64(count);                         // on this disk
        record.U64(count);
        record.U64(centralSize);
        record.U64(centralOffset);
        record.U32(Zip64EndLocatorSignature);
        record.U32(0); // the disk of the ZIP64 end record
        record.U64(zip64End);
        record.U32(1); // disks in all
    }
    // Values the classic fields cannot hold are left to the ZIP64 record.
    const std::uint32_t count16 = count >= Marker16 ? Marker16 : static_cast<std::uint32_t>(count);
    record.U32(EndOfCentralDirSignature);
    record.U16(0);
    record.U16(0);
    record.U16(count16);
    record.U16(count16);
    record.U32(NeedsZip64(centralSize) ? Marker32 : static_cast<std::uint32_t>(centralSize));
    record.U32(NeedsZip64(centralOffset) ? Marker32 : static_cast<std::uint32_t>(centralOffset));
    record.U16(0); // comment
    FSink.Write(record.Bytes().data(), record.Bytes().size());
}

void TZipWriter::Finish()
{
    // Once finished, further calls do nothing, and BeginEntry refuses new entries. If the central
    // directory fails to write, the flag stays unset.
    if (FFinished)
        return;
    WriteCentralDirectory();
    FFinished = true;
}

std::uint64_t PlanZipArchive(const std::vector<TPlannedZipEntry>& entries)
{
    // Mirrors what BeginEntry, AddFile, WriteCentralDirectory and WriteEndRecords write, entry by
    // entry; a change to their layout must be made here too.
    std::uint64_t offset = 0;
    std::uint64_t centralSize = 0;
    for (const TPlannedZipEntry& planned : entries) {
        CheckEntryName(planned.Name);
        TZipEntry entry;
        entry.UncompressedSize = planned.Size;
        entry.CompressedSize = StoredSize(planned.Size);
        entry.LocalHeaderOffset = offset;
        // Local header, name, the ZIP64 extra field when the stored size needs it, then the
        // encryption header and data. A folder planned with Size 0 gives a stored size of just the
        // encryption header, as AddFolder writes.
        offset += LocalHeaderSize + planned.Name.size() + LocalExtraSize(entry.CompressedSize) + entry.CompressedSize;
        centralSize += CentralHeaderSize + planned.Name.size() + TZip64Fields(entry).ExtraSize();
    }
    // After the loop offset is where the central directory starts, which is what
    // WriteCentralDirectory passes as centralOffset.
    return offset + centralSize + EndRecordsSize(entries.size(), centralSize, offset);
}

void UnixTimeToDos(std::int64_t unixTime, std::uint16_t& dosTime, std::uint16_t& dosDate)
{
    constexpr std::int64_t Epoch1980 = 315532800; // 1980-01-01 00:00:00 UTC
    // Clamping also keeps the value positive, so the division and remainder below never round
    // toward zero on a negative number.
    if (unixTime < Epoch1980)
        unixTime = Epoch1980;
    std::int64_t days = unixTime / 86400;
    const std::int64_t seconds = unixTime % 86400;
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    days += 719468;
    const std::int64_t era = days / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // Continuing the example: year of era 379, day of year 306, month index 10, which gives month
    // 1, day 1 and year 379 + 1,600 + 1 = 1980.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before them, so they add one to reach
    // the calendar year.
    std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // The DOS year field has 7 bits, counting from 1980, so 2107 is the last year it holds; month
    // and day are kept, so a later date becomes the same day of 2107.
    if (year > 2107)
        year = 2107;
    // Year bits 15 to 9, month 8 to 5, day 4 to 0; 1980-01-01 gives (0 << 9) | (1 << 5) | 1 = 33.
    dosDate = static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
    // Hours, minutes and seconds halved, as DOS stores time to two seconds: 13:45:31 gives (13 <<
    // 11) | (45 << 5) | 15 = 28,079.
    dosTime =
        static_cast<std::uint16_t>(((seconds / 3600) << 11) | (((seconds / 60) % 60) << 5) | ((seconds % 60) / 2));
}

} // namespace Tarnwick::Shared
