// UTF-8 and UTF-16 conversions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 helpers shared by the text units: text inside the runtime is UTF-8.
namespace Tarnwick::Shared::Utf8 {

inline constexpr char32_t ReplacementCharacter = 0xFFFD;

struct TDecodedChar {
    char32_t CodePoint;
    std::size_t Length; // bytes taken from the input
    bool Valid;
};

// Decodes the sequence that starts at `pos`. A byte that starts no
// well-formed sequence (stray continuation byte, truncated or overlong form,
// encoded surrogate, value above U+10FFFF) is one invalid character of length
// 1 with the replacement character as its code point.
TDecodedChar DecodeAt(std::string_view text, std::size_t pos);

void Append(std::string& out, char32_t codePoint);
bool IsValid(std::string_view text);
// `text` with every byte that starts no well-formed sequence turned into U+FFFD.
std::string Sanitize(std::string_view text);

#ifdef _WIN32
// Conversions at the boundary of the Windows API, which speaks UTF-16; a
// code page other than UTF-8 can be named for the narrow side.
std::string FromWide(std::wstring_view text, unsigned codePage = 65001);
std::wstring ToWide(std::string_view text, unsigned codePage = 65001);
#endif

} // namespace Tarnwick::Shared::Utf8
