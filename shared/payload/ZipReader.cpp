// The payload archive reader (TZipReader).
#include "shared/payload/ZipReader.h"
#include "shared/text/TextHelpers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>
#include <utility>

#include <zlib.h>

#include "shared/exe/LittleEndian.h"
#include "shared/payload/ZipCrypto.h"
#include "shared/payload/ZipFormat.h"

namespace Tarnwick::Shared {
namespace {

using namespace ZipFormat;

using namespace LittleEndian;

// Every archive-level failure is thrown as an EZipError whose message is prefixed, so callers can
// tell a ZIP problem apart from other runtime errors.
[[noreturn]] void Fail(const std::string& message)
{
    throw EZipError("ZIP archive: " + message);
}

// Puts the entry's name in the message, so a failure in one of many entries can be traced back to
// it.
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
    // The chunk size is capped at the entry's compressed size, so a 3000-byte entry gets a
    // 3000-byte decryption buffer rather than a 65536-byte one.
    TInflateStage(const TZipEntry& entry, bool encrypted)
        : FEntry(entry), FEncrypted(encrypted),
          FChunkSize(static_cast<std::size_t>(std::min<std::uint64_t>(MaxChunk, entry.CompressedSize)))
    {
        // A negative window size asks zlib for raw deflate data with no zlib header or trailer,
        // which is how ZIP stores it.
        if (inflateInit2(&FStream, -MAX_WBITS) != Z_OK)
            FailEntry(FEntry, "cannot initialise inflate");
    }
    // inflateEnd frees zlib's internal state, so copying is deleted below; two copies would free
    // that state twice.
    ~TInflateStage() { inflateEnd(&FStream); }
    TInflateStage(const TInflateStage&) = delete;
    TInflateStage& operator=(const TInflateStage&) = delete;

    // Set once inflate reports Z_STREAM_END; the entry source uses this to decide when to run its
    // final size and CRC check.
    bool Ended() const { return FEnded; }

    // Inflates into target until it holds something or the stream ends.
    std::size_t Inflate(const std::uint8_t* source, std::size_t sourceSize, std::size_t& consumed, TZipCrypto* cipher,
                        std::uint8_t* target, std::size_t size)
    {
        // The output window is reset on every call, so each call's result counts only the bytes
        // written during that call.
        FStream.next_out = target;
        // avail_out is a 32-bit uInt, so larger requests are clipped and the caller simply gets
        // fewer bytes back.
        FStream.avail_out = static_cast<uInt>(std::min<std::size_t>(size, UINT32_MAX));
        // The loop runs until at least one byte comes out. Deflate data can consume input for a
        // while, for example block headers, before it yields anything.
        const uInt room = FStream.avail_out;
        // A return of 0 therefore means only that the stream has ended, never that more input is
        // merely pending.
        while (FStream.avail_out == room && !FEnded) {
            // New input is fed only once zlib has used up the last chunk. The decryption buffer is
            // reused, and each source byte must pass through the cipher exactly once to keep its
            // state in step.
            if (FStream.avail_in == 0 && consumed < sourceSize) {
                Feed(source + consumed, std::min(sourceSize - consumed, FChunkSize), cipher);
                // Decrypting happens ahead of inflating, so consumed counts bytes handed to zlib,
                // not bytes zlib has finished with.
                consumed += FStream.avail_in;
            }
            // Z_NO_FLUSH lets zlib keep output pending across calls; the loop keeps the caller
            // from seeing a zero-byte read before the end.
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
        // The number of bytes written this call, taken as the drop in free space.
        return room - FStream.avail_out;
    }

private:
    // For an encrypted entry, zlib reads from the private decrypted copy. Otherwise it reads the
    // archive bytes directly.
    void Feed(const std::uint8_t* data, std::size_t size, TZipCrypto* cipher)
    {
        if (cipher) {
            // The buffer is allocated lazily and kept, so an entry that is never read allocates
            // nothing.
            if (!FChunk)
                FChunk.reset(new std::uint8_t[FChunkSize]); // as large as the entry needs, not zeroed
            cipher->Decrypt(data, FChunk.get(), size);
            FStream.next_in = FChunk.get();
        } else {
            // zlib declares next_in non-const unless built with ZLIB_CONST; inflate only reads
            // through it.
            FStream.next_in = const_cast<Bytef*>(data);
        }
        FStream.avail_in = static_cast<uInt>(size);
    }

    // A reference into the owning entry source's FEntry, used only for error messages. The stage
    // lives inside that source, so the reference outlives no one.
    const TZipEntry& FEntry;
    bool FEncrypted;
    z_stream FStream{};
    bool FEnded = false;
    static constexpr std::size_t MaxChunk = 65536;
    // Also the most bytes fed to zlib at once.
    std::size_t FChunkSize;
    std::unique_ptr<std::uint8_t[]> FChunk; // decrypted input, made at the first encrypted feed
};

// One entry's bytes, decrypted and inflated as they are read and checked
// against the entry's size and CRC-32 when the last of them is read. Keeps
// the archive's bytes alive through `owner` when one is given.
class TZipEntrySource final : public TByteSource {
public:
    // source and sourceSize cover only the entry's data, past any 12-byte encryption header.
    // cipher arrives already advanced past that header.
    TZipEntrySource(TZipEntry entry, const std::uint8_t* source, std::size_t sourceSize, TZipCrypto cipher,
                    bool encrypted, std::shared_ptr<TCipherCheckpoints> checkpoints,
                    std::shared_ptr<const TZipReader::TPageRelease> pageRelease, std::shared_ptr<const void> owner)
        : FEntry(std::move(entry)), FSource(source), FSourceSize(sourceSize), FCipher(cipher),
          FEncrypted(encrypted), FCheckpoints(std::move(checkpoints)), FPageRelease(std::move(pageRelease)),
          FOwner(std::move(owner))
    {
        // A stored entry's data is its content, so the two sizes must match up front. An encrypted
        // stored entry stating 112 compressed bytes has 100 left after the header and must state
        // 100 uncompressed.
        if (FEntry.Method == MethodDeflated)
            FInflate = std::make_unique<TInflateStage>(FEntry, FEncrypted);
        else if (FSourceSize != FEntry.UncompressedSize)
            FailEntry(FEntry, "stored size " + std::to_string(FSourceSize) + " differs from its stated size " +
                                  std::to_string(FEntry.UncompressedSize));
    }

    // The stated size from the central directory; the check on completion holds the bytes to it.
    std::uint64_t Size() const override { return FEntry.UncompressedSize; }

    std::size_t Read(std::uint8_t* target, std::size_t size) override
    {
        // Once the check has passed, every read returns 0 as the end of data, until a seek clears
        // FChecked.
        if (FChecked || size == 0)
            return 0;
        // The CRC is updated from the bytes just written to target, so it covers exactly what the
        // caller received.
        const std::size_t got = FInflate ? ReadDeflated(target, size) : ReadStored(target, size);
        // After any seek the bytes are no longer one contiguous run from offset 0, so the running
        // CRC is abandoned for good.
        if (!FMoved)
            FCrc = static_cast<std::uint32_t>(crc32_z(FCrc, target, got));
        // ReadDeflated lets one byte beyond the stated size through, so this test catches a stream
        // that inflates too far. A stated size of 10 with 11 bytes of output fails here.
        FProduced += got;
        if (FProduced > FEntry.UncompressedSize)
            FailEntryData(FEntry, FEncrypted,
                          "inflates beyond its stated size of " + std::to_string(FEntry.UncompressedSize) + " bytes");
        // A deflated entry is complete when zlib ends its stream, which can be short of the stated
        // size; Check then reports the shortfall. A stored entry is complete when its count
        // reaches the size.
        if (FInflate ? FInflate->Ended() : FProduced == FEntry.UncompressedSize)
            Check();
        return got;
    }

    // Deflated data has no random access, so only stored entries seek.
    bool CanSeek() const override { return !FInflate; }

    // A stored entry moves at once; an encrypted one restarts its cipher at
    // the nearest checkpoint and decrypts from there to the offset.
    void Seek(std::uint64_t offset) override
    {
        // Deflated sources and offsets past the data go to the base class.
        if (FInflate || offset > FSourceSize)
            TByteSource::Seek(offset);
        // Even a seek to 0 turns off the CRC check, because FCrc is not reset.
        FMoved = true;
        FChecked = false;
        // The cipher cannot jump ahead, so it restarts from the checkpoint at or before the
        // offset. SkipTo then decrypts the gap into scratch space. Seeking to 300 KiB with a
        // checkpoint at 256 KiB decrypts 44 KiB.
        if (FEncrypted && FCheckpoints) {
            std::tie(FConsumed, FCipher) = FCheckpoints->Nearest(offset);
            SkipTo(static_cast<std::size_t>(offset));
        }
        // For an unencrypted entry this alone is the seek. For an encrypted one, SkipTo has
        // already brought FConsumed here.
        FConsumed = static_cast<std::size_t>(offset);
        FProduced = offset;
        // Releases resume at the start of the stretch holding the new offset. With 256 KiB
        // stretches, a seek to 300 KiB sets this to 256 KiB, so stretches before it are not handed
        // out again.
        FReleased = FConsumed - FConsumed % ReleaseStretch;
    }

private:
    // Pages are released in steps of the same size as the checkpoint spacing.
    static constexpr std::size_t ReleaseStretch = TCipherCheckpoints::Interval;

    // Reads straight from the archive bytes. FConsumed is also the content offset, since stored
    // data is the content.
    std::size_t ReadStored(std::uint8_t* target, std::size_t size)
    {
        // Clamped to what remains, so reading at the end returns 0.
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
            // The bytes left before the next multiple of Interval. At FConsumed 200 KiB it is 56
            // KiB, so a 100 KiB read decrypts 56 KiB, notes the state at 256 KiB, then decrypts 44
            // KiB.
            const std::uint64_t toCheckpoint = TCipherCheckpoints::Interval - FConsumed % TCipherCheckpoints::Interval;
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, toCheckpoint));
            FCipher.Decrypt(FSource + FConsumed, target + done, piece);
            FConsumed += piece;
            done += piece;
            // Offsets count from the first data byte after the header, matching the offsets Seek
            // passes to Nearest.
            if (FCheckpoints && FConsumed % TCipherCheckpoints::Interval == 0)
                FCheckpoints->Note(FConsumed, FCipher);
        }
        ReleaseReadPages();
        return count;
    }

    // The whole stretches read past since the last release.
    void ReleaseReadPages()
    {
        // Rounded down to a whole stretch, so a partly read stretch is kept until the source has
        // passed its end. With FReleased 0 and FConsumed 600 KiB, bytes 0 to 512 KiB are released.
        const std::size_t end = FConsumed - FConsumed % ReleaseStretch;
        if (!FPageRelease || end <= FReleased)
            return;
        (*FPageRelease)(FSource + FReleased, end - FReleased);
        FReleased = end;
    }

    // Goes through ReadStored so that skipped stretches still advance the cipher, note checkpoints
    // and release pages.
    void SkipTo(std::size_t offset)
    {
        // A fixed 16 KiB stack buffer whose contents are thrown away; it bounds memory however far
        // the skip goes.
        std::array<std::uint8_t, 16384> scratch{};
        while (FConsumed < offset)
            ReadStored(scratch.data(), std::min(scratch.size(), offset - FConsumed));
    }

    // FProduced never exceeds the stated size here, because Read fails as soon as it would. The
    // subtraction cannot wrap.
    std::size_t ReadDeflated(std::uint8_t* target, std::size_t size)
    {
        // One byte of room beyond the stated size shows an overlong stream.
        const std::uint64_t room = FEntry.UncompressedSize - FProduced + 1;
        // The cipher is passed only for encrypted entries; the stage decrypts each chunk just
        // before inflating it.
        return FInflate->Inflate(FSource, FSourceSize, FConsumed, FEncrypted ? &FCipher : nullptr, target,
                                 static_cast<std::size_t>(std::min<std::uint64_t>(size, room)));
    }

    // Size always; the CRC-32 only of content read whole from its start.
    void Check()
    {
        // Reached for a stored entry only when the sizes already match, so this mainly catches
        // deflate streams that end early.
        if (FProduced != FEntry.UncompressedSize)
            FailEntryData(FEntry, FEncrypted,
                          "inflates to " + std::to_string(FProduced) + " bytes instead of " +
                              std::to_string(FEntry.UncompressedSize));
        // After a seek the bytes seen do not form the whole content, so the stated CRC cannot be
        // compared.
        if (!FMoved && FCrc != FEntry.Crc32)
            FailEntryData(FEntry, FEncrypted, "CRC-32 check failed");
        // Marks the source as finished; Read returns 0 from now on.
        FChecked = true;
    }

    TZipEntry FEntry;
    const std::uint8_t* FSource;
    std::size_t FSourceSize;
    // Bytes of entry data (past the header) consumed so far. For a stored entry this equals the
    // content offset.
    std::size_t FConsumed = 0;
    // Cipher state matching FConsumed; ReadStored and Seek keep the two in step.
    TZipCrypto FCipher;
    bool FEncrypted;
    std::shared_ptr<TCipherCheckpoints> FCheckpoints;
    std::shared_ptr<const TZipReader::TPageRelease> FPageRelease;
    // Start of the archive bytes not yet handed to the page release callback; always a multiple of
    // ReleaseStretch.
    std::size_t FReleased = 0;
    std::unique_ptr<TInflateStage> FInflate;
    std::uint64_t FProduced = 0;
    std::uint32_t FCrc = 0;
    bool FChecked = false;
    bool FMoved = false;
    // Held only so the buffer behind FSource stays alive while this source exists.
    std::shared_ptr<const void> FOwner;
};

} // namespace

// The constructor stores the start state, so FStates is never empty and size() - 1 cannot wrap.
std::pair<std::uint64_t, TZipCrypto> TCipherCheckpoints::Nearest(std::uint64_t offset) const
{
    const std::lock_guard<std::mutex> lock(FLock);
    // Clamped to the last kept state. With Interval 256 KiB and three states, offset 600 KiB maps
    // to index 2 at 512 KiB; with one state, every offset maps to 0.
    const std::size_t index = static_cast<std::size_t>(std::min<std::uint64_t>(offset / Interval, FStates.size() - 1));
    return {index * Interval, FStates[index]};
}

// Sources on several threads may note the same offset. Only the offset that extends the list by
// exactly one is kept, so duplicates and gaps are ignored.
void TCipherCheckpoints::Note(std::uint64_t offset, const TZipCrypto& state)
{
    const std::lock_guard<std::mutex> lock(FLock);
    // With two states kept, only offset 512 KiB is accepted.
    if (offset == FStates.size() * Interval)
        FStates.push_back(state);
}

std::size_t TCipherCheckpoints::Count() const
{
    const std::lock_guard<std::mutex> lock(FLock);
    return FStates.size();
}

// The previous archive's entries and checkpoint table are dropped first, so an indexed checkpoint
// can never apply to a different archive's entry.
void TZipReader::Open(const std::uint8_t* data, std::size_t size, std::shared_ptr<const void> owner)
{
    Close();
    FData = data;
    FSize = size;
    FOwner = std::move(owner);
    try {
        // Order matters: the end record locates the ZIP64 record if any, and that yields the
        // central directory's count, size and offset.
        ReadCentralDirectory(ReadEndRecords(FindEndOfCentralDirectory()));
    } catch (...) {
        // Leaves the reader closed rather than half filled when any record is bad.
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
    // A fresh table is made rather than clearing the old one. Sources and copies of the reader
    // that share the old table keep their checkpoints.
    FCheckpoints = std::make_shared<TCheckpointTable>();
}

// The table is keyed by entry index. The first encrypted stored source of an entry creates its
// list from the cipher state just past the header, and later sources share it.
std::shared_ptr<TCipherCheckpoints> TZipReader::CheckpointsOf(std::size_t index, const TZipCrypto& start) const
{
    const std::lock_guard<std::mutex> lock(FCheckpoints->Lock);
    // operator[] inserts an empty slot on first use, which the next line fills.
    std::shared_ptr<TCipherCheckpoints>& kept = FCheckpoints->Entries[index];
    if (!kept)
        kept = std::make_shared<TCipherCheckpoints>(start);
    return kept;
}

std::size_t TZipReader::CheckpointCount(std::size_t index) const
{
    const std::lock_guard<std::mutex> lock(FCheckpoints->Lock);
    // find, unlike operator[], adds no slot for an entry that has never been opened.
    const auto found = FCheckpoints->Entries.find(index);
    return found == FCheckpoints->Entries.end() ? 0 : found->second->Count();
}

// The end record sits last, followed only by its comment of at most 65535 bytes. The search scans
// backward from the last place a 22-byte record fits, no further than that comment limit.
std::size_t TZipReader::FindEndOfCentralDirectory() const
{
    if (FSize < EndOfCentralDirSize)
        Fail("no end of central directory record (" + std::to_string(FSize) + " bytes are too few for one)");
    const std::size_t last = FSize - EndOfCentralDirSize;
    const std::size_t first = last > MaxCommentSize ? last - MaxCommentSize : 0;
    // Runs pos from last down to first inclusive without wrapping below zero when first is 0.
    for (std::size_t pos = last + 1; pos-- > first;) {
        const std::uint8_t* p = FData + pos;
        // A signature counts only if the comment length stored at +20 fits within the buffer. This
        // rejects stray signature bytes inside a comment, and the first match from the end wins.
        if (Get32(p) == EndOfCentralDirSignature && pos + EndOfCentralDirSize + Get16(p + 20) <= FSize)
            return pos;
    }
    Fail("no end of central directory record found; the data is not a ZIP archive");
}

// The classic end record holds disk numbers at +4 and +6, entry counts at +8 and +10, and the
// central directory's size at +12 and offset at +16.
TZipReader::TCentralDirectory TZipReader::ReadEndRecords(std::size_t endRecord) const
{
    const std::uint8_t* end = FData + endRecord;
    const std::uint16_t disk = Get16(end + 4);
    const std::uint16_t centralDisk = Get16(end + 6);
    const std::uint16_t entriesOnDisk = Get16(end + 8);
    const std::uint16_t entryCount = Get16(end + 10);
    const std::uint32_t centralSize = Get32(end + 12);
    const std::uint32_t centralOffset = Get32(end + 16);
    // Any single marker sends every value through the ZIP64 record, and the classic fields are
    // then cross-checked against it.
    const bool zip64 = disk == Marker16 || centralDisk == Marker16 || entriesOnDisk == Marker16 ||
                       entryCount == Marker16 || centralSize == Marker32 || centralOffset == Marker32;
    if (!zip64) {
        if (disk != 0 || centralDisk != 0 || entriesOnDisk != entryCount)
            Fail("archives spanning several disks are not supported");
        // The directory must end where the end record begins, which ReadCentralDirectory checks as
        // End.
        return {entryCount, centralSize, centralOffset, endRecord};
    }
    const TCentralDirectory directory = ReadZip64EndRecord(endRecord);
    // A classic field that holds a value rather than its marker must agree.
    const auto agree = [](const char* what, std::uint64_t classic, std::uint64_t marker, std::uint64_t zip64Value) {
        if (classic != marker && classic != zip64Value)
            Fail("the end record states " + std::string(what) + " " + std::to_string(classic) +
                 ", the ZIP64 end record " + std::to_string(zip64Value));
    };
    agree("an entry count of", entryCount, Marker16, directory.Count);
    agree("an entry count on this disk of", entriesOnDisk, Marker16, directory.Count);
    agree("a central directory size of", centralSize, Marker32, directory.Size);
    agree("a central directory offset of", centralOffset, Marker32, directory.Offset);
    agree("a disk number of", disk, Marker16, 0);
    agree("a central directory disk of", centralDisk, Marker16, 0);
    return directory;
}

// The 20-byte locator must sit immediately before the classic end record.
TZipReader::TCentralDirectory TZipReader::ReadZip64EndRecord(std::size_t endRecord) const
{
    if (endRecord < Zip64EndLocatorSize || Get32(FData + endRecord - Zip64EndLocatorSize) != Zip64EndLocatorSignature)
        Fail("the end record marks values as held in ZIP64 records, but no ZIP64 end of central directory "
             "locator precedes it");
    const std::size_t locatorAt = endRecord - Zip64EndLocatorSize;
    const std::uint8_t* locator = FData + locatorAt;
    // The locator holds the ZIP64 record's disk at +4, its offset at +8 and the total disk count
    // at +16. A single-disk archive states disk 0 and at most one disk.
    if (Get32(locator + 4) != 0 || Get32(locator + 16) > 1)
        Fail("archives spanning several disks are not supported");
    const std::uint64_t at = Get64(locator + 8);
    // At least the 56 bytes of a minimal record must fit between at and the locator; testing
    // locatorAt first keeps the subtraction from wrapping.
    if (locatorAt < Zip64EndOfCentralDirSize || at > locatorAt - Zip64EndOfCentralDirSize)
        Fail("ZIP64 end of central directory record at offset " + std::to_string(at) +
             " does not lie before its locator at offset " + std::to_string(locatorAt));
    const std::uint8_t* record = FData + at;
    if (Get32(record) != Zip64EndOfCentralDirSignature)
        Fail("no ZIP64 end of central directory record at offset " + std::to_string(at) + ", where its locator points");
    // The stated size leaves out the 12 bytes of signature and size field, so the minimum is 44.
    // With at = 1000 and the locator at 1056, at most 44 is allowed.
    const std::uint64_t recordSize = Get64(record + 4); // of the rest of the record
    if (recordSize < Zip64EndOfCentralDirSize - 12 || recordSize > locatorAt - at - 12)
        Fail("ZIP64 end of central directory record at offset " + std::to_string(at) + " states a size of " +
             std::to_string(recordSize) + " bytes, which does not fit before its locator");
    const std::uint64_t entriesOnDisk = Get64(record + 24);
    const std::uint64_t entryCount = Get64(record + 32);
    if (Get32(record + 16) != 0 || Get32(record + 20) != 0 || entriesOnDisk != entryCount)
        Fail("archives spanning several disks are not supported");
    // End is set to the ZIP64 record itself, so the central directory must end before it.
    return {entryCount, Get64(record + 40), Get64(record + 48), at};
}

namespace {

// The value of a central header field, or the next value of the entry's ZIP64
// extra field when the header holds the marker. `extra` is advanced past it.
std::uint64_t Zip64Value(std::uint64_t field, std::uint64_t marker, const std::uint8_t*& extra,
                         const std::uint8_t* extraEnd, const std::string& where)
{
    // Only fields holding the marker have a value in the extra field, in the order the caller
    // asks: uncompressed size, compressed size, offset. With only the offset marked, the first 8
    // bytes are the offset.
    if (field != marker)
        return field;
    if (extraEnd - extra < 8)
        Fail(where + " has no ZIP64 extra field holding all the values its header marks");
    const std::uint64_t value = Get64(extra);
    extra += 8;
    return value;
}

// The data of the ZIP64 block among the extra fields, or an empty range.
std::pair<const std::uint8_t*, const std::uint8_t*> FindZip64Extra(const std::uint8_t* extra, std::size_t size)
{
    // Extra fields are blocks of a 2-byte id and a 2-byte length, then the data.
    const std::uint8_t* end = extra + size;
    while (end - extra >= 4) {
        const std::uint16_t id = Get16(extra);
        const std::size_t length = Get16(extra + 2);
        // A block whose length runs past the end stops the walk. The empty range returned then
        // makes Zip64Value fail for any marked field.
        if (static_cast<std::size_t>(end - extra - 4) < length)
            break;
        if (id == Zip64ExtraId)
            return {extra + 4, extra + 4 + length};
        extra += 4 + length;
    }
    return {end, end};
}

} // namespace

void TZipReader::ReadCentralDirectory(const TCentralDirectory& directory)
{
    // The test is written as a subtraction so a huge size or offset cannot overflow; the directory
    // must end by End.
    if (directory.Offset > directory.End || directory.Size > directory.End - directory.Offset)
        Fail("central directory at offset " + std::to_string(directory.Offset) + " (" + std::to_string(directory.Size) +
             " bytes) lies outside the archive");
    // Each header takes at least 46 bytes, so 460 bytes hold at most 10 entries. The INT32_MAX
    // bound keeps indexes within the int values FIndex stores.
    if (directory.Count > directory.Size / CentralHeaderSize || directory.Count > INT32_MAX)
        Fail(std::to_string(directory.Count) + " entries cannot fit a central directory of " +
             std::to_string(directory.Size) + " bytes");

    // Both lie within the buffer now, so they fit a size_t.
    FCentralDirOffset = static_cast<std::size_t>(directory.Offset);
    const std::size_t count = static_cast<std::size_t>(directory.Count);
    FEntries.reserve(count);
    FIndex.reserve(count);
    std::size_t pos = FCentralDirOffset;
    // No overflow, since Offset plus Size was checked against End.
    const std::size_t limit = FCentralDirOffset + static_cast<std::size_t>(directory.Size);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string where = "central directory entry " + std::to_string(i) + " at offset " + std::to_string(pos);
        // pos never passes limit, because each record was checked to fit, so limit - pos does not
        // wrap.
        if (limit - pos < CentralHeaderSize || Get32(FData + pos) != CentralHeaderSignature)
            Fail(where + " is missing or damaged");
        const std::uint8_t* h = FData + pos;
        const std::size_t nameSize = Get16(h + 28);
        const std::size_t extraSize = Get16(h + 30);
        // The record's size adds name, extra and comment lengths (the comment length is at +32) to
        // the fixed 46 bytes.
        const std::size_t recordSize = CentralHeaderSize + nameSize + extraSize + Get16(h + 32);
        if (limit - pos < recordSize)
            Fail(where + " runs past the end of the central directory");
        TZipEntry entry;
        entry.Flags = Get16(h + 8);
        entry.Method = Get16(h + 10);
        entry.DosTime = Get16(h + 12);
        entry.DosDate = Get16(h + 14);
        entry.Crc32 = Get32(h + 16);
        entry.Name.assign(reinterpret_cast<const char*>(h + CentralHeaderSize), nameSize);
        const std::uint32_t compressed = Get32(h + 20);
        const std::uint32_t uncompressed = Get32(h + 24);
        const std::uint32_t offset = Get32(h + 42);
        const std::uint16_t disk = Get16(h + 34);
        if (compressed == Marker32 || uncompressed == Marker32 || offset == Marker32 || disk == Marker16) {
            auto [extra, extraEnd] = FindZip64Extra(h + CentralHeaderSize + nameSize, extraSize);
            entry.UncompressedSize = Zip64Value(uncompressed, Marker32, extra, extraEnd, where);
            entry.CompressedSize = Zip64Value(compressed, Marker32, extra, extraEnd, where);
            entry.LocalHeaderOffset = Zip64Value(offset, Marker32, extra, extraEnd, where);
            // After the three 8-byte values, the extra field holds the entry's disk number as 4
            // bytes, which must be 0.
            if (disk == Marker16 && (extraEnd - extra < 4 || Get32(extra) != 0))
                Fail(where + " belongs to another disk");
        } else {
            entry.CompressedSize = compressed;
            entry.UncompressedSize = uncompressed;
            entry.LocalHeaderOffset = offset;
            if (disk != 0)
                Fail(where + " belongs to another disk");
        }
        // emplace leaves an existing key alone, so among names equal without regard to ASCII case,
        // FindFile returns the first entry.
        FIndex.emplace(Text::LowerAscii(entry.Name), static_cast<int>(FEntries.size()));
        FEntries.push_back(std::move(entry));
        pos += recordSize;
    }
}

// Looks up the same lowercased key that ReadCentralDirectory stored.
int TZipReader::FindFile(std::string_view name) const
{
    const auto it = FIndex.find(Text::LowerAscii(name));
    return it == FIndex.end() ? -1 : it->second;
}

// Data starts after the local header's own name and extra lengths, at +26 and +28. These may
// differ from the central header's, so they are read here.
std::size_t TZipReader::EntryDataOffset(const TZipEntry& entry) const
{
    const std::uint64_t header = entry.LocalHeaderOffset;
    // Entry data must lie wholly before the central directory. Checking the offset first keeps the
    // subtraction from wrapping.
    if (header > FCentralDirOffset || FCentralDirOffset - header < LocalHeaderSize ||
        Get32(FData + header) != LocalHeaderSignature)
        FailEntry(entry, "no local header at offset " + std::to_string(header));
    const std::uint8_t* local = FData + header;
    // Computed in 64 bits from a header offset already below FCentralDirOffset, so the sum cannot
    // overflow.
    const std::uint64_t data = header + LocalHeaderSize + Get16(local + 26) + Get16(local + 28);
    if (data > FCentralDirOffset || FCentralDirOffset - data < entry.CompressedSize)
        FailEntry(entry, "data at offset " + std::to_string(data) + " (" + std::to_string(entry.CompressedSize) +
                             " bytes) runs into the central directory");
    return static_cast<std::size_t>(data);
}

std::unique_ptr<TByteSource> TZipReader::OpenEntry(std::size_t index) const
{
    if (!IsOpen())
        throw EZipError("ZIP archive: not open");
    // at() throws std::out_of_range for a bad index rather than EZipError.
    const TZipEntry& entry = FEntries.at(index);
    if (entry.Flags & FlagStrongEncryption)
        FailEntry(entry, "strong encryption is not supported");
    if (entry.Method != MethodStored && entry.Method != MethodDeflated)
        FailEntry(entry, "compression method " + std::to_string(entry.Method) + " is not supported");
    const std::uint8_t* source = FData + EntryDataOffset(entry);
    std::size_t sourceSize = static_cast<std::size_t>(entry.CompressedSize); // checked against the buffer
    // A fresh cipher is made from the password on every open, so each source decrypts
    // independently.
    TZipCrypto cipher(FPassword);
    const bool encrypted = entry.Flags & FlagEncrypted;
    if (encrypted) {
        if (sourceSize < TZipCrypto::HeaderSize)
            FailEntry(entry, "encrypted data is shorter than its 12-byte header");
        std::array<std::uint8_t, TZipCrypto::HeaderSize> header{};
        // Decrypting the 12-byte header moves the cipher to its state at the first data byte,
        // which every later step relies on.
        cipher.Decrypt(source, header.data(), header.size());
        if (header.back() != ZipCheckByte(entry.Flags, entry.DosTime, entry.Crc32))
            FailEntry(entry, "wrong password");
        // From here on source and sizes exclude the header, so content offsets start at 0.
        source += TZipCrypto::HeaderSize;
        sourceSize -= TZipCrypto::HeaderSize;
    }
    // Only encrypted stored entries get checkpoints, since only they can seek and need the cipher
    // restored.
    std::shared_ptr<TCipherCheckpoints> checkpoints =
        encrypted && entry.Method == MethodStored ? CheckpointsOf(index, cipher) : nullptr;
    // Page release is passed only to stored sources; FOwner goes to every source so it can outlive
    // the reader.
    return std::make_unique<TZipEntrySource>(entry, source, sourceSize, cipher, encrypted, std::move(checkpoints),
                                             entry.Method == MethodStored ? FPageRelease : nullptr, FOwner);
}

std::vector<std::uint8_t> TZipReader::ReadEntry(std::size_t index) const
{
    // The size and CRC checks run when the source's last byte is read, so a damaged entry throws
    // from here.
    return ReadAllBytes(*OpenEntry(index));
}

std::unique_ptr<TByteSource> TZipReader::OpenFile(std::string_view name) const
{
    const int index = FindFile(name);
    // A missing name gives nullptr, but an entry that exists and cannot be opened still throws.
    return index < 0 ? nullptr : OpenEntry(static_cast<std::size_t>(index));
}

void TZipReader::ExtractToStream(std::string_view name, TMemoryStream& target) const
{
    const int index = FindFile(name);
    if (index < 0)
        return;
    try {
        // The entry is read whole before anything is written, so a failure partway leaves target
        // untouched.
        const std::vector<std::uint8_t> bytes = ReadEntry(static_cast<std::size_t>(index));
        target.Write(bytes.data(), bytes.size());
    } catch (const std::exception&) {
        // Callers see an unchanged stream; those that must tell why read the
        // entry with ReadEntry instead.
    }
}

} // namespace Tarnwick::Shared
