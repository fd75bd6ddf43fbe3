/*
 * Tests Range header parsing against a known size and the answers built from a byte source.
 * ParseRangeHeader gives Partial with a first byte and a length, Unsatisfiable when the range
 * starts at or past the end, or Whole for anything it cannot read as a single byte range.
 * AnswerRange combines a source and a header into a status, a Content-Range value and the bytes to
 * send. A source that cannot seek is always answered whole.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "shared/payload/ByteRange.h"
#include "unit/TestSupport.h"

namespace {
using namespace Tarnwick::Shared;
using namespace Tarnwick::Test;

// First and Length are checked only when Kind is Partial.
struct TRangeCase {
    const char* Header;
    ERangeKind Kind;
    std::uint64_t First;
    std::uint64_t Length;
};

TEST(ByteRange, HeadersOfEachFormAgainstAHundredBytes)
{
    constexpr auto Whole = ERangeKind::Whole;
    constexpr auto Part = ERangeKind::Partial;
    constexpr auto None = ERangeKind::Unsatisfiable;
    // The size is 100 bytes. For "bytes=90-200" the last byte is cut to 99, giving a length of 10.
    // "bytes=-1" is a suffix, so it gives first 99 and length 1. A reversed range ("5-4") yields
    // Whole rather than Unsatisfiable.
    const TRangeCase cases[] = {
        {"bytes=0-0", Part, 0, 1},
        {"bytes=10-19", Part, 10, 10},
        {"bytes=90-200", Part, 90, 10}, // the last byte is cut to the end
        {"bytes=99-", Part, 99, 1},
        {"bytes=0-", Part, 0, 100},
        {"bytes=-1", Part, 99, 1},
        {"bytes=-100", Part, 0, 100},
        {"bytes=-5000", Part, 0, 100}, // more than there is: all of it
        {" Bytes = 2 - 3 ", Part, 2, 2},
        {"bytes=100-", None, 0, 0},
        {"bytes=100-200", None, 0, 0},
        {"bytes=-0", None, 0, 0},
        {"", Whole, 0, 0},
        {"bytes=5-4", Whole, 0, 0},
        {"bytes=1-2,4-5", Whole, 0, 0},
        {"bytes=-", Whole, 0, 0},
        {"bytes=a-b", Whole, 0, 0},
        {"bytes 1-2", Whole, 0, 0},
        {"items=1-2", Whole, 0, 0},
        {"bytes=+1-2", Whole, 0, 0},
        {"bytes=99999999999999999999-", Whole, 0, 0}, // overflows 64 bits
    };
    for (const TRangeCase& c : cases) {
        const TRangeRequest range = ParseRangeHeader(c.Header, 100);
        EXPECT_EQ(range.Kind, c.Kind) << c.Header;
        if (c.Kind == Part) {
            EXPECT_EQ(std::make_pair(range.First, range.Length), std::make_pair(c.First, c.Length)) << c.Header;
        }
    }
    // With a size of 0, both a suffix range and an open range are unsatisfiable.
    EXPECT_EQ(ParseRangeHeader("bytes=-3", 0).Kind, ERangeKind::Unsatisfiable); // an empty file has no bytes
    EXPECT_EQ(ParseRangeHeader("bytes=0-", 0).Kind, ERangeKind::Unsatisfiable);
}

// A file source answers with the bytes, status and Content-Range of each form.
TEST(ByteRange, AnswersCarryTheBytesAndTheirPlace)
{
    const TTempDir dir;
    const std::filesystem::path path = dir.Path() / "clip.webm";
    const TBytes data = PatternBytes(1000, 3);
    WriteFileBytes(path, data);
    // Each call builds its own TFileByteSource, so the answers never share one read position.
    const auto answer = [&](const char* header) {
        return AnswerRange(std::make_shared<TFileByteSource>(path), header);
    };
    // 990 to the end of 1000 bytes gives 206, the Content-Range "bytes 990-999/1000" and the last
    // 10 bytes.
    const TRangeAnswer part = answer("bytes=990-");
    EXPECT_EQ(part.StatusCode, 206);
    EXPECT_EQ(part.ContentRange, "bytes 990-999/1000");
    EXPECT_TRUE(part.AcceptsRanges);
    EXPECT_EQ(ReadAllBytes(*part.Content), TBytes(data.begin() + 990, data.end()));
    const TRangeAnswer none = answer("bytes=1000-");
    EXPECT_EQ(std::make_pair(none.StatusCode, none.ContentRange), std::make_pair(416, std::string("bytes */1000")));
    EXPECT_EQ(none.Content->Size(), 0u);
    // No header gives 200, no Content-Range and all 1000 bytes.
    const TRangeAnswer whole = answer("");
    EXPECT_EQ(std::make_pair(whole.StatusCode, whole.ContentRange), std::make_pair(200, std::string()));
    EXPECT_EQ(ReadAllBytes(*whole.Content), data);
}

// Content that cannot seek is sent whole whatever the header asks.
TEST(ByteRange, ContentThatCannotSeekIsSentWhole)
{
    // TOnce overrides only Size and Read, and AnswerRange treats such a source as one it cannot
    // seek in.
    class TOnce final : public TByteSource {
    public:
        std::uint64_t Size() const override { return 3; }
        std::size_t Read(std::uint8_t* target, std::size_t size) override
        {
            // The count is capped at what remains of 3 bytes, so every read after the third byte
            // returns 0.
            const std::size_t count = std::min<std::size_t>(size, 3 - FDone);
            std::fill_n(target, count, std::uint8_t{'x'});
            FDone += count;
            return count;
        }

    private:
        std::size_t FDone = 0;
    };
    // The requested byte 1 is ignored: the answer is 200, ranges are not advertised, and all three
    // bytes are sent.
    const TRangeAnswer answer = AnswerRange(std::make_shared<TOnce>(), "bytes=1-1");
    EXPECT_EQ(answer.StatusCode, 200);
    EXPECT_FALSE(answer.AcceptsRanges);
    EXPECT_EQ(ReadAllBytes(*answer.Content), TBytes(3, 'x'));
}

} // namespace
