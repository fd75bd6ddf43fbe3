// Byte ranges of app files: the Range header a page's request carries and
// the partial answer the web view gives to it.
#include "shared/payload/ByteRange.h"
#include "shared/text/TextHelpers.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace Tarnwick::Shared {
namespace {

// The blanks HTTP allows around the parts of a header.
std::string_view Trimmed(std::string_view text)
{
    // Leading and trailing spaces and tabs are dropped, so "bytes = 0 - 99" parses the same as
    // "bytes=0-99".
    return Text::Trimmed(text, " \t");
}

// Decimal digits only; none on overflow.
std::optional<std::uint64_t> NumberOf(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        // The check runs before the multiply: value > (max - digit) / 10 is exactly when value *
        // 10 + digit would pass the uint64 maximum, so a 21-digit number yields nothing rather
        // than wrapping. Signs and inner blanks fail as non-digits.
        if (c < '0' || c > '9' || value > (std::numeric_limits<std::uint64_t>::max() - (c - '0')) / 10)
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

bool StartsWithUnit(std::string_view header)
{
    constexpr std::string_view Unit = "bytes";
    if (header.size() < Unit.size())
        return false;
    for (std::size_t i = 0; i < Unit.size(); ++i)
        if ((header[i] | 0x20) != Unit[i])
            return false;
    return true;
}

TRangeRequest Partial(std::uint64_t first, std::uint64_t last)
{
    // Takes an inclusive last byte and needs first <= last; for example, 500 to 999 gives Length
    // 500.
    return {ERangeKind::Partial, first, last - first + 1};
}

// The last n bytes; all of them when the content is shorter.
TRangeRequest Suffix(std::uint64_t count, std::uint64_t size)
{
    // "-0" and any suffix of empty content have no bytes to send, so both answer 416.
    if (count == 0 || size == 0)
        return {ERangeKind::Unsatisfiable};
    // For size 1000, "-200" gives bytes 800 to 999, and "-5000" is capped to bytes 0 to 999.
    return Partial(size - std::min(count, size), size - 1);
}

// A sequence source over part of a seekable one.
class TSliceSource final : public TByteSource {
public:
    TSliceSource(std::shared_ptr<TByteSource> whole, std::uint64_t first, std::uint64_t length)
        : FWhole(std::move(whole)), FFirst(first), FLeft(length), FLength(length)
    {
    }
    std::uint64_t Size() const override { return FLength; }
    std::size_t Read(std::uint8_t* target, std::size_t size) override
    {
        // The seek is put off until the first read, so it happens on the thread that reads the
        // answer and not on the one that built it.
        if (!FPlaced) {
            FWhole->Seek(FFirst);
            FPlaced = true;
        }
        // FLeft caps each read at the end of the slice; once it reaches zero, the slice reports
        // its end even when the whole source has more bytes.
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, FLeft));
        if (wanted == 0)
            return 0;
        const std::size_t got = FWhole->Read(target, wanted);
        FLeft -= got;
        return got;
    }

private:
    std::shared_ptr<TByteSource> FWhole;
    std::uint64_t FFirst;
    std::uint64_t FLeft;
    std::uint64_t FLength;
    bool FPlaced = false;
};

// The 416 answer carries no body.
class TEmptySource final : public TByteSource {
public:
    std::uint64_t Size() const override { return 0; }
    std::size_t Read(std::uint8_t*, std::size_t) override { return 0; }
};

} // namespace

TRangeRequest ParseRangeHeader(std::string_view header, std::uint64_t size)
{
    header = Trimmed(header);
    if (!StartsWithUnit(header))
        return {};
    // Skips the five letters that StartsWithUnit matched. Any other unit that happens to start
    // with them then fails the '=' check below.
    std::string_view spec = Trimmed(header.substr(5));
    if (spec.empty() || spec.front() != '=')
        return {};
    spec = Trimmed(spec.substr(1));
    const std::size_t dash = spec.find('-');
    // Several ranges, or no dash at all, fall back to the whole content, which is a valid answer
    // to any Range request.
    if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos)
        return {};
    const std::string_view firstText = Trimmed(spec.substr(0, dash));
    const std::string_view lastText = Trimmed(spec.substr(dash + 1));
    if (firstText.empty()) {
        const std::optional<std::uint64_t> count = NumberOf(lastText);
        return count ? Suffix(*count, size) : TRangeRequest{};
    }
    const std::optional<std::uint64_t> first = NumberOf(firstText);
    // For "a-" the range runs to the last byte. If size is 0, then size - 1 wraps, but the first
    // >= size check below answers 416 before it is used.
    const std::optional<std::uint64_t> last = lastText.empty() ? std::optional<std::uint64_t>(size - 1)
                                                                : NumberOf(lastText);
    // Only an explicit last byte is compared with the first: "bytes=9-3" is malformed and yields
    // the whole content.
    if (!first || !last || (!lastText.empty() && *last < *first))
        return {};
    if (*first >= size)
        return {ERangeKind::Unsatisfiable};
    // A last byte past the end is cut: with size 1000, "bytes=500-2000" becomes bytes 500 to 999.
    return Partial(*first, std::min(*last, size - 1));
}

TRangeAnswer AnswerRange(std::shared_ptr<TByteSource> content, std::string_view rangeHeader)
{
    TRangeAnswer answer;
    answer.AcceptsRanges = content->CanSeek();
    const std::uint64_t size = content->Size();
    // Content that cannot seek never parses the header, so it stays Whole and keeps the 200 and
    // "OK" defaults.
    const TRangeRequest range = answer.AcceptsRanges && !rangeHeader.empty() ? ParseRangeHeader(rangeHeader, size)
                                                                              : TRangeRequest{};
    switch (range.Kind) {
    case ERangeKind::Whole:
        answer.Content = std::move(content);
        break;
    case ERangeKind::Partial:
        answer.StatusCode = 206;
        answer.ReasonPhrase = "Partial Content";
        // With First 500, Length 500 and size 1000, this gives "bytes 500-999/1000".
        answer.ContentRange = "bytes " + std::to_string(range.First) + "-" +
                              std::to_string(range.First + range.Length - 1) + "/" + std::to_string(size);
        answer.Content = std::make_shared<TSliceSource>(std::move(content), range.First, range.Length);
        break;
    case ERangeKind::Unsatisfiable:
        answer.StatusCode = 416;
        answer.ReasonPhrase = "Range Not Satisfiable";
        answer.ContentRange = "bytes */" + std::to_string(size);
        answer.Content = std::make_shared<TEmptySource>();
        break;
    }
    return answer;
}

std::string RangeResponseHeaders(const TRangeAnswer& answer, const std::string& contentType)
{
    std::string headers = "Content-Type: " + contentType;
    // No CRLF follows the last line; the caller ends the block.
    if (answer.AcceptsRanges)
        headers += "\r\nAccept-Ranges: bytes";
    if (!answer.ContentRange.empty())
        headers += "\r\nContent-Range: " + answer.ContentRange;
    return headers;
}

} // namespace Tarnwick::Shared
