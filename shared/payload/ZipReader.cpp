// The payload archive reader (TZipReader).
#include "shared/payload/ZipReader.h"
#include "shared/text/TextHelpers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>

#include <zlib.h>

#include "shared/exe/LittleEndian.h"
#include "shared/payload/ZipCrypto.h"
#include "shared/payload/ZipFormat.h"

namespace Tarnwick::Shared {
namespace {

using namespace ZipFormat;

using namespace LittleEndian;

[[noreturn]] void Fail(const std::string& message)
{
    throw EZipError("ZIP archive: " + message);
}

[[noreturn]] void FailEntry(const TZipEntry& entry, const std::string& message)
{
    throw EZipError("ZIP entry '" + entry.Name + "': " + message);
}

// Data of an entry that cannot be decoded. A wrong key passes the check byte
// of an encrypted entry once in 256 tries and then decrypts to noise, so for
// such an entry the message names the key as a likely cause.
[[noreturn]] void FailEntryData(const TZipEntry& entry, bool encrypted, const std::string& message)
{
    FailEntry(entry, encrypted ? message + " (wrong password or damaged data)" : message);
}

// Raw deflate data inflated into the reader's buffers, fed from the source
// in chunks that are decrypted first when a cipher is given.
class TInflateStage {
public:
    TInflateStage(const TZipEntry& entry, bool encrypted) : FEntry(entry), FEncrypted(encrypted)
    {
        if (inflateInit2(&FStream, -MAX_WBITS) != Z_OK)
            FailEntry(FEntry, "cannot initialise inflate");
    }
    ~TInflateStage() { inflateEnd(&FStream); }
    TInflateStage(const TInflateStage&) = delete;
    TInflateStage& operator=(const TInflateStage&) = delete;

    bool Ended() const { return FEnded; }

    // Inflates into target until it holds something or the stream ends.
    std::size_t Inflate(const std::uint8_t* source, std::size_t sourceSize, std::size_t& consumed, TZipCrypto* cipher,
                        std::uint8_t* target, std::size_t size)
    {
        FStream.next_out = target;
        FStream.avail_out = static_cast<uInt>(std::min<std::size_t>(size, UINT32_MAX));
        const uInt room = FStream.avail_out;
        while (FStream.avail_out == room && !FEnded) {
            if (FStream.avail_in == 0 && consumed < sourceSize) {
                Feed(source + consumed, std::min(sourceSize - consumed, FChunk.size()), cipher);
                consumed += FStream.avail_in;
            }
            const int status = inflate(&FStream, Z_NO_FLUSH);
            if (status == Z_STREAM_END)
                FEnded = true;
            else if (status == Z_BUF_ERROR) // no progress with all input given
                FailEntryData(FEntry, FEncrypted, "deflate data ends before the end of its stream");
            else if (status != Z_OK)
                FailEntryData(FEntry, FEncrypted,
                              std::string("damaged deflate data (") + (FStream.msg ? FStream.msg : "no detail") +
                                  ")");
        }
        return room - FStream.avail_out;
    }

private:
    void Feed(const std::uint8_t* data, std::size_t size, TZipCrypto* cipher)
    {
        if (cipher) {
            cipher->Decrypt(data, FChunk.data(), size);
            FStream.next_in = FChunk.data();
        } else {
            FStream.next_in = const_cast<Bytef*>(data);
        }
        FStream.avail_in = static_cast<uInt>(size);
    }

    const TZipEntry& FEntry;
    bool FEncrypted;
    z_stream FStream{};
    bool FEnded = false;
    std::array<std::uint8_t, 65536> FChunk{};
};

// One entry's bytes, decrypted and inflated as they are read and checked
// against the entry's size and CRC-32 when the last of them is read. Keeps
// the archive's bytes alive through `owner` when one is given.
class TZipEntrySource final : public TByteSource {
public:
    TZipEntrySource(TZipEntry entry, const std::uint8_t* source, std::size_t sourceSize, TZipCrypto cipher,
                    bool encrypted, std::shared_ptr<TCipherCheckpoints> checkpoints,
                    std::shared_ptr<const TZipReader::TPageRelease> pageRelease, std::shared_ptr<const void> owner)
        : FEntry(std::move(entry)), FSource(source), FSourceSize(sourceSize), FCipher(cipher),
          FEncrypted(encrypted), FCheckpoints(std::move(checkpoints)), FPageRelease(std::move(pageRelease)),
          FOwner(std::move(owner))
    {
        if (FEntry.Method == MethodDeflated)
            FInflate = std::make_unique<TInflateStage>(FEntry, FEncrypted);
        else if (FSourceSize != FEntry.UncompressedSize)
            FailEntry(FEntry, "stored size " + std::to_string(FSourceSize) + " differs from its stated size " +
                                  std::to_string(FEntry.UncompressedSize));
    }

    std::uint64_t Size() const override { return FEntry.UncompressedSize; }

    std::size_t Read(std::uint8_t* target, std::size_t size) override
    {
        if (FChecked || size == 0)
            return 0;
        const std::size_t got = FInflate ? ReadDeflated(target, size) : ReadStored(target, size);
        if (!FMoved)
            FCrc = static_cast<std::uint32_t>(crc32_z(FCrc, target, got));
        FProduced += got;
        if (FProduced > FEntry.UncompressedSize)
            FailEntryData(FEntry, FEncrypted,
                          "inflates beyond its stated size of " + std::to_string(FEntry.UncompressedSize) + " bytes");
        if (FInflate ? FInflate->Ended() : FProduced == FEntry.UncompressedSize)
            Check();
        return got;
    }

    bool CanSeek() const override { return !FInflate; }

    // A stored entry moves at once; an encrypted one restarts its cipher at
    // the nearest checkpoint and decrypts from there to the offset.
    void Seek(std::uint64_t offset) override
    {
        if (FInflate || offset > FSourceSize)
            TByteSource::Seek(offset);
        FMoved = true;
        FChecked = false;
        if (FEncrypted && FCheckpoints) {
            std::tie(FConsumed, FCipher) = FCheckpoints->Nearest(offset);
            SkipTo(static_cast<std::size_t>(offset));
        }
        FConsumed = static_cast<std::size_t>(offset);
        FProduced = offset;
        FReleased = FConsumed - FConsumed % ReleaseStretch;
    }

private:
    static constexpr std::size_t ReleaseStretch = TCipherCheckpoints::Interval;

    std::size_t ReadStored(std::uint8_t* target, std::size_t size)
    {
        const std::size_t count = std::min(size, FSourceSize - FConsumed);
        if (!FEncrypted) {
            if (count != 0)
                std::memcpy(target, FSource + FConsumed, count);
            FConsumed += count;
            ReleaseReadPages();
            return count;
        }
        // Decrypted in pieces that end on checkpoints, each kept.
        for (std::size_t done = 0; done < count;) {
            const std::uint64_t toCheckpoint = TCipherCheckpoints::Interval - FConsumed % TCipherCheckpoints::Interval;
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, toCheckpoint));
            FCipher.Decrypt(FSource + FConsumed, target + done, piece);
            FConsumed += piece;
            done += piece;
            if (FCheckpoints && FConsumed % TCipherCheckpoints::Interval == 0)
                FCheckpoints->Note(FConsumed, FCipher);
        }
        ReleaseReadPages();
        return count;
    }

    // The whole stretches read past since the last release.
    void ReleaseReadPages()
    {
        const std::size_t end = FConsumed - FConsumed % ReleaseStretch;
        if (!FPageRelease || end <= FReleased)
            return;
        (*FPageRelease)(FSource + FReleased, end - FReleased);
        FReleased = end;
    }

    void SkipTo(std::size_t offset)
    {
        std::array<std::uint8_t, 16384> scratch{};
        while (FConsumed < offset)
            ReadStored(scratch.data(), std::min(scratch.size(), offset - FConsumed));
    }

    std::size_t ReadDeflated(std::uint8_t* target, std::size_t size)
    {
        // One byte of room beyond the stated size shows an overlong stream.
        const std::uint64_t room = FEntry.UncompressedSize - FProduced + 1;
        return FInflate->Inflate(FSource, FSourceSize, FConsumed, FEncrypted ? &FCipher : nullptr, target,
                                 static_cast<std::size_t>(std::min<std::uint64_t>(size, room)));
    }

    // Size always; the CRC-32 only of content read whole from its start.
    void Check()
    {
        if (FProduced != FEntry.UncompressedSize)
            FailEntryData(FEntry, FEncrypted,
                          "inflates to " + std::to_string(FProduced) + " bytes instead of " +
                              std::to_string(FEntry.UncompressedSize));
        if (!FMoved && FCrc != FEntry.Crc32)
            FailEntryData(FEntry, FEncrypted, "CRC-32 check failed");
        FChecked = true;
    }

    TZipEntry FEntry;
    const std::uint8_t* FSource;
    std::size_t FSourceSize;
    std::size_t FConsumed = 0;
    TZipCrypto FCipher;
    bool FEncrypted;
    std::shared_ptr<TCipherCheckpoints> FCheckpoints;
    std::shared_ptr<const TZipReader::TPageRelease> FPageRelease;
    std::size_t FReleased = 0;
    std::unique_ptr<TInflateStage> FInflate;
    std::uint64_t FProduced = 0;
    std::uint32_t FCrc = 0;
    bool FChecked = false;
    bool FMoved = false;
    std::shared_ptr<const void> FOwner;
};

} // namespace

std::pair<std::uint64_t, TZipCrypto> TCipherCheckpoints::Nearest(std::uint64_t offset) const
{
    const std::lock_guard<std::mutex> lock(FLock);
    const std::size_t index = static_cast<std::size_t>(std::min<std::uint64_t>(offset / Interval, FStates.size() - 1));
    return {index * Interval, FStates[index]};
}

void TCipherCheckpoints::Note(std::uint64_t offset, const TZipCrypto& state)
{
    const std::lock_guard<std::mutex> lock(FLock);
    if (offset == FStates.size() * Interval)
        FStates.push_back(state);
}

std::size_t TCipherCheckpoints::Count() const
{
    const std::lock_guard<std::mutex> lock(FLock);
    return FStates.size();
}

void TZipReader::Open(const std::uint8_t* data, std::size_t size, std::shared_ptr<const void> owner)
{
    Close();
    FData = data;
    FSize = size;
    FOwner = std::move(owner);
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
    FOwner.reset();
    FCentralDirOffset = 0;
    FEntries.clear();
    FIndex.clear();
    FCheckpoints = std::make_shared<TCheckpointTable>();
}

std::shared_ptr<TCipherCheckpoints> TZipReader::CheckpointsOf(std::size_t index, const TZipCrypto& start) const
{
    const std::lock_guard<std::mutex> lock(FCheckpoints->Lock);
    std::shared_ptr<TCipherCheckpoints>& kept = FCheckpoints->Entries[index];
    if (!kept)
        kept = std::make_shared<TCipherCheckpoints>(start);
    return kept;
}

std::size_t TZipReader::CheckpointCount(std::size_t index) const
{
    const std::lock_guard<std::mutex> lock(FCheckpoints->Lock);
    const auto found = FCheckpoints->Entries.find(index);
    return found == FCheckpoints->Entries.end() ? 0 : found->second->Count();
}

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
        if (limit - pos < CentralHeaderSize || Get32(FData + pos) != CentralHeaderSignature)
            Fail(where + " is missing or damaged");
        const std::uint8_t* h = FData + pos;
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
        entry.Name.assign(reinterpret_cast<const char*>(h + CentralHeaderSize), Get16(h + 28));
        if (Get16(h + 34) != 0)
            Fail(where + " belongs to another disk");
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

std::unique_ptr<TByteSource> TZipReader::OpenEntry(std::size_t index) const
{
    if (!IsOpen())
        throw EZipError("ZIP archive: not open");
    const TZipEntry& entry = FEntries.at(index);
    if (entry.Flags & FlagStrongEncryption)
        FailEntry(entry, "strong encryption is not supported");
    if (entry.Method != MethodStored && entry.Method != MethodDeflated)
        FailEntry(entry, "compression method " + std::to_string(entry.Method) + " is not supported");
    const std::uint8_t* source = FData + EntryDataOffset(entry);
    std::size_t sourceSize = entry.CompressedSize;
    TZipCrypto cipher(FPassword);
    const bool encrypted = entry.Flags & FlagEncrypted;
    if (encrypted) {
        if (sourceSize < TZipCrypto::HeaderSize)
            FailEntry(entry, "encrypted data is shorter than its 12-byte header");
        std::array<std::uint8_t, TZipCrypto::HeaderSize> header{};
        cipher.Decrypt(source, header.data(), header.size());
        if (header.back() != ZipCheckByte(entry.Flags, entry.DosTime, entry.Crc32))
            FailEntry(entry, "wrong password");
        source += TZipCrypto::HeaderSize;
        sourceSize -= TZipCrypto::HeaderSize;
    }
    std::shared_ptr<TCipherCheckpoints> checkpoints =
        encrypted && entry.Method == MethodStored ? CheckpointsOf(index, cipher) : nullptr;
    return std::make_unique<TZipEntrySource>(entry, source, sourceSize, cipher, encrypted, std::move(checkpoints),
                                             entry.Method == MethodStored ? FPageRelease : nullptr, FOwner);
}

std::vector<std::uint8_t> TZipReader::ReadEntry(std::size_t index) const
{
    return ReadAllBytes(*OpenEntry(index));
}

std::unique_ptr<TByteSource> TZipReader::OpenFile(std::string_view name) const
{
    const int index = FindFile(name);
    return index < 0 ? nullptr : OpenEntry(static_cast<std::size_t>(index));
}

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
