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

constexpr std::uint16_t VersionNeeded = 20;
constexpr std::uint16_t VersionMadeBy = 20; // host byte 0: MS-DOS
constexpr std::uint16_t EntryFlags = FlagEncrypted | FlagDataDescriptor;
constexpr std::uint32_t DosDirectoryAttribute = 0x10;
constexpr std::size_t ChunkSize = 1u << 20;

class TRecord {
public:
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

[[noreturn]] void Fail(const std::string& message)
{
    throw EZipError("ZIP writer: " + message);
}

std::uint32_t ToU32(std::uint64_t value, const std::string& what)
{
    if (value > std::numeric_limits<std::uint32_t>::max())
        Fail(what + " passes the 4 GiB limit of a ZIP archive without ZIP64");
    return static_cast<std::uint32_t>(value);
}

void CheckEntryName(std::string_view name)
{
    if (name.empty() || name.size() > 0xFFFF)
        Fail("entry name of " + std::to_string(name.size()) + " bytes cannot be stored");
}

// `count` entries are already in the archive. The end record counts them in
// 16 bits, and 0xFFFF there means that a ZIP64 record holds the count.
void CheckRoomForEntry(std::size_t count)
{
    if (count + 1 >= 0xFFFF)
        Fail("more than 65534 entries need ZIP64");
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

void TFileZipSink::Write(const void* data, std::size_t count)
{
    if (count != 0 && std::fwrite(data, 1, count, FFile) != count)
        Fail("cannot write to " + FPath);
    FPosition += count;
}

void TFileZipSink::WriteAt(std::uint64_t offset, const void* data, std::size_t count)
{
    if (!SeekFile(FFile, offset) || std::fwrite(data, 1, count, FFile) != count || !SeekFile(FFile, FPosition))
        Fail("cannot update a header in " + FPath);
}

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

TZipEntry& TZipWriter::BeginEntry(std::string_view name)
{
    if (FFinished)
        Fail("entry '" + std::string(name) + "' added after the archive was finished");
    CheckEntryName(name);
    CheckRoomForEntry(FEntries.size());
    TZipEntry entry;
    entry.Name = std::string(name);
    entry.Flags = EntryFlags;
    entry.Method = MethodStored;
    entry.DosTime = FDosTime;
    entry.DosDate = FDosDate;
    entry.CompressedSize = TZipCrypto::HeaderSize;
    entry.LocalHeaderOffset = ToU32(FSink.Position(), "local header of '" + entry.Name + "'");

    TRecord header;
    header.U32(LocalHeaderSignature);
    header.U16(VersionNeeded);
    header.EntryFields(entry);
    header.U32(0); // CRC-32 and sizes are patched in once the data is written
    header.U32(0);
    header.U32(0);
    header.U16(static_cast<std::uint32_t>(name.size()));
    header.U16(0);
    header.Text(name);
    FSink.Write(header.Bytes().data(), header.Bytes().size());
    FEntries.push_back(std::move(entry));
    return FEntries.back();
}

void TZipWriter::WriteEncryptionHeader(const TZipEntry& entry, TZipCrypto& cipher)
{
    auto header = FillerFor(entry.Name, FEntries.size());
    header.back() = ZipCheckByte(entry.Flags, entry.DosTime, 0);
    cipher.Encrypt(header.data(), header.size());
    FSink.Write(header.data(), header.size());
}

void TZipWriter::PatchLocalHeader(const TZipEntry& entry)
{
    TRecord fields;
    fields.U32(entry.Crc32);
    fields.U32(entry.CompressedSize);
    fields.U32(entry.UncompressedSize);
    FSink.WriteAt(std::uint64_t{entry.LocalHeaderOffset} + 14, fields.Bytes().data(), fields.Bytes().size());
}

void TZipWriter::AddFolder(std::string_view name)
{
    std::string folder(name);
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    TZipEntry& entry = BeginEntry(folder);
    TZipCrypto cipher(FPassword);
    WriteEncryptionHeader(entry, cipher);
    PatchLocalHeader(entry);
}

void TZipWriter::AddFile(std::string_view name, const TZipDataSource& source, const TZipDataProgress& progress)
{
    TZipEntry& entry = BeginEntry(name);
    TZipCrypto cipher(FPassword);
    WriteEncryptionHeader(entry, cipher);
    FBuffer.resize(ChunkSize);
    std::uint64_t total = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    for (;;) {
        const std::size_t count = source(FBuffer.data(), FBuffer.size());
        if (count == 0)
            break;
        total += count;
        ToU32(total + TZipCrypto::HeaderSize, EntryWhat(entry.Name));
        crc = crc32_z(crc, FBuffer.data(), count);
        cipher.Encrypt(FBuffer.data(), count);
        FSink.Write(FBuffer.data(), count);
        if (progress)
            progress(count);
    }
    entry.Crc32 = static_cast<std::uint32_t>(crc);
    entry.UncompressedSize = static_cast<std::uint32_t>(total);
    entry.CompressedSize = static_cast<std::uint32_t>(total + TZipCrypto::HeaderSize);
    PatchLocalHeader(entry);
}

void TZipWriter::AddFile(std::string_view name, const std::uint8_t* data, std::size_t size)
{
    std::size_t offset = 0;
    AddFile(name, [&](std::uint8_t* buffer, std::size_t capacity) {
        const std::size_t n = std::min(capacity, size - offset);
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
        const bool folder = entry.Name.back() == '/';
        TRecord header;
        header.U32(CentralHeaderSignature);
        header.U16(VersionMadeBy);
        header.U16(VersionNeeded);
        header.EntryFields(entry);
        header.U32(entry.Crc32);
        header.U32(entry.CompressedSize);
        header.U32(entry.UncompressedSize);
        header.U16(static_cast<std::uint32_t>(entry.Name.size()));
        header.U16(0); // extra field
        header.U16(0); // comment
        header.U16(0); // disk
        header.U16(0); // internal attributes
        header.U32(folder ? DosDirectoryAttribute : 0);
        header.U32(entry.LocalHeaderOffset);
        header.Text(entry.Name);
        FSink.Write(header.Bytes().data(), header.Bytes().size());
    }
    const std::uint64_t end = FSink.Position();
    TRecord record;
    record.U32(EndOfCentralDirSignature);
    record.U16(0);
    record.U16(0);
    record.U16(static_cast<std::uint32_t>(FEntries.size()));
    record.U16(static_cast<std::uint32_t>(FEntries.size()));
    record.U32(ToU32(end - start, "central directory"));
    record.U32(ToU32(start, "central directory offset"));
    record.U16(0); // comment
    FSink.Write(record.Bytes().data(), record.Bytes().size());
}

void TZipWriter::Finish()
{
    if (FFinished)
        return;
    WriteCentralDirectory();
    FFinished = true;
}

std::uint64_t PlanZipArchive(const std::vector<TPlannedZipEntry>& entries)
{
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TPlannedZipEntry& entry = entries[i];
        CheckEntryName(entry.Name);
        CheckRoomForEntry(i);
        ToU32(offset, "local header of '" + std::string(entry.Name) + "'");
        ToU32(entry.Size + TZipCrypto::HeaderSize, EntryWhat(entry.Name));
        offset += LocalHeaderSize + entry.Name.size() + TZipCrypto::HeaderSize + entry.Size;
    }
    const std::uint64_t centralStart = offset;
    for (const TPlannedZipEntry& entry : entries)
        offset += CentralHeaderSize + entry.Name.size();
    ToU32(offset - centralStart, "central directory");
    ToU32(centralStart, "central directory offset");
    return offset + EndOfCentralDirSize;
}

void UnixTimeToDos(std::int64_t unixTime, std::uint16_t& dosTime, std::uint16_t& dosDate)
{
    constexpr std::int64_t Epoch1980 = 315532800; // 1980-01-01 00:00:00 UTC
    if (unixTime < Epoch1980)
        unixTime = Epoch1980;
    std::int64_t days = unixTime / 86400;
    const std::int64_t seconds = unixTime % 86400;
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    days += 719468;
    const std::int64_t era = days / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    if (year > 2107)
        year = 2107;
    dosDate = static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
    dosTime =
        static_cast<std::uint16_t>(((seconds / 3600) << 11) | (((seconds / 60) % 60) << 5) | ((seconds % 60) / 2));
}

} // namespace Tarnwick::Shared
