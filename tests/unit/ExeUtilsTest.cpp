/*
 * Exercises a payload appended behind an executable's image: appending a file, finding where the
 * payload starts, copying it to a stream or file, mapping it, and the errors for short, missing or
 * foreign data. The fixture copies this test program into a temporary folder and records its size
 * before anything is appended, so that size marks where the payload must begin. TProgressLog
 * records the progress callbacks, and a ZIP round trip checks that an appended archive keeps
 * offsets relative to its own start.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shared/exe/ExeUtils.h"
#include "shared/payload/ZipReader.h"
#include "shared/payload/ZipWriter.h"
#include "unit/TestSupport.h"

namespace {
using namespace Tarnwick::Shared;
using namespace Tarnwick::Test;
using Tarnwick::Test::ReadFileBytes; // the tests read whole files as bytes
namespace fs = std::filesystem;

// A copy of this test program stands in for a runtime: a real executable of
// the platform, without payload.
class ExeUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FExe = FDir / "runtime-copy.exe";
        fs::copy_file(TExeUtils::GetOwnExePath(), FExe);
        FImageSize = fs::file_size(FExe);
    }

    void AppendBytes(const TBytes& payload)
    {
        const fs::path zip = FDir / "payload.zip";
        WriteFileBytes(zip, payload);
        // Appends to the same file that the TExeUtils was opened on.
        TExeUtils(FExe).AppendZipToExe(zip, FExe);
    }

    TTempDir FDir;
    fs::path FExe;
    std::uintmax_t FImageSize = 0;
};

// Keeps every value the two callbacks report, in order. The lambdas capture this, so the log must
// outlive the exe's use of them.
struct TProgressLog {
    std::vector<std::int64_t> Max;
    std::vector<std::int64_t> Pos;

    void Attach(TExeUtils& exe)
    {
        exe.OnProgressMax = [this](TExeUtils&, std::int64_t value) { Max.push_back(value); };
        exe.OnProgressPos = [this](TExeUtils&, std::int64_t value) { Pos.push_back(value); };
    }
};

TEST_F(ExeUtilsTest, PayloadBeginsWhereTheImageEnds)
{
    EXPECT_FALSE(TExeUtils(FExe).ExeHasAttachedStub());
    // A single byte is enough to count as a payload.
    AppendBytes({0x42});
    TExeUtils exe(FExe);
    EXPECT_TRUE(exe.ExeHasAttachedStub());
    EXPECT_EQ(exe.GetPayloadLength(), 1);
}

TEST_F(ExeUtilsTest, GetZipFromExeCopiesThePayloadInChunksWithProgress)
{
    // Three full chunks and 17 bytes, so the last progress step is a partial one.
    const TBytes payload = PatternBytes(3 * TExeUtils::ChunkSize + 17, 1);
    AppendBytes(payload);
    TExeUtils exe(FExe);
    TProgressLog log;
    log.Attach(exe);
    TMemoryStream stream;
    // Leftover content: afterwards the stream holds only the payload, so the copy replaces rather
    // than appends.
    stream.Write("old content that must go", 24);
    exe.GetZipFromExe(stream);

    EXPECT_EQ(stream.Bytes(), payload);
    EXPECT_EQ(stream.Position(), payload.size());
    EXPECT_EQ(log.Max, std::vector<std::int64_t>{static_cast<std::int64_t>(payload.size())});
    const std::int64_t chunk = TExeUtils::ChunkSize;
    // Max is reported once with the total, and Pos after each chunk with the running count.
    EXPECT_EQ(log.Pos, (std::vector<std::int64_t>{chunk, 2 * chunk, 3 * chunk, 3 * chunk + 17}));
}

TEST_F(ExeUtilsTest, MapPayloadShowsTheBytesGetZipFromExeCopies)
{
    // A size that is not a whole number of 4096-byte blocks.
    const TBytes payload = PatternBytes(5 * 4096 + 123, 6);
    AppendBytes(payload);
    TExeUtils exe(FExe);
    TMemoryStream copied;
    exe.GetZipFromExe(copied);
    const auto view = exe.MapPayload();
    ASSERT_EQ(view->Size(), copied.Size());
    EXPECT_TRUE(std::equal(view->Data(), view->Data() + view->Size(), copied.Data()));
}

TEST_F(ExeUtilsTest, AFileViewRefusesARangeBeyondTheFileAndNamesIt)
{
    const TBytes bytes = PatternBytes(10000, 7);
    const fs::path file = FDir / "ten-thousand.bin";
    WriteFileBytes(file, bytes);
    // Offset 4097 is not a multiple of 4096, and a zero-length view at exactly the end is allowed.
    const auto view = TFileView::Open(file, 4097, 5000);
    ASSERT_EQ(view->Size(), 5000u);
    EXPECT_TRUE(std::equal(view->Data(), view->Data() + 5000, bytes.begin() + 4097));
    EXPECT_EQ(TFileView::Open(file, 10000, 0)->Size(), 0u);
    // 9000 + 1001 and 10001 + 1 both end at 10001, one past the 10000-byte file; the error must
    // name the file.
    for (const auto& [offset, length] : {std::pair<std::uint64_t, std::uint64_t>{9000, 1001}, {10001, 1}}) {
        try {
            TFileView::Open(file, offset, length);
            ADD_FAILURE() << offset << "+" << length << " was viewed";
        } catch (const EFileViewError& error) {
            EXPECT_NE(std::string(error.what()).find("ten-thousand.bin"), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(TFileView::Open(FDir / "missing", 0, 1), EFileViewError);
}

TEST_F(ExeUtilsTest, AppendZipToExeAddsTheFileUnchangedWithProgress)
{
    const TBytes payload = PatternBytes(TExeUtils::ChunkSize + 5, 2);
    const fs::path zip = FDir / "payload.zip";
    WriteFileBytes(zip, payload);
    TExeUtils exe(FExe);
    TProgressLog log;
    log.Attach(exe);
    exe.AppendZipToExe(zip, FExe);

    const TBytes all = Tarnwick::Test::ReadFileBytes(FExe);
    // The image is left as it was, and the payload starts exactly at the old file size.
    ASSERT_EQ(all.size(), FImageSize + payload.size());
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), all.begin() + static_cast<std::ptrdiff_t>(FImageSize)));
    EXPECT_EQ(log.Max, std::vector<std::int64_t>{static_cast<std::int64_t>(payload.size())});
    EXPECT_EQ(log.Pos.back(), static_cast<std::int64_t>(payload.size()));
}

TEST_F(ExeUtilsTest, ExtractZipFromExeWritesThePayloadToAFile)
{
    const TBytes payload = PatternBytes(5000, 3);
    AppendBytes(payload);
    const fs::path out = FDir / "extracted.zip";
    // A longer file is already there, so reading back exactly 5000 bytes shows it was replaced.
    WriteFileBytes(out, PatternBytes(9000, 4)); // replaced, not appended to
    TExeUtils(FExe).ExtractZipFromExe(out);
    EXPECT_EQ(Tarnwick::Test::ReadFileBytes(out), payload);
}

TEST_F(ExeUtilsTest, ACopyThatGetsFewerBytesThanPromisedEndsWithAnError)
{
    AppendBytes(PatternBytes(4 * TExeUtils::ChunkSize, 5));
    TExeUtils exe(FExe);
    // The file shrinks after its size was taken, as when it is cut while read.
    exe.OnProgressMax = [this](TExeUtils&, std::int64_t) { fs::resize_file(FExe, FImageSize + 100); };
    TMemoryStream stream;
    try {
        exe.GetZipFromExe(stream);
        FAIL() << "copy did not fail";
    } catch (const EExeError& error) {
        EXPECT_NE(std::string(error.what()).find("ended after 100 of 40960 bytes"), std::string::npos) << error.what();
    }
}

// A payload appended unchanged behind the image keeps offsets that count from
// its own first byte; read back from the executable, every entry is found
// where its header says. An archive whose offsets count from the start of
// the file instead (as when a self-extractor's offsets are adjusted) is no
// payload of this form and is refused.
TEST_F(ExeUtilsTest, PayloadOffsetsCountFromItsFirstByte)
{
    TMemoryStream written;
    {
        TMemoryZipSink sink(written);
        TZipWriter writer(sink, "pw", 0, 0x21);
        for (const char* name : {"www/index.html", "www/app.js", "twk.ini"}) {
            const TBytes bytes = ToBytes(std::string("content of ") + name);
            writer.AddFile(name, bytes.data(), bytes.size());
        }
        writer.Finish();
    }
    TBytes payload = written.Bytes();
    AppendBytes(payload);

    TMemoryStream fromExe;
    TExeUtils(FExe).GetZipFromExe(fromExe);
    // Rewinds, since the copy leaves the position at the end.
    fromExe.SetPosition(0);
    TZipReader archive;
    archive.SetPassword("pw");
    archive.Open(fromExe);
    for (const char* name : {"www/index.html", "www/app.js", "twk.ini"}) {
        const int index = archive.FindFile(name);
        ASSERT_GE(index, 0) << name;
        EXPECT_EQ(archive.ReadEntry(static_cast<std::size_t>(index)), ToBytes(std::string("content of ") + name));
    }

    // The same archive with every offset moved by the image's size.
    const auto shift = static_cast<std::uint32_t>(FImageSize);
    // The ZIP end-of-central-directory record is the last 22 bytes when there is no archive
    // comment; its offset 16 holds where the central directory starts.
    const std::size_t end = payload.size() - 22;
    const std::uint32_t central = Get32(payload, end + 16);
    // Each central-directory entry is 46 fixed bytes plus the name, extra and comment lengths
    // stored at offsets 28, 30 and 32. Offset 42 holds its local header's offset, which is moved
    // here by the image size.
    for (std::size_t at = central; at < end; at += 46 + Get16(payload, at + 28) + Get16(payload, at + 30) +
                                                 Get16(payload, at + 32))
        Put32(payload, at + 42, Get32(payload, at + 42) + shift);
    Put32(payload, end + 16, central + shift);
    TZipReader shifted;
    // Read as a standalone buffer, the shifted offsets point past the payload, so opening must
    // fail.
    EXPECT_THROW(shifted.Open(payload.data(), payload.size()), EZipError);
}

TEST_F(ExeUtilsTest, FileSizeByPathIsMinusOneForAMissingFile)
{
    EXPECT_EQ(TExeUtils::GetFileSizeByPath(FDir / "missing"), -1);
    EXPECT_EQ(TExeUtils::GetFileSizeByPath(FExe), static_cast<std::int64_t>(FImageSize));
    // A missing file reports no payload rather than throwing.
    EXPECT_FALSE(TExeUtils(FDir / "missing").ExeHasAttachedStub());
}

TEST_F(ExeUtilsTest, AFileShorterThanItsImageHasNoPayload)
{
    // One section ending at 0x600; cutting the last byte makes the file end before its image does.
    TBytes pe = MakePe({{0x400, 0x200}});
    pe.pop_back();
    const fs::path cut = FDir / "cut.exe";
    WriteFileBytes(cut, pe);
    TExeUtils exe(cut);
    EXPECT_FALSE(exe.ExeHasAttachedStub());
    // The length is negative, and mapping yields an empty view instead of throwing.
    EXPECT_LT(exe.GetPayloadLength(), 0);
    EXPECT_EQ(exe.MapPayload()->Size(), 0u);
}

// The library reports a missing payload to its caller, which decides what
// the user sees and whether the process ends. (Where death tests run, the
// reads run in a child process, so that a library that ends the process
// itself fails the test instead of ending the test run.)
TEST_F(ExeUtilsTest, NoPayloadThrowsForTheCallerToReport)
{
    const std::vector<std::pair<const char*, std::function<void(TExeUtils&)>>> reads = {
        {"GetZipFromExe",
         [](TExeUtils& exe) {
             TMemoryStream stream;
             exe.GetZipFromExe(stream);
         }},
        {"MapPayload", [](TExeUtils& exe) { exe.MapPayload(); }},
        {"ExtractZipFromExe", [this](TExeUtils& exe) { exe.ExtractZipFromExe(FDir / "out.zip"); }},
    };
    for (const auto& [name, read] : reads) {
        // Copies the reader into the lambda and builds a fresh TExeUtils per run. It returns the
        // ENoPayload message, or "returned" when nothing was thrown.
        const auto readAndReport = [&, read = read] {
            TExeUtils exe(FExe);
            try {
                read(exe);
                return std::string("returned");
            } catch (const Tarnwick::Shared::ENoPayload& error) {
                return std::string(error.what());
            }
        };
#ifdef _WIN32
        EXPECT_EQ(readAndReport(), "This is not a valid Windows application") << name;
#else
        // The child exits with Thrown only when the expected message arrived. A different message
        // gives 1, and a process ended by the library gives neither.
        constexpr int Thrown = 42;
        EXPECT_EXIT(
            {
                const bool thrown = readAndReport() == "This is not a valid Windows application";
                std::_Exit(thrown ? Thrown : 1);
            },
            ::testing::ExitedWithCode(Thrown), "")
            << name;
#endif
    }
}

} // namespace
