// Byte ranges of app files: the Range header a page's request carries and
// the partial answer the web view gives to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "shared/payload/ByteSource.h"

namespace Tarnwick::Shared {

enum class ERangeKind {
    Whole,         // no usable single range: the whole content, 200
    Partial,       // First and Length of the content, 206
    Unsatisfiable, // a range none of whose bytes exist, 416
};

struct TRangeRequest {
    ERangeKind Kind = ERangeKind::Whole;
    std::uint64_t First = 0;
    std::uint64_t Length = 0;
};

// Reads a Range header against content of `size` bytes: "bytes=a-b",
// "bytes=a-" and "bytes=-n" (the unit without regard to case, blanks around
// the parts allowed). A header that is absent, malformed, of another unit or
// lists several ranges asks for the whole content, as a server may answer
// it; a last byte past the end is cut to the end.
TRangeRequest ParseRangeHeader(std::string_view header, std::uint64_t size);

// What the web view sends for a request of `content` with that Range header:
// the status, the bytes and the Content-Range header ("" for the whole
// content). Content that cannot seek is always sent whole. The partial
// content moves to its first byte when it is first read, on the thread that
// reads it.
struct TRangeAnswer {
    int StatusCode = 200;
    std::string ReasonPhrase = "OK";
    std::shared_ptr<TByteSource> Content;
    std::string ContentRange;
    bool AcceptsRanges = false; // the content can seek: "Accept-Ranges: bytes"
};

TRangeAnswer AnswerRange(std::shared_ptr<TByteSource> content, std::string_view rangeHeader);

// The header lines of an answer of that media type ("Content-Type: ...",
// then Accept-Ranges and Content-Range where they apply), CRLF between them.
std::string RangeResponseHeaders(const TRangeAnswer& answer, const std::string& contentType);

} // namespace Tarnwick::Shared
