/*
 * Reads a ZIP archive held in a caller's memory buffer, which is not copied and must outlive the
 * open reader. Open finds the end record and loads every central directory entry into FEntries,
 * with a lower-cased name index for FindFile. ReadEntry then locates an entry's data through its
 * local header, decrypts it if flagged, and either copies it (stored) or inflates it (deflated)
 * through TEntryInflater, and checks the CRC-32. Every failure throws EZipError with the archive
 * or entry named, except ExtractToStream, which swallows errors.
 */
#include "shared/ZipReader.h"
#include "shared/TextHelpers.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <zlib.h>

#include "shared/ZipCrypto.h"
#include "shared/ZipFormat.h"

namespace Tarnwick::Shared {
namespace {

using namespace ZipFormat;

// Little-endian reads, the byte order of all ZIP header fields; callers must have bounds-checked
// the bytes first.
std::uint16_t Get16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Get32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

[[noreturn]] void Fail(const std::string& message)
{
    throw EZipError("ZIP archive: " + message);
}

[[noreturn]] void FailEntry(const TZipEntry& entry, const std::string& message)
{
    throw EZipError("ZIP entry '" + entry.Name + "': " + message);
}

// zlib's crc32_z started from 0, the same CRC-32 the archive stores per entry.
std::uint32_t Crc32Of(const std::uint8_t* data, std::size_t size)
{
    return static_cast<std::uint32_t>(crc32_z(0L, data, size));
}

// Inflates raw deflate data, decrypting it chunk by chunk first when a cipher
// is given. The output grows with what inflate really produces and may never
// pass the size the entry states.
class TEntryInflater {
public:
    // A negative window size makes zlib expect raw deflate data with no zlib header or trailer,
    // which is how ZIP stores it.
    TEntryInflater(const TZipEntry& entry, TZipCrypto* cipher) : FEntry(entry), FCipher(cipher)
    {
        if (inflateInit2(&FStream, -MAX_WBITS) != Z_OK)
            FailEntry(FEntry, "cannot initialise inflate");
    }
    ~TEntryInflater() { inflateEnd(&FStream); }
    TEntryInflater(const TEntryInflater&) = delete;
    TEntryInflater& operator=(const TEntryInflater&) = delete;

    // Example of the reserve: stated 1,000,000 bytes from 1,000 source bytes reserves 12,096, so a
    // forged size cannot force a huge allocation up front.
    void Run(const std::uint8_t* source, std::size_t sourceSize, std::vector<std::uint8_t>& result)
    {
        const std::size_t stated = FEntry.UncompressedSize;
        // Reserve what the data can plausibly hold, never a size the entry
        // merely claims.
        result.reserve(std::min<std::size_t>(stated, sourceSize * 8 + 4096));
        std::size_t consumed = 0;
        int status = Z_OK;
        while (status != Z_STREAM_END) {
            // Input is fed at most one FChunk (64 KiB) at a time, because decrypted bytes must
            // land in FChunk before inflate can read them.
            if (FStream.avail_in == 0 && consumed < sourceSize) {
                FeedChunk(source + consumed, std::min(sourceSize - consumed, FChunk.size()));
                consumed += FStream.avail_in;
            }
            status = InflateInto(result, stated);
            // No progress with all input given: the stream is cut short.
            if (status == Z_BUF_ERROR)
                FailEntry(FEntry, "deflate data ends before the end of its stream");
        }
        // A stream that ends cleanly but short of the stated size is refused as well.
        if (result.size() != stated)
            FailEntry(FEntry,
                      "inflates to " + std::to_string(result.size()) + " bytes instead of " + std::to_string(stated));
    }

private:
    // Decryption writes into FChunk because the source is const and the cipher state must advance
    // over each byte exactly once, in order; unencrypted input is handed to zlib directly.
    void FeedChunk(const std::uint8_t* data, std::size_t size)
    {
        if (FCipher) {
            FCipher->Decrypt(data, FChunk.data(), size);
            FStream.next_in = FChunk.data();
        } else {
            FStream.next_in = const_cast<Bytef*>(data);
        }
        FStream.avail_in = static_cast<uInt>(size);
    }

    // Room is never zero, because the size check below keeps result.size() at or under stated, so
    // stated + 1 - old is at least 1; a Z_BUF_ERROR then means the input is exhausted. Example:
    // stated 100, old 0 gives room 101, and a 101st byte fails the entry. The 1 MiB cap also keeps
    // room within uInt.
    int InflateInto(std::vector<std::uint8_t>& result, std::size_t stated)
    {
        const std::size_t old = result.size();
        // One byte of room beyond the stated size shows an overlong stream.
        const std::size_t room = std::min<std::size_t>(stated + 1 - old, 1u << 20);
        result.resize(old + room);
        FStream.next_out = result.data() + old;
        FStream.avail_out = static_cast<uInt>(room);
        const int status = inflate(&FStream, Z_NO_FLUSH);
        // Shrinks the vector back to the bytes inflate actually wrote.
        result.resize(old + room - FStream.avail_out);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            FailEntry(FEntry, std::string("damaged deflate data (") + (FStream.msg ? FStream.msg : "no detail") + ")");
        if (result.size() > stated)
            FailEntry(FEntry, "inflates beyond its stated size of " + std::to_string(stated) + " bytes");
        return status;
    }

    // A reference, so the entry must outlive the inflater; DecodeEntryData uses it as a temporary
    // within one call.
    const TZipEntry& FEntry;
    TZipCrypto* FCipher;
    z_stream FStream{};
    std::array<std::uint8_t, 65536> FChunk{};
};

} // namespace

// Close first drops any earlier archive, and Close again on failure leaves the reader closed
// rather than half-loaded before rethrowing.
void TZipReader::Open(const std::uint8_t* data, std::size_t size)
{
    Close();
    FData = data;
    FSize = size;
    try {
        ReadCentralDirectory(FindEndOfCentralDirectory());
    } catch (...) {
        Close();
        throw;
    }
}

void TZipReader::Close()
{
    FData = nullptr;
    FSize = 0;
    FCentralDirOffset = 0;
    FEntries.clear();
    FIndex.clear();
}

// Scans backwards from the last place a record fits, up to MaxCommentSize bytes earlier. It
// accepts a signature only when the comment length at offset 20 keeps the record inside the data,
// so the last valid record wins. The pos-- > first form visits last down to first inclusive
// without unsigned underflow when first is 0.
std::size_t TZipReader::FindEndOfCentralDirectory() const
{
    if (FSize < EndOfCentralDirSize)
        Fail("no end of central directory record (" + std::to_string(FSize) + " bytes are too few for one)");
    const std::size_t last = FSize - EndOfCentralDirSize;
    const std::size_t first = last > MaxCommentSize ? last - MaxCommentSize : 0;
    for (std::size_t pos = last + 1; pos-- > first;) {
        const std::uint8_t* p = FData + pos;
        if (Get32(p) == EndOfCentralDirSignature && pos + EndOfCentralDirSize + Get16(p + 20) <= FSize)
            return pos;
    }
    Fail("no end of central directory record found; the data is not a ZIP archive");
}

// Multi-disk and ZIP64 archives are refused; the all-ones counts and offsets are the markers the
// message names. The bounds test subtracts instead of adding, so a forged offset cannot overflow.
void TZipReader::ReadCentralDirectory(std::size_t endRecord)
{
    const std::uint8_t* end = FData + endRecord;
    const std::uint16_t disk = Get16(end + 4);
    const std::uint16_t centralDisk = Get16(end + 6);
    const std::uint16_t entriesOnDisk = Get16(end + 8);
    const std::uint16_t entryCount = Get16(end + 10);
    const std::uint32_t centralSize = Get32(end + 12);
    const std::uint32_t centralOffset = Get32(end + 16);
    if (disk != 0 || centralDisk != 0 || entriesOnDisk != entryCount)
        Fail("archives spanning several disks are not supported");
    if (entryCount == 0xFFFF || centralSize == 0xFFFFFFFFu || centralOffset == 0xFFFFFFFFu)
        Fail("ZIP64 archives are not supported");
    if (centralOffset > endRecord || centralSize > endRecord - centralOffset)
        Fail("central directory at offset " + std::to_string(centralOffset) + " (" + std::to_string(centralSize) +
             " bytes) lies outside the archive");

    FCentralDirOffset = centralOffset;
    FEntries.reserve(entryCount);
    FIndex.reserve(entryCount);
    std::size_t pos = centralOffset;
    const std::size_t limit = static_cast<std::size_t>(centralOffset) + centralSize;
    for (std::size_t i = 0; i < entryCount; ++i) {
        const std::string where = "central directory entry " + std::to_string(i) + " at offset " + std::to_string(pos);
        // Each step keeps pos at or below limit, because pos grows only by a recordSize already
        // checked against limit - pos, so this subtraction cannot wrap.
        if (limit - pos < CentralHeaderSize || Get32(FData + pos) != CentralHeaderSignature)
            Fail(where + " is missing or damaged");
        const std::uint8_t* h = FData + pos;
        // The fixed header plus the file name, extra field and comment lengths; the size_t start
        // makes the sum size_t arithmetic.
        const std::size_t recordSize = CentralHeaderSize + std::size_t{Get16(h + 28)} + Get16(h + 30) + Get16(h + 32);
        if (limit - pos < recordSize)
            Fail(where + " runs past the end of the central directory");
        TZipEntry entry;
        entry.Flags = Get16(h + 8);
        entry.Method = Get16(h + 10);
        entry.DosTime = Get16(h + 12);
        entry.DosDate = Get16(h + 14);
        entry.Crc32 = Get32(h + 16);
        entry.CompressedSize = Get32(h + 20);
        entry.UncompressedSize = Get32(h + 24);
        entry.LocalHeaderOffset = Get32(h + 42);
        // The name keeps its raw bytes; no encoding conversion is done.
        entry.Name.assign(reinterpret_cast<const char*>(h + CentralHeaderSize), Get16(h + 28));
        if (Get16(h + 34) != 0)
            Fail(where + " belongs to another disk");
        // Keys are lower-cased ASCII, so FindFile matches names regardless of ASCII case.
        FIndex.emplace(Text::LowerAscii(entry.Name), static_cast<int>(FEntries.size()));
        FEntries.push_back(std::move(entry));
        pos += recordSize;
    }
}

int TZipReader::FindFile(std::string_view name) const
{
    const auto it = FIndex.find(Text::LowerAscii(name));
    return it == FIndex.end() ? -1 : it->second;
}

// The local header's own name and extra lengths (offsets 26 and 28) set where data starts, since
// they may differ from the central copy. Both header and data must end at or before the central
// directory, with the bounds checked by subtraction so offsets cannot overflow.
std::size_t TZipReader::EntryDataOffset(const TZipEntry& entry) const
{
    const std::size_t header = entry.LocalHeaderOffset;
    if (header > FCentralDirOffset || FCentralDirOffset - header < LocalHeaderSize ||
        Get32(FData + header) != LocalHeaderSignature)
        FailEntry(entry, "no local header at offset " + std::to_string(header));
    const std::size_t data = header + LocalHeaderSize + Get16(FData + header + 26) + Get16(FData + header + 28);
    if (data > FCentralDirOffset || FCentralDirOffset - data < entry.CompressedSize)
        FailEntry(entry, "data at offset " + std::to_string(data) + " (" + std::to_string(entry.CompressedSize) +
                             " bytes) runs into the central directory");
    return data;
}

// An index out of range throws std::out_of_range from at(), not EZipError. The CRC is taken over
// the final plain bytes, so it also catches a wrong password that happened to pass the single
// check byte.
std::vector<std::uint8_t> TZipReader::ReadEntry(std::size_t index) const
{
    if (!IsOpen())
        throw EZipError("ZIP archive: not open");
    const TZipEntry& entry = FEntries.at(index);
    if (entry.Flags & FlagStrongEncryption)
        FailEntry(entry, "strong encryption is not supported");
    if (entry.Method != MethodStored && entry.Method != MethodDeflated)
        FailEntry(entry, "compression method " + std::to_string(entry.Method) + " is not supported");
    const std::uint8_t* source = FData + EntryDataOffset(entry);
    std::vector<std::uint8_t> result;
    DecodeEntryData(entry, source, entry.CompressedSize, result);
    if (Crc32Of(result.data(), result.size()) != entry.Crc32)
        FailEntry(entry, "CRC-32 check failed (wrong password or damaged data)");
    return result;
}

// The cipher is always seeded from FPassword but is used only for encrypted entries. Decrypting
// the header advances its keys, so the same object must then continue over the data; a fresh
// cipher would produce wrong bytes.
void TZipReader::DecodeEntryData(const TZipEntry& entry, const std::uint8_t* source, std::size_t sourceSize,
                                 std::vector<std::uint8_t>& result) const
{
    TZipCrypto cipher(FPassword);
    TZipCrypto* activeCipher = nullptr;
    if (entry.Flags & FlagEncrypted) {
        if (sourceSize < TZipCrypto::HeaderSize)
            FailEntry(entry, "encrypted data is shorter than its 12-byte header");
        std::array<std::uint8_t, TZipCrypto::HeaderSize> header{};
        cipher.Decrypt(source, header.data(), header.size());
        // Only the header's last byte can be checked, against ZipCheckByte's value for this entry.
        if (header.back() != ZipCheckByte(entry.Flags, entry.DosTime, entry.Crc32))
            FailEntry(entry, "wrong password");
        source += TZipCrypto::HeaderSize;
        sourceSize -= TZipCrypto::HeaderSize;
        activeCipher = &cipher;
    }
    if (entry.Method == MethodDeflated) {
        TEntryInflater(entry, activeCipher).Run(source, sourceSize, result);
        return;
    }
    // Stored data has no stream end of its own, so its compressed and stated sizes must match
    // exactly.
    if (sourceSize != entry.UncompressedSize)
        FailEntry(entry, "stored size " + std::to_string(sourceSize) + " differs from its stated size " +
                             std::to_string(entry.UncompressedSize));
    result.resize(sourceSize);
    // The zero-size case skips memcpy because an empty vector's data() may be null.
    if (activeCipher)
        activeCipher->Decrypt(source, result.data(), sourceSize);
    else if (sourceSize != 0)
        std::memcpy(result.data(), source, sourceSize);
}

// An unknown name writes nothing and reports nothing. The stream is written only after the whole
// entry has been read and checked, so a failing entry leaves it untouched.
void TZipReader::ExtractToStream(std::string_view name, TMemoryStream& target) const
{
    const int index = FindFile(name);
    if (index < 0)
        return;
    try {
        const std::vector<std::uint8_t> bytes = ReadEntry(static_cast<std::size_t>(index));
        target.Write(bytes.data(), bytes.size());
    } catch (const std::exception&) {
        // Callers see an unchanged stream; those that must tell why read the
        // entry with ReadEntry instead.
    }
}

} // namespace Tarnwick::Shared
