/*
 * Checks the ZIP payload code against three kinds of archive: ones written by TZipWriter through
 * WritePayload or WriteManyEntries, fixtures from MakeZip whose fields a test can set or damage,
 * and a hand-laid ZIP64 archive built by TZip64Fixture. Reading goes through TPayload, which opens
 * a TZipReader over an in-memory copy; Extract and ReadError turn a lookup into bytes or an error
 * text. The tests pin the exact byte layout the writer produces, the seek, checkpoint and
 * page-release behaviour of entry sources, the wording of each refusal, and that PlanZipArchive
 * predicts the written size to the byte.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <zlib.h>

#include "shared/payload/ZipCrypto.h"
#include "shared/payload/ZipReader.h"
#include "shared/payload/ZipWriter.h"
#include "unit/TestSupport.h"

namespace {
using namespace Tarnwick::Shared;
using namespace Tarnwick::Test;

// The password WritePayload and WriteManyEntries encrypt with, and the one TPayload opens with
// unless a test passes another.
constexpr const char* Password = "Tk7!pQ2@vW9%zR4&mN6*xB8+cD";

// An archive opened over its own copy of some bytes. Stream is declared before Archive, so the
// reader is destroyed before the stream it was opened on.
struct TPayload {
    TMemoryStream Stream;
    TZipReader Archive;

    // The password is set before Open, so every entry read later decrypts with it; plain fixtures
    // pass "" here.
    explicit TPayload(const TBytes& bytes, const std::string& password = Password)
    {
        Stream.Write(bytes.data(), bytes.size());
        Archive.SetPassword(password);
        Archive.Open(Stream);
    }
};

// Writes an encrypted payload: a name ending in '/' becomes a folder entry and its data is
// ignored, any other name a file. The time and the writer's last argument are fixed, so equal
// input gives equal bytes.
TBytes WritePayload(const std::vector<std::pair<std::string, TBytes>>& files, std::uint16_t dosTime = 0x6A21)
{
    TMemoryStream stream;
    TMemoryZipSink sink(stream);
    TZipWriter writer(sink, Password, dosTime, 0x5A8C);
    for (const auto& [name, data] : files) {
        if (!name.empty() && name.back() == '/')
            writer.AddFolder(name);
        else
            writer.AddFile(name, data.data(), data.size());
    }
    // The archive is complete only after Finish; the end record that HasTheFixedPayloadForm finds
    // in the last 22 bytes is there only then.
    writer.Finish();
    return stream.Bytes();
}

// The bytes of one entry, looked up by name. A missing name and an entry that fails to read both
// give an empty result, which the damage tests rely on.
TBytes Extract(const TZipReader& archive, const std::string& name)
{
    TMemoryStream target;
    archive.ExtractToStream(name, target);
    return target.Bytes();
}

// "no entry" when the name is not found, the EZipError text when reading the entry throws, and ""
// when it reads whole; other exceptions pass through.
std::string ReadError(const TZipReader& archive, const std::string& name)
{
    const int index = archive.FindFile(name);
    if (index < 0)
        return "no entry";
    try {
        archive.ReadEntry(static_cast<std::size_t>(index));
    } catch (const EZipError& error) {
        return error.what();
    }
    return "";
}

// Entries keep the order they were written in, so "www/index.html" is index 3; lookup ignores case
// but not the form of the path.
TEST(ZipPayload, WrittenEntriesReadBackByNameWithoutRegardToCase)
{
    const TBytes big = PatternBytes(3 << 20, 9); // spans several writer chunks
    const TBytes payload = WritePayload({
        {"twk.ini", ToBytes("[App]\nID=x\n")},
        {"twk-webviewjs", {}},
        {"www/", {}},
        {"www/index.html", ToBytes("<h1>hi</h1>")},
        {"www/img/big.bin", big},
    });
    TPayload p(payload);
    ASSERT_EQ(p.Archive.Count(), 5u);
    EXPECT_EQ(p.Archive.FindFile("TWK.INI"), 0);
    EXPECT_EQ(p.Archive.FindFile("WWW/Index.HTML"), 3);
    EXPECT_EQ(p.Archive.FindFile("/www/index.html"), -1); // no leading "/"
    EXPECT_EQ(p.Archive.FindFile("www\\index.html"), -1); // "/" is the separator
    EXPECT_EQ(p.Archive.FindFile("missing"), -1);

    EXPECT_EQ(Extract(p.Archive, "twk.ini"), ToBytes("[App]\nID=x\n"));
    EXPECT_EQ(Extract(p.Archive, "www/img/big.bin"), big);
    EXPECT_TRUE(Extract(p.Archive, "twk-webviewjs").empty());
    EXPECT_TRUE(Extract(p.Archive, "www/").empty());
    // A folder entry is encrypted like a file and still reads without error.
    EXPECT_EQ(ReadError(p.Archive, "www/"), "");
}

// Reads fields straight out of the bytes at fixed offsets: signature at 0, versions at 4, flags at
// 6, method at 8, CRC at 14, sizes at 18 and 22, extra length at 28.
TEST(ZipPayload, HasTheFixedPayloadForm)
{
    const TBytes data = ToBytes("hello payload");
    const TBytes zip = WritePayload({{"www/", {}}, {"www/a.txt", data}});
    TPayload p(zip);
    const TZipEntry& file = p.Archive.Entry(1);

    // Local header of the file entry.
    const std::size_t local = file.LocalHeaderOffset;
    // The stored size is the data plus the 12-byte encryption header: "hello payload" is 13 bytes,
    // stored as 25.
    EXPECT_EQ(Get32(zip, local), 0x04034B50u);
    EXPECT_EQ(Get16(zip, local + 4), 20);     // version needed
    EXPECT_EQ(Get16(zip, local + 6), 0x0009); // encrypted + data descriptor flag
    EXPECT_EQ(Get16(zip, local + 8), 0);      // stored
    EXPECT_EQ(Get32(zip, local + 14), file.Crc32);
    EXPECT_EQ(Get32(zip, local + 18), data.size() + 12);
    EXPECT_EQ(Get32(zip, local + 22), data.size());
    EXPECT_EQ(Get16(zip, local + 28), 0); // no extra field
    // No data-descriptor record: the central directory follows the data.
    const std::size_t centralStart = local + 30 + file.Name.size() + data.size() + 12;
    // For "www/a.txt" (9 bytes) and 13 data bytes the central directory starts at local + 30 + 9 +
    // 13 + 12 = local + 64.
    EXPECT_EQ(Get32(zip, centralStart), 0x02014B50u);
    // Central directory: made by version 20 on host 0, nothing extra.
    EXPECT_EQ(Get16(zip, centralStart + 4), 20);
    // Version needed to extract, equal to the version in the local header.
    EXPECT_EQ(Get16(zip, centralStart + 6), 20);
    EXPECT_EQ(Get16(zip, centralStart + 8), 0x0009);
    EXPECT_EQ(Get16(zip, centralStart + 30), 0); // extra
    EXPECT_EQ(Get16(zip, centralStart + 32), 0); // comment
    // End record without comment closes the archive.
    EXPECT_EQ(Get32(zip, zip.size() - 22), 0x06054B50u);
    EXPECT_EQ(Get16(zip, zip.size() - 2), 0);
    // The folder entry is encrypted too: 12 header bytes for 0 data bytes.
    EXPECT_EQ(p.Archive.Entry(0).CompressedSize, 12u);
    EXPECT_EQ(p.Archive.Entry(0).UncompressedSize, 0u);
    EXPECT_EQ(p.Archive.Entry(0).Flags, 0x0009);
}

// Two writes of the same files must be byte for byte equal, yet two entries of equal plaintext
// must not share encrypted bytes.
TEST(ZipPayload, IsReproducibleAndKeysDifferPerEntry)
{
    const std::vector<std::pair<std::string, TBytes>> files = {{"a", ToBytes("same")}, {"b", ToBytes("same")}};
    const TBytes first = WritePayload(files);
    EXPECT_EQ(first, WritePayload(files));
    // Equal plaintext under the one password still encrypts differently.
    TPayload p(first);
    // Skips the 30-byte local header and the one-byte name, then takes the 12 encryption header
    // bytes and the 4 encrypted bytes of "same".
    const auto dataOf = [&](std::size_t i) {
        const auto start = first.begin() + static_cast<std::ptrdiff_t>(p.Archive.Entry(i).LocalHeaderOffset + 30 + 1);
        return TBytes(start, start + 16);
    };
    EXPECT_NE(dataOf(0), dataOf(1));
}

// Starts from a ten-byte stream positioned at 4 to show that extraction writes at the current
// position and does not truncate or append.
TEST(ZipPayload, ExtractToStreamWritesAtThePositionAndIgnoresMissingNames)
{
    TPayload p(WritePayload({{"a.txt", ToBytes("XYZ")}}));
    TMemoryStream target;
    target.Write("0123456789", 10);
    target.SetPosition(4);
    // A name that is not in the archive leaves size and position as they were.
    p.Archive.ExtractToStream("missing.txt", target);
    EXPECT_EQ(target.Size(), 10u);
    EXPECT_EQ(target.Position(), 4u);
    p.Archive.ExtractToStream("A.TXT", target);
    // "XYZ" overwrites bytes 4 to 6, the size stays 10 and the position ends just past the written
    // bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(target.Data()), target.Size()), "0123XYZ789");
    EXPECT_EQ(target.Position(), 7u);
}

TEST(ZipReader, TheCheckByteComesFromTheTimeWithFlag3AndFromTheCrcOtherwise)
{
    // A time and a CRC whose high bytes differ, so only the right rule passes.
    const TBytes data = ToBytes("check byte");
    // The same entry with the data-descriptor bit (0x0009) and without it (0x0001); each must
    // decrypt to the original data, which it can only do if the reader takes its check byte from
    // the right field.
    for (const std::uint16_t flags : {std::uint16_t{0x0009}, std::uint16_t{0x0001}}) {
        TFixtureEntry entry{"e.txt", data};
        entry.Flags = flags;
        entry.DosTime = 0x1234;
        TPayload p(MakeZip({entry}), "secret");
        EXPECT_EQ(Extract(p.Archive, "e.txt"), data) << "flags " << flags;
    }
}

// Fixture fields are name, data, method (0 stored, 8 deflated), flags and password; an empty
// password writes the entry in the clear.
TEST(ZipReader, ReadsDeflatedEncryptedAndPlainEntries)
{
    const TBytes text = PatternBytes(1000, 1);
    TBytes repetitive(200000, 'a');
    std::vector<TFixtureEntry> entries(4);
    entries[0] = {"deflated-encrypted", repetitive, 8, 0x0009};
    entries[1] = {"deflated-plain", text, 8, 0x0000, ""};
    entries[2] = {"stored-plain", text, 0, 0x0000, ""};
    entries[3] = {"deflated-empty", {}, 8, 0x0001};
    TPayload p(MakeZip(entries), "secret");
    EXPECT_EQ(Extract(p.Archive, "deflated-encrypted"), repetitive);
    EXPECT_EQ(Extract(p.Archive, "deflated-plain"), text);
    EXPECT_EQ(Extract(p.Archive, "stored-plain"), text);
    // An empty deflated entry that is encrypted must still pass every check.
    EXPECT_EQ(ReadError(p.Archive, "deflated-empty"), "");
}

// Reads a whole entry source in chunks of `chunk` bytes.
TBytes ReadInChunks(TByteSource& source, std::size_t chunk)
{
    // A Read that returns 0 ends the loop, so the source must give 0 only at the end of the entry.
    TBytes bytes;
    TBytes buffer(chunk);
    while (const std::size_t got = source.Read(buffer.data(), buffer.size()))
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    return bytes;
}

// Each chunk size uses a new source from OpenEntry, so every pass starts at offset 0 and compares
// the whole entry, whatever the method or encryption.
TEST(ZipReader, EntrySourcesGiveTheSameBytesInAnyChunkSize)
{
    const TBytes text = PatternBytes(300000, 7);
    std::vector<TFixtureEntry> entries(5);
    entries[0] = {"stored-encrypted", text, 0, 0x0009};
    entries[1] = {"deflated-encrypted", TBytes(200000, 'a'), 8, 0x0009};
    entries[2] = {"deflated-plain", text, 8, 0x0000, ""};
    entries[3] = {"stored-plain", text, 0, 0x0000, ""};
    entries[4] = {"stored-empty", {}, 0, 0x0009};
    TPayload p(MakeZip(entries), "secret");
    for (const TFixtureEntry& entry : entries) {
        const std::size_t index = static_cast<std::size_t>(p.Archive.FindFile(entry.Name));
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{65536}, std::size_t{1} << 20}) {
            // With 300,000-byte entries, reading byte by byte would take 300,000 calls, so chunk 1
            // only runs on the two entries that are 50,000 bytes or smaller.
            if (chunk == 1 && entry.Data.size() > 50000)
                continue; // byte by byte only where it stays quick
            const auto source = p.Archive.OpenEntry(index);
            // A source reports the entry's uncompressed size before anything is read.
            EXPECT_EQ(source->Size(), entry.Data.size()) << entry.Name;
            EXPECT_EQ(ReadInChunks(*source, chunk), entry.Data) << entry.Name << " in chunks of " << chunk;
        }
    }
}

// Seeks of stored entries, plain and encrypted, in an order that jumps back
// and forth across cipher checkpoints (256 KiB apart).
TEST(ZipReader, StoredEntrySourcesSeekToAnyByte)
{
    // 3 * Interval + 1000 bytes give three whole checkpoint intervals and a partial fourth, so the
    // seeks below land before, on and just after interval bounds.
    constexpr std::uint64_t Interval = TCipherCheckpoints::Interval;
    const TBytes data = PatternBytes(static_cast<std::size_t>(3 * Interval + 1000), 11);
    std::vector<TFixtureEntry> entries(3);
    entries[0] = {"stored-encrypted", data, 0, 0x0009};
    entries[1] = {"stored-plain", data, 0, 0x0000, ""};
    entries[2] = {"deflated-encrypted", data, 8, 0x0009};
    TPayload p(MakeZip(entries), "secret");
    // The list goes forward, back, across bounds and to data.size() itself, which must be a valid
    // seek target that then reads nothing.
    const std::uint64_t seeks[] = {2 * Interval + 17, 5, Interval, Interval - 1, 3 * Interval + 999,
                                   data.size(), 0, 3 * Interval + 500};
    // Only the two stored entries are seekable; the deflated one, index 2, is checked after the
    // loop.
    for (const std::size_t index : {std::size_t{0}, std::size_t{1}}) {
        const auto source = p.Archive.OpenEntry(index);
        ASSERT_TRUE(source->CanSeek());
        for (const std::uint64_t offset : seeks) {
            source->Seek(offset);
            // At most 300 bytes, fewer near the end: at 3 * Interval + 999 only 1 byte, at
            // data.size() none, so the loop below does not run.
            const std::size_t count = std::min<std::size_t>(300, data.size() - offset);
            TBytes got(count);
            std::size_t done = 0;
            // Read may return fewer bytes than asked, so the loop repeats until the whole count
            // has arrived.
            while (done < count)
                done += source->Read(got.data() + done, count - done);
            EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + static_cast<std::ptrdiff_t>(offset)))
                << entries[index].Name << " at " << offset;
        }
    }
    const auto deflated = p.Archive.OpenEntry(2);
    EXPECT_FALSE(deflated->CanSeek());
    // A deflated source says it cannot seek and throws EReadError when asked to.
    EXPECT_THROW(deflated->Seek(5), EReadError);
    // Seeking to the size is allowed in the loop above, but one byte beyond it throws.
    EXPECT_THROW(p.Archive.OpenEntry(0)->Seek(data.size() + 1), EReadError);
}

// The cipher's state is kept as far as any source decrypted the entry, and
// later sources of the entry resume from it.
TEST(ZipReader, CipherCheckpointsOutliveTheSourceThatMadeThem)
{
    // 4 * Interval + 10 bytes have checkpoint positions 0, 1, 2, 3 and 4 intervals in.
    constexpr std::uint64_t Interval = TCipherCheckpoints::Interval;
    const TBytes data = PatternBytes(static_cast<std::size_t>(4 * Interval + 10), 12);
    TPayload p(MakeZip({{"video.webm", data, 0, 0x0009}}), "secret");
    EXPECT_EQ(p.Archive.CheckpointCount(0), 0u);
    // The source is a temporary and is gone after this statement; the checkpoints it made stay
    // with the archive entry.
    p.Archive.OpenEntry(0)->Seek(2 * Interval + 5);
    // Reaching 2 * Interval + 5 passes positions 0, Interval and 2 * Interval, hence 3.
    EXPECT_EQ(p.Archive.CheckpointCount(0), 3u); // 0, 1 and 2 intervals in
    const auto whole = p.Archive.OpenEntry(0);
    // A second source reads from the start through all five positions, adding the two at 3 and 4
    // intervals for a count of 5.
    EXPECT_EQ(ReadAllBytes(*whole), data); // read whole from the start: the CRC-32 holds
    EXPECT_EQ(p.Archive.CheckpointCount(0), 5u);
    // A checkpoint that is already kept is not replaced.
    TCipherCheckpoints checkpoints(TZipCrypto("x"));
    checkpoints.Note(Interval, TZipCrypto("a"));
    // Note only keeps the checkpoint right after the last kept one: with nothing at 2 * Interval,
    // the one at 3 * Interval is dropped.
    checkpoints.Note(3 * Interval, TZipCrypto("b")); // not next: dropped
    EXPECT_EQ(checkpoints.Count(), 2u);
    // Nearest gives the kept checkpoint at or below the asked position: Interval for 10 *
    // Interval, position 0 for Interval - 1.
    EXPECT_EQ(checkpoints.Nearest(10 * Interval).first, Interval);
    EXPECT_EQ(checkpoints.Nearest(Interval - 1).first, 0u);
}

// A stored entry's source hands back the archive bytes it has read past
// (decrypted to skip them, or sent) in whole stretches, each once; a
// deflated one never.
TEST(ZipReader, StoredEntrySourcesReleaseThePagesTheyReadPast)
{
    // A stretch is one checkpoint interval; releases come in multiples of it.
    constexpr std::size_t Stretch = static_cast<std::size_t>(TCipherCheckpoints::Interval);
    const TBytes data = PatternBytes(3 * Stretch + 100, 13);
    struct TCase {
        std::uint16_t Flags;
        std::size_t Released; // by a seek into the second stretch and a read to the end
    };
    // For 3 * Stretch + 100 bytes the encrypted entry releases three stretches and the plain one
    // two; the extra stretch is the first, which the encrypted source decrypts through to reach
    // the seek target while the plain one jumps over it.
    for (const TCase c : {TCase{0x0009, 3 * Stretch}, TCase{0x0000, 2 * Stretch}}) {
        // Plain entries are written with an empty password; the reader still opens with "secret"
        // for both cases.
        const std::string password = c.Flags ? "secret" : "";
        TPayload p(MakeZip({{"a.webm", data, 0, c.Flags, password}, {"b.txt", data, 8, c.Flags, password}}), "secret");
        std::vector<std::pair<const std::uint8_t*, std::size_t>> released;
        // The callback records each released range so the test can check its size, order and
        // total.
        p.Archive.SetPageRelease(
            [&](const std::uint8_t* first, std::size_t size) { released.emplace_back(first, size); });
        const auto stored = p.Archive.OpenEntry(0);
        TBytes piece(1000);
        stored->Read(piece.data(), piece.size());
        // 1000 bytes are less than a stretch, so nothing may be released yet.
        EXPECT_TRUE(released.empty()) << "a part of a stretch was released";
        stored->Seek(Stretch + 10);
        std::vector<std::uint8_t> rest(data.size());
        std::size_t got = 0;
        while (const std::size_t n = stored->Read(rest.data() + got, std::min<std::size_t>(65536, rest.size() - got)))
            got += n; // in the pieces the web view's stream reads
        EXPECT_EQ(got, data.size() - Stretch - 10);
        std::size_t total = 0;
        for (std::size_t i = 0; i < released.size(); ++i) {
            // Each release is a whole number of stretches and starts where the one before it
            // ended.
            EXPECT_EQ(released[i].second % Stretch, 0u);
            if (i > 0) {
                EXPECT_EQ(released[i].first, released[i - 1].first + released[i - 1].second) << "not contiguous";
            }
            total += released[i].second;
        }
        EXPECT_EQ(total, c.Released) << "flags " << c.Flags;
        released.clear();
        // The deflated entry with the same data is read whole and must release nothing.
        ReadAllBytes(*p.Archive.OpenEntry(1));
        EXPECT_TRUE(released.empty()) << "a deflated entry released pages";
    }
}

// The archive is opened over a raw pointer and size with a shared owner of the bytes; an entry
// source must keep that owner alive itself.
TEST(ZipReader, AnEntrySourceOutlivesItsArchiveThroughTheOwner)
{
    const TBytes data = PatternBytes(100000, 8);
    auto bytes = std::make_shared<TBytes>(WritePayload({{"a.bin", data}}));
    TZipReader reader;
    reader.SetPassword(Password);
    reader.Open(bytes->data(), bytes->size(), bytes);
    const auto source = reader.OpenEntry(0);
    reader.Close();
    // After Close and the last outside reference is dropped, only the source still holds the
    // 100,000 bytes.
    bytes.reset(); // the source alone keeps the archive's bytes now
    EXPECT_EQ(ReadInChunks(*source, 4096), data);
}

// The CRC can only be known at the end of the entry, so the damage must show on the read that
// would deliver the last bytes, and those bytes must be held back.
TEST(ZipReader, ADamagedEntryFailsOnTheReadThatWouldCompleteIt)
{
    TBytes zip = WritePayload({{"a.txt", PatternBytes(400, 3)}});
    // 30-byte local header, the 5-byte name "a.txt", 12 encryption header bytes, then data byte
    // 100.
    zip[30 + 5 + 12 + 100] ^= 0x40; // inside the data of a.txt
    TPayload p(zip);
    const auto source = p.Archive.OpenEntry(0);
    TBytes buffer(100);
    std::size_t read = 0;
    try {
        while (const std::size_t got = source->Read(buffer.data(), buffer.size()))
            read += got;
        ADD_FAILURE() << "the damaged entry was read whole";
    } catch (const EZipError& error) {
        EXPECT_NE(std::string(error.what()).find("CRC-32"), std::string::npos) << error.what();
    }
    // Three reads of 100 bytes succeed; the fourth, which would complete the 400 bytes, throws
    // instead of returning them.
    EXPECT_EQ(read, 300u); // the last 100 bytes never arrive
}

// One entry per kind of damage, all in one archive with a sound entry, "ok", to show that a bad
// entry does not spoil the others.
TEST(ZipReader, DamagedEntriesFailWithAClearErrorAndExtractNothing)
{
    const TBytes data = PatternBytes(5000, 2);
    TFixtureEntry badCrc{"bad-crc", data};
    badCrc.OverrideCrc = true;
    badCrc.Crc = 0x12345678;
    badCrc.Flags = 0x0000;
    badCrc.Password = "";
    // 100,000 deflated bytes under a stated size of 1000 must stop once the output passes 1000.
    TFixtureEntry tooBig{"inflates-beyond", TBytes(100000, 'z'), 8, 0x0009};
    tooBig.OverrideSize = true;
    tooBig.UncompressedSize = 1000;
    // A stated size of 0xFFFFFFF0 (4294967280) for an entry that inflates to 10 bytes.
    TFixtureEntry claimsHuge{"claims-huge", TBytes(10, 'z'), 8, 0x0009};
    claimsHuge.OverrideSize = true;
    claimsHuge.UncompressedSize = 0xFFFFFFF0u;
    TFixtureEntry storedSize{"stored-size", data};
    storedSize.OverrideSize = true;
    storedSize.UncompressedSize = 10;
    // Method 12 is not one the reader supports.
    TFixtureEntry method{"method-12", data, 12, 0x0009};
    // Flags 0x0041 set the strong-encryption bit beside the encryption bit.
    TFixtureEntry strong{"strong", data, 0, 0x0041};
    TFixtureEntry ok{"ok", data};

    TPayload p(MakeZip({badCrc, tooBig, claimsHuge, storedSize, method, strong, ok}), "secret");
    const std::pair<const char*, const char*> cases[] = {
        {"bad-crc", "CRC-32 check failed"},
        {"inflates-beyond", "inflates beyond its stated size of 1000 bytes"},
        {"claims-huge", "inflates to 10 bytes instead of 4294967280"},
        {"stored-size", "differs from its stated size"},
        {"method-12", "compression method 12 is not supported"},
        {"strong", "strong encryption is not supported"},
    };
    // Every error names its entry and the kind of damage, and extraction of that entry yields
    // nothing.
    for (const auto& [name, message] : cases) {
        const std::string error = ReadError(p.Archive, name);
        EXPECT_NE(error.find(message), std::string::npos) << name << ": " << error;
        EXPECT_NE(error.find(name), std::string::npos) << "the error names the entry: " << error;
        EXPECT_TRUE(Extract(p.Archive, name).empty()) << name;
    }
    EXPECT_EQ(Extract(p.Archive, "ok"), data);
}

// The writer's bytes are fixed, and under this other password the check byte does not match, so
// the reader refuses before touching the data.
TEST(ZipReader, AWrongPasswordIsRefusedByTheCheckByte)
{
    const TBytes zip = WritePayload({{"a.txt", ToBytes("secret text")}});
    TPayload p(zip, "not the key");
    EXPECT_NE(ReadError(p.Archive, "a.txt").find("wrong password"), std::string::npos);
    EXPECT_TRUE(Extract(p.Archive, "a.txt").empty());
}

// The encryption header of `entry` (written with its own password) whose
// check byte `password` decrypts right too: the one-in-256 chance of a wrong
// key, chosen on purpose.
TFixtureEntry WithHeaderPassingTheCheckByteUnder(TFixtureEntry entry, const std::string& password)
{
    // The check byte is derived from the plaintext's CRC, the flags and the time, as the reader
    // derives it.
    const auto crc = static_cast<std::uint32_t>(crc32(0, entry.Data.data(), static_cast<uInt>(entry.Data.size())));
    const std::uint8_t check = ZipCheckByte(entry.Flags, entry.DosTime, crc);
    // Each seed gives another random encryption header; about one seed in 256 gives a header whose
    // last byte also decrypts to the check byte under the other password.
    for (std::uint32_t seed = 1; seed < 65536; ++seed) {
        entry.HeaderSeed = seed;
        TBytes header = MakeZip({entry});
        // Cuts the local header and name off the front and keeps the 12 encryption header bytes
        // that follow.
        header.erase(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(30 + entry.Name.size()));
        header.resize(TZipCrypto::HeaderSize);
        TZipCrypto(password).Decrypt(header.data(), header.data(), header.size());
        if (header.back() == check)
            return entry;
    }
    ADD_FAILURE() << "no header passes the check byte under both passwords";
    return entry;
}

// The check byte cannot tell these passwords apart, so the wrong one is caught later in the data,
// and the error must still name both possible causes.
TEST(ZipReader, AWrongPasswordThatPassesTheCheckByteIsStillNamed)
{
    const std::string other = "not the key";
    const std::vector<TFixtureEntry> entries = {
        WithHeaderPassingTheCheckByteUnder({"stored.txt", PatternBytes(3000, 5), 0, 0x0009}, other),
        WithHeaderPassingTheCheckByteUnder({"deflated.txt", PatternBytes(3000, 6), 8, 0x0009}, other),
    };
    TPayload right(MakeZip(entries), "secret");
    TPayload wrong(MakeZip(entries), other);
    for (const TFixtureEntry& entry : entries) {
        // Under the right password both entries read back, so any failure under the other password
        // comes from the password alone.
        EXPECT_EQ(Extract(right.Archive, entry.Name), entry.Data) << "the archive itself is sound";
        const std::string error = ReadError(wrong.Archive, entry.Name);
        EXPECT_NE(error.find(entry.Name), std::string::npos) << error;
        EXPECT_NE(error.find("(wrong password or damaged data)"), std::string::npos) << error;
        EXPECT_TRUE(Extract(wrong.Archive, entry.Name).empty()) << entry.Name;
    }
}

// Damage in the data of one entry must not affect the next, and a central directory pointing at no
// local header must be reported as such.
TEST(ZipReader, DamagedEntryDataIsCaught)
{
    TBytes zip = WritePayload({{"a.txt", PatternBytes(400, 3)}, {"b.txt", PatternBytes(50, 4)}});
    TBytes flipped = zip;
    // Same position as in the test above: header 30, name 5, encryption header 12, data byte 100.
    flipped[30 + 5 + 12 + 100] ^= 0x40; // inside the data of a.txt
    TPayload p(flipped);
    EXPECT_NE(ReadError(p.Archive, "a.txt").find("CRC-32"), std::string::npos);
    EXPECT_EQ(ReadError(p.Archive, "b.txt"), "");

    TBytes badOffset = zip;
    TPayload good(zip);
    // Two central headers of 46 bytes plus a 5-byte name each, before the 22-byte end record, give
    // the start of the first one.
    const std::size_t central = zip.size() - 22 - 2 * (46 + 5);
    // Offset 42 of a central header is its local header offset; 0x00FFFFFF lies far past this
    // small archive.
    Put32(badOffset, central + 42, 0x00FFFFFF);
    TPayload moved(badOffset);
    EXPECT_NE(ReadError(moved.Archive, "a.txt").find("no local header"), std::string::npos);
}

// Anything that is not a single-disk archive the reader can lay out must fail in Open, with a
// message starting "ZIP archive: " and the reader left closed.
TEST(ZipReader, OpeningSomethingElseThanAZipFails)
{
    const TBytes zip = WritePayload({{"a.txt", PatternBytes(300, 5)}, {"b.txt", ToBytes("b")}});
    TBytes truncatedEnd(zip.begin(), zip.end() - 10);
    TBytes truncatedMiddle(zip.begin(), zip.begin() + 200);
    TBytes badCentralOffset = zip;
    // The end record's central directory offset (end + 16) set to the archive size, so the
    // directory would start at the end.
    Put32(badCentralOffset, zip.size() - 6, static_cast<std::uint32_t>(zip.size()));
    TBytes badEntryCount = zip;
    // The two entry counts (end + 10, end + 8) raised to 3 when the directory holds 2.
    Put16(badEntryCount, zip.size() - 12, 3);
    Put16(badEntryCount, zip.size() - 14, 3);
    TBytes zip64 = zip;
    // 0xFFFFFFFF in the offset field marks ZIP64, but no ZIP64 records exist here.
    Put32(zip64, zip.size() - 6, 0xFFFFFFFFu);
    TBytes multiDisk = zip;
    // Disk number (end + 4) set to 1.
    Put16(multiDisk, zip.size() - 18, 1);

    const std::pair<const char*, TBytes> cases[] = {
        {"empty", {}},
        {"one byte", {0x42}},
        {"text", ToBytes("this is not a ZIP archive, just some words of text")},
        {"random", PatternBytes(70000, 6)},
        {"end record cut", truncatedEnd},
        {"cut in the middle", truncatedMiddle},
        {"central directory offset past the end", badCentralOffset},
        {"more entries than the directory holds", badEntryCount},
        {"ZIP64 marker", zip64},
        {"several disks", multiDisk},
    };
    for (const auto& [name, bytes] : cases) {
        TZipReader reader;
        try {
            reader.Open(bytes.data(), bytes.size());
            ADD_FAILURE() << name << ": opened";
        } catch (const EZipError& error) {
            EXPECT_EQ(std::string(error.what()).rfind("ZIP archive: ", 0), 0u) << name << ": " << error.what();
        }
        EXPECT_FALSE(reader.IsOpen()) << name;
        EXPECT_EQ(reader.FindFile("a.txt"), -1) << name;
    }
}

// Little-endian: low 32 bits first, then high.
void Put64(TBytes& bytes, std::size_t offset, std::uint64_t value)
{
    Put32(bytes, offset, static_cast<std::uint32_t>(value));
    Put32(bytes, offset + 4, static_cast<std::uint32_t>(value >> 32));
}

// A small ZIP64 archive of plain stored entries: the sizes (unless
// `markSizes` is false) and the local header offset of every entry in its
// ZIP64 extra field, behind a foreign extra block; count, size and offset of
// the central directory in the ZIP64 end record; the classic fields holding
// their markers. Cases damage it at the places it records.
struct TZip64Fixture {
    // The whole archive as built; cases change it in place.
    TBytes Bytes;
    // Offsets into Bytes, not into the directory, once the constructor has shifted them.
    std::vector<std::size_t> Central; // each entry's central header
    std::size_t Zip64End = 0;
    std::size_t Locator = 0;
    std::size_t End = 0;

    // Each entry: a stored, plain local header with both sizes at 0xFFFFFFFF and a 20-byte ZIP64
    // extra field, then the data; the directory and end records follow all entries.
    TZip64Fixture(const std::vector<std::pair<std::string, TBytes>>& files, bool markSizes = true)
    {
        TBytes central;
        for (const auto& [name, data] : files) {
            const auto crc = static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
            TBytes local(30, 0);
            Put32(local, 0, 0x04034B50u);
            // Version 45, the one that ZIP64 records carry.
            Put16(local, 4, 45);
            Put32(local, 14, crc);
            Put32(local, 18, 0xFFFFFFFFu);
            Put32(local, 22, 0xFFFFFFFFu);
            Put16(local, 26, static_cast<std::uint32_t>(name.size()));
            Put16(local, 28, 20);
            local.insert(local.end(), name.begin(), name.end());
            // The ZIP64 block: id 1, length 16, then the uncompressed and compressed sizes.
            const std::size_t extra = local.size();
            local.resize(extra + 20);
            Put16(local, extra, 0x0001);
            Put16(local, extra + 2, 16);
            Put64(local, extra + 4, data.size());
            Put64(local, extra + 12, data.size());
            // The entry's local header offset, recorded only in the central ZIP64 field because
            // the classic field at 42 is marked.
            const std::size_t offset = Bytes.size();
            Bytes.insert(Bytes.end(), local.begin(), local.end());
            Bytes.insert(Bytes.end(), data.begin(), data.end());

            // With sizes the ZIP64 block holds 8 + 8 + 8 bytes, without them only the 8-byte
            // offset.
            const std::size_t zip64Size = markSizes ? 24 : 8;
            TBytes record(46, 0);
            Put32(record, 0, 0x02014B50u);
            Put16(record, 4, 45);
            Put16(record, 6, 45);
            Put32(record, 16, crc);
            Put32(record, 20, markSizes ? 0xFFFFFFFFu : static_cast<std::uint32_t>(data.size()));
            Put32(record, 24, markSizes ? 0xFFFFFFFFu : static_cast<std::uint32_t>(data.size()));
            Put16(record, 28, static_cast<std::uint32_t>(name.size()));
            // The extra field is a 9-byte foreign block, then the 4-byte ZIP64 block header and
            // its values; for "www/b.bin" the ZIP64 id sits at Central[1] + 46 + 9 + 9.
            Put16(record, 30, static_cast<std::uint32_t>(9 + 4 + zip64Size));
            Put32(record, 42, 0xFFFFFFFFu);
            record.insert(record.end(), name.begin(), name.end());
            const std::size_t foreign = record.size();
            record.resize(foreign + 9 + 4 + zip64Size);
            // Id 0x5455 with a 5-byte body, so a reader must walk past it to find the ZIP64 block.
            Put16(record, foreign, 0x5455); // a time stamp block, as other writers add
            Put16(record, foreign + 2, 5);
            Put16(record, foreign + 9, 0x0001);
            Put16(record, foreign + 11, static_cast<std::uint32_t>(zip64Size));
            std::size_t value = foreign + 13;
            if (markSizes) {
                Put64(record, value, data.size());
                Put64(record, value + 8, data.size());
                value += 16;
            }
            Put64(record, value, offset);
            // Recorded relative to the directory buffer; shifted below once the directory's offset
            // is known.
            Central.push_back(central.size());
            central.insert(central.end(), record.begin(), record.end());
        }
        const std::size_t centralOffset = Bytes.size();
        for (std::size_t& at : Central)
            at += centralOffset;
        Bytes.insert(Bytes.end(), central.begin(), central.end());
        // ZIP64 end record (56 bytes), its locator (20) and the classic end record (22) follow the
        // directory back to back.
        Zip64End = Bytes.size();
        Locator = Zip64End + 56;
        End = Locator + 20;
        Bytes.resize(End + 22, 0);
        Put32(Bytes, Zip64End, 0x06064B50u);
        // The record size excludes its first 12 bytes: 56 - 12 = 44.
        Put64(Bytes, Zip64End + 4, 44);
        Put16(Bytes, Zip64End + 12, 45);
        Put16(Bytes, Zip64End + 14, 45);
        // Entries on this disk and in total, then directory size and offset.
        Put64(Bytes, Zip64End + 24, files.size());
        Put64(Bytes, Zip64End + 32, files.size());
        Put64(Bytes, Zip64End + 40, central.size());
        Put64(Bytes, Zip64End + 48, centralOffset);
        Put32(Bytes, Locator, 0x07064B50u);
        // The locator points at the ZIP64 end record and counts one disk in all.
        Put64(Bytes, Locator + 8, Zip64End);
        Put32(Bytes, Locator + 16, 1);
        Put32(Bytes, End, 0x06054B50u);
        // The classic record holds only markers: both counts 0xFFFF, size and offset 0xFFFFFFFF.
        Put16(Bytes, End + 8, 0xFFFF);
        Put16(Bytes, End + 10, 0xFFFF);
        Put32(Bytes, End + 12, 0xFFFFFFFFu);
        Put32(Bytes, End + 16, 0xFFFFFFFFu);
    }
};

// The first entry's local part is 30 + 5 + 20 + 11 = 66 bytes, which is where the second entry's
// header lies.
const std::vector<std::pair<std::string, TBytes>> Zip64Files = {{"a.txt", ToBytes("first entry")},
                                                                {"www/b.bin", PatternBytes(3000, 4)}};

// Which of the fixture's places a case changes, and how.
using TDamage = std::function<void(TZip64Fixture&)>;

// Each variant must give the same count, names, sizes and offsets, whichever fields carry them.
TEST(ZipReader, Zip64RecordsGiveCountSizesAndOffsets)
{
    const TBytes plain = ToBytes("first entry");
    const struct {
        const char* name;
        bool markSizes;
        TDamage change;
    } cases[] = {
        {"every value in ZIP64 records", true, [](TZip64Fixture&) {}},
        {"only the offsets in ZIP64 extra fields", false, [](TZip64Fixture&) {}},
        {"classic end fields that agree beside the ZIP64 record", true,
         [](TZip64Fixture& f) {
             // Real values beside the ZIP64 record: count 2 and offset Central[0], which is the
             // directory's start; the size stays marked.
             Put16(f.Bytes, f.End + 8, 2);
             Put16(f.Bytes, f.End + 10, 2);
             Put32(f.Bytes, f.End + 16, static_cast<std::uint32_t>(f.Central[0]));
         }},
        {"a ZIP64 end record with extensible data", true,
         [](TZip64Fixture& f) {
             // The record grows into the room of a shifted locator: 8 bytes more.
             TBytes& b = f.Bytes;
             // Eight bytes inserted at the locator lengthen the ZIP64 end record; the locator and
             // end record shift behind them, while the locator's stored offset to the record stays
             // right.
             b.insert(b.begin() + static_cast<std::ptrdiff_t>(f.Locator), 8, 0xEE);
             Put64(b, f.Zip64End + 4, 44 + 8);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TZip64Fixture fixture(Zip64Files, c.markSizes);
        c.change(fixture);
        // The fixture's entries are plain, so no password is set.
        TPayload p(fixture.Bytes, "");
        ASSERT_EQ(p.Archive.Count(), 2u);
        EXPECT_EQ(p.Archive.Entry(1).Name, "www/b.bin");
        EXPECT_EQ(p.Archive.Entry(1).UncompressedSize, 3000u);
        // 30 header bytes, the 5-byte name "a.txt", 20 extra bytes and the 11 bytes of "first
        // entry".
        EXPECT_EQ(p.Archive.Entry(1).LocalHeaderOffset, 30u + 5 + 20 + plain.size());
        EXPECT_EQ(Extract(p.Archive, "a.txt"), plain);
        EXPECT_EQ(Extract(p.Archive, "www/b.bin"), Zip64Files[1].second);
    }
}

// Each case damages one place; the failure must either come from Open or from reading www/b.bin,
// and its text must say what was wrong.
TEST(ZipReader, InconsistentZip64RecordsAreRefusedSayingWhat)
{
    const struct {
        const char* name;
        TDamage change;
        const char* message; // from Open, or from reading www/b.bin when Open succeeds
    } cases[] = {
        {"no locator", [](TZip64Fixture& f) { Put32(f.Bytes, f.Locator, 0); },
         "no ZIP64 end of central directory locator precedes it"},
        {"locator pointing behind itself", [](TZip64Fixture& f) { Put64(f.Bytes, f.Locator + 8, f.Locator); },
         "does not lie before its locator"},
        {"locator pointing far beyond the archive",
         [](TZip64Fixture& f) { Put64(f.Bytes, f.Locator + 8, ~std::uint64_t{0} - 10); },
         "does not lie before its locator"},
        {"locator pointing at something else", [](TZip64Fixture& f) { Put64(f.Bytes, f.Locator + 8, 0); },
         "no ZIP64 end of central directory record at offset 0"},
        {"locator on another disk", [](TZip64Fixture& f) { Put32(f.Bytes, f.Locator + 4, 1); }, "several disks"},
        {"record size too small", [](TZip64Fixture& f) { Put64(f.Bytes, f.Zip64End + 4, 10); },
         "states a size of 10 bytes"},
        {"record size past the locator", [](TZip64Fixture& f) { Put64(f.Bytes, f.Zip64End + 4, 45); },
         "states a size of 45 bytes"},
        {"classic count disagreeing",
         [](TZip64Fixture& f) {
             // Both classic counts set to 3 while the ZIP64 record says 2.
             Put16(f.Bytes, f.End + 8, 3);
             Put16(f.Bytes, f.End + 10, 3);
         },
         "the end record states an entry count of 3, the ZIP64 end record 2"},
        {"classic offset disagreeing", [](TZip64Fixture& f) { Put32(f.Bytes, f.End + 16, 7); },
         "a central directory offset of 7"},
        {"entries on another disk", [](TZip64Fixture& f) { Put64(f.Bytes, f.Zip64End + 24, 1); }, "several disks"},
        {"count beyond what the directory holds",
         [](TZip64Fixture& f) {
             // 1 << 40 is 1099511627776 entries, far more than the directory's bytes could hold.
             Put64(f.Bytes, f.Zip64End + 24, 1ull << 40);
             Put64(f.Bytes, f.Zip64End + 32, 1ull << 40);
         },
         "1099511627776 entries cannot fit a central directory of"},
        {"directory offset beyond the archive", [](TZip64Fixture& f) { Put64(f.Bytes, f.Zip64End + 48, 1ull << 40); },
         "lies outside the archive"},
        {"directory running into the end records",
         [](TZip64Fixture& f) { Put64(f.Bytes, f.Zip64End + 40, f.Zip64End - f.Central[0] + 1); },
         "lies outside the archive"},
        {"entry without its ZIP64 extra field",
         [](TZip64Fixture& f) { Put16(f.Bytes, f.Central[1] + 46 + 9 + 9, 0x9999); },
         "central directory entry 1 at offset"},
        {"ZIP64 extra field too short for the marked values",
         [](TZip64Fixture& f) { Put16(f.Bytes, f.Central[1] + 46 + 9 + 9 + 2, 16); },
         "has no ZIP64 extra field holding all the values its header marks"},
        {"foreign extra block running past the extra field",
         [](TZip64Fixture& f) { Put16(f.Bytes, f.Central[1] + 46 + 9 + 2, 500); },
         "has no ZIP64 extra field holding all the values its header marks"},
        {"disk number left to a ZIP64 extra field without one",
         [](TZip64Fixture& f) { Put16(f.Bytes, f.Central[1] + 34, 0xFFFF); }, "belongs to another disk"},
        {"ZIP64 offset pointing at no local header",
         [](TZip64Fixture& f) { Put64(f.Bytes, f.Central[1] + 46 + 9 + 9 + 4 + 16, 1); },
         "no local header at offset 1"},
        {"ZIP64 sizes beyond the data",
         [](TZip64Fixture& f) {
             // Both ZIP64 sizes set to 1 << 33 (8589934592), which would run the data into the
             // directory.
             Put64(f.Bytes, f.Central[1] + 46 + 9 + 9 + 4, 1ull << 33);
             Put64(f.Bytes, f.Central[1] + 46 + 9 + 9 + 4 + 8, 1ull << 33);
         },
         "(8589934592 bytes) runs into the central directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TZip64Fixture fixture(Zip64Files);
        c.change(fixture);
        TZipReader reader;
        std::string error;
        // Damage to one entry's fields may only surface when that entry is read, and then its
        // error begins "ZIP entry 'www/b.bin'".
        try {
            reader.Open(fixture.Bytes.data(), fixture.Bytes.size());
            error = ReadError(reader, "www/b.bin");
            EXPECT_NE(error.find("ZIP entry 'www/b.bin'"), std::string::npos) << error;
        } catch (const EZipError& e) {
            // A refusal from Open starts "ZIP archive: " and leaves the reader closed.
            error = e.what();
            EXPECT_EQ(error.rfind("ZIP archive: ", 0), 0u) << error;
            EXPECT_FALSE(reader.IsOpen());
        }
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// The comment length in the end record's last two bytes is set and the comment appended, so the
// end record no longer sits in the last 22 bytes.
TEST(ZipReader, AnArchiveWithACommentOpens)
{
    TBytes zip = WritePayload({{"a.txt", ToBytes("AAA")}});
    const std::string comment = "made elsewhere";
    Put16(zip, zip.size() - 2, static_cast<std::uint32_t>(comment.size()));
    zip.insert(zip.end(), comment.begin(), comment.end());
    TPayload p(zip);
    EXPECT_EQ(Extract(p.Archive, "a.txt"), ToBytes("AAA"));
}

// Plans from names and sizes only; the result must equal the archive the writer produces for the
// same entries.
TEST(ZipWriter, ThePlanGivesTheSizeOfTheArchiveWritten)
{
    const std::vector<std::pair<std::string, TBytes>> files = {
        {"twk.ini", ToBytes("[App]\r\nID=x\r\n")}, {"www/", {}}, {"www/a b.html", PatternBytes(5000, 1)},
        {"www/empty.txt", {}}};
    std::vector<TPlannedZipEntry> planned;
    for (const auto& [name, data] : files)
        planned.push_back({name, data.size()});
    EXPECT_EQ(PlanZipArchive(planned), WritePayload(files).size());
}

// The plan holds for every layout: classic, the ZIP64 end records alone,
// and ZIP64 extra fields for sizes and offsets. Only names are refused.
TEST(ZipWriter, ThePlanGivesTheSizeOfClassicAndZip64Archives)
{
    // 0xFFFFFFFF is the 32-bit marker; a stored size there holds 0xFFFFFFFF - 12 bytes of data.
    constexpr std::uint64_t MaxData = 0xFFFFFFFFull - 12; // stored size = data + 12-byte encryption header
    // Local header 30 + name 1 + encryption header 12 + central header 46 + name 1 + end record 22
    // = 112 bytes for an empty one-letter entry.
    constexpr std::uint64_t OneEntry = 30 + 1 + 12 + 46 + 1 + 22;
    constexpr std::uint64_t Zip64End = 56 + 20; // the ZIP64 end record and its locator
    // The central directory begins behind the entry's local header (30 + 1),
    // encryption header (12) and data: at the marker offset for this size.
    constexpr std::uint64_t AtMarker = 0xFFFFFFFFull - 43;
    // 64 GiB, beyond 32-bit sizes, so both sizes need ZIP64 fields.
    constexpr std::uint64_t Big = 64ull << 30;
    // 65535 is the count the classic end record uses as its marker; each entry costs OneEntry - 22
    // = 90 bytes.
    const std::vector<TPlannedZipEntry> manyEntries(65535, TPlannedZipEntry{"x", 0});
    const struct {
        const char* name;
        std::vector<TPlannedZipEntry> entries;
        std::optional<std::uint64_t> size; // nothing: refused
        const char* message;
    } cases[] = {
        {"largest classic entry", {{"a", AtMarker - 1}}, OneEntry + AtMarker - 1, ""},
        {"central directory at the marker offset", {{"a", AtMarker}}, OneEntry + AtMarker + Zip64End, ""},
        // Stored size at the marker: both sizes in the local header's extra
        // field, only the stored size in the central one.
        {"stored size at the marker", {{"a", MaxData}}, OneEntry + MaxData + 20 + 12 + Zip64End, ""},
        {"64 GiB", {{"a", Big}}, OneEntry + Big + 20 + 20 + Zip64End, ""},
        {"second entry beyond 4 GiB", {{"a", Big}, {"b", 0}}, 2 * OneEntry - 22 + Big + 20 + 20 + 12 + Zip64End, ""},
        {"empty name", {{"", 1}}, std::nullopt, "entry name of 0 bytes"},
        {"65535 entries", manyEntries, 65535 * (OneEntry - 22) + 22 + Zip64End, ""},
        {"65534 entries", std::vector<TPlannedZipEntry>(manyEntries.begin(), manyEntries.end() - 1),
         65534 * (OneEntry - 22) + 22, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A planned size is compared; a refused plan must throw with the expected message.
        if (c.size) {
            EXPECT_EQ(PlanZipArchive(c.entries), *c.size);
            continue;
        }
        try {
            PlanZipArchive(c.entries);
            ADD_FAILURE() << "not refused";
        } catch (const EZipError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// `count` entries in folders of 1,000: a folder, then files of 0, 1 or 2
// copies of their name.
TBytes WriteManyEntries(std::size_t count)
{
    // Folder every 1000th index; file i holds i % 3 copies of its name, so "www/0/1" holds one
    // copy and "www/65/65534" two.
    TMemoryStream stream;
    TMemoryZipSink sink(stream);
    TZipWriter writer(sink, Password, 0x6A21, 0x5A8C);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string folder = "www/" + std::to_string(i / 1000);
        if (i % 1000 == 0) {
            writer.AddFolder(folder);
            continue;
        }
        const std::string name = folder + "/" + std::to_string(i);
        std::string data;
        for (std::size_t k = 0; k < i % 3; ++k)
            data += name;
        writer.AddFile(name, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    }
    writer.Finish();
    return stream.Bytes();
}

// Size and CRC-32 of an archive, to pin its bytes.
std::pair<std::size_t, std::uint32_t> Fingerprint(const TBytes& bytes)
{
    // zlib's CRC-32 over the whole archive, beside its length.
    return {bytes.size(), static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())))};
}

TEST(ZipWriter, AnArchiveWithoutZip64KeepsItsBytesAndOneEntryMoreTurnsToZip64)
{
    // The largest archive without ZIP64, as the writer made it before it
    // knew ZIP64: apps that do not need it must keep their bytes.
    const TBytes classic = WriteManyEntries(65534);
    // These bytes must not change: an archive that does not need ZIP64 is written as before.
    EXPECT_EQ(Fingerprint(classic), std::make_pair(std::size_t{8061493}, std::uint32_t{0x8F38A4ACu}));
    // The entry count field (end + 10) of the classic archive holds 65534.
    EXPECT_EQ(Get16(classic, classic.size() - 12), 65534);

    const TBytes zip64 = WriteManyEntries(65535);
    // The end record, locator and ZIP64 end record are laid out back to back from the archive's
    // end: 22, 20 and 56 bytes.
    const std::size_t end = zip64.size() - 22;
    const std::size_t locator = end - 20;
    const std::size_t record = locator - 56;
    EXPECT_EQ(Get16(zip64, end + 10), 0xFFFF);                    // the count is left to the ZIP64 record
    // The directory offset still fits in 32 bits, so the classic field matches the ZIP64 record's
    // low half.
    EXPECT_EQ(Get32(zip64, end + 16), Get32(zip64, record + 48)); // offset and size still fit
    EXPECT_EQ(Get32(zip64, locator), 0x07064B50u);
    EXPECT_EQ(Get32(zip64, locator + 8), record);
    EXPECT_EQ(Get32(zip64, record), 0x06064B50u);
    EXPECT_EQ(Get32(zip64, record + 32), 65535u);
    // The entries before the last one are written as in the classic archive.
    const std::size_t classicCentral = Get32(classic, classic.size() - 6);
    EXPECT_TRUE(
        std::equal(classic.begin(), classic.begin() + static_cast<std::ptrdiff_t>(classicCentral), zip64.begin()));
    TPayload p(zip64);
    ASSERT_EQ(p.Archive.Count(), 65535u);
    EXPECT_EQ(Extract(p.Archive, "www/65/65534"), ToBytes("www/65/65534www/65/65534"));
    EXPECT_EQ(Extract(p.Archive, "www/0/1"), ToBytes("www/0/1"));
}

// An entry's bytes must match the size its local header was laid out for.
TEST(ZipWriter, ASourceThatGivesOtherThanItsAnnouncedSizeIsRefused)
{
    // The source gives at most 1000 bytes a call from a 3000-byte buffer, announced as one byte
    // less and one byte more than that.
    const TBytes data = PatternBytes(3000, 1);
    const struct {
        std::uint64_t announced;
        const char* message;
    } cases[] = {
        {2999, "has more than the 2999 bytes announced"},
        {3001, "has 3000 bytes instead of the 3001 announced"},
    };
    for (const auto& c : cases) {
        TMemoryStream stream;
        TMemoryZipSink sink(stream);
        TZipWriter writer(sink, Password, 0, 0);
        std::size_t offset = 0;
        try {
            // The writer lays out the local header for the announced size, then pulls the data
            // through the callback until it returns 0.
            writer.AddFile("a.bin", c.announced, [&](std::uint8_t* buffer, std::size_t capacity) {
                const std::size_t n = std::min<std::size_t>({capacity, data.size() - offset, 1000});
                std::memcpy(buffer, data.data() + offset, n);
                offset += n;
                return n;
            });
            ADD_FAILURE() << c.announced << ": not refused";
        } catch (const EZipError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("'a.bin'"), std::string::npos) << error.what();
        }
    }
}

// Packs the time as hours << 11, minutes << 5, seconds / 2 and the date as (year - 1980) << 9,
// month << 5, day: 0xB1AA is 22:13:20 and 0x576E is 2023-11-14.
TEST(ZipWriter, DosTimeStampsFollowTheCalendar)
{
    struct TCase {
        std::int64_t Unix;
        std::uint16_t Time;
        std::uint16_t Date;
    };
    // Times before 1980 clamp to the earliest DOS date, 0x0021, which is year 0, month 1, day 1.
    const TCase cases[] = {
        {0, 0x0000, 0x0021},          // before 1980: the earliest DOS time
        {315532800, 0x0000, 0x0021},  // 1980-01-01 00:00:00
        {1700000000, 0xB1AA, 0x576E}, // 2023-11-14 22:13:20
        {951782400, 0x0000, 0x285D},  // 2000-02-29 (leap day)
    };
    for (const auto& c : cases) {
        std::uint16_t time = 0;
        std::uint16_t date = 0;
        UnixTimeToDos(c.Unix, time, date);
        EXPECT_EQ(time, c.Time) << c.Unix;
        EXPECT_EQ(date, c.Date) << c.Unix;
    }
}

} // namespace
