// Small text helpers (case-insensitive prefixes, blanks).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

// Byte-level text helpers shared by the units: ASCII letter case (other bytes,
// UTF-8 sequences included, stay as they are), exact replacement and blanks.
namespace Tarnwick::Shared::Text {

constexpr char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string LowerAscii(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](char c) { return LowerAscii(c); });
    return result;
}

inline bool SameTextAscii(std::string_view left, std::string_view right)
{
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
}

inline bool LessTextAscii(std::string_view left, std::string_view right)
{
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                        [](char a, char b) { return LowerAscii(a) < LowerAscii(b); });
}

inline bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

// Every occurrence of `from`, left to right, replaced by `to`; exact match.
inline std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t found = text.find(from); !from.empty() && found != std::string_view::npos;
         found = text.find(from, start)) {
        result.append(text.substr(start, found - start));
        result.append(to);
        start = found + from.size();
    }
    result.append(text.substr(start));
    return result;
}

// `text` without the characters of `blanks` it starts and ends with.
constexpr std::string_view Trimmed(std::string_view text, std::string_view blanks = " \t\r\n")
{
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Nothing but blanks and control characters (bytes up to U+0020).
inline bool IsBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
}

enum class THexCase { Upper, Lower };

// The hexadecimal digit of the low four bits of `value`.
constexpr char HexDigit(std::uint32_t value, THexCase letters = THexCase::Upper)
{
    constexpr std::string_view Upper = "0123456789ABCDEF";
    constexpr std::string_view Lower = "0123456789abcdef";
    return (letters == THexCase::Upper ? Upper : Lower)[value & 0xFu];
}

// Appends the low `digits` hexadecimal digits of `value`, the most
// significant first ("00A9" for 0xA9 and four digits).
inline void AppendHex(std::string& out, std::uint32_t value, int digits, THexCase letters = THexCase::Upper)
{
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += HexDigit(value >> shift, letters);
}

} // namespace Tarnwick::Shared::Text
