// UTF-8 and UTF-16 conversions.
#include "shared/text/Utf8.h"

#include <climits>

#ifdef _WIN32
#include <windows.h>
#endif

namespace Tarnwick::Shared::Utf8 {

// Precondition: pos < text.size(), since text[pos] is read unchecked. Every invalid result has
// length 1, so callers resume at the next byte.
TDecodedChar DecodeAt(std::string_view text, std::size_t pos)
{
    constexpr TDecodedChar Invalid{ReplacementCharacter, 1, false};
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80)
        return {lead, 1, true};
    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t minimum = 0;
    // The lead byte's high bits give the length (110xxxxx: 2, 1110xxxx: 3, 11110xxx: 4); its low
    // bits start the code point. E.g. C3 A9: 3, then (3 << 6) | 0x29 = 0xE9.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1Fu;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0Fu;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07u;
        minimum = 0x10000;
    } else {
        return Invalid;
    }
    // A sequence cut off by the end of text is invalid.
    if (text.size() - pos < length)
        return Invalid;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80)
            return Invalid;
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80.
    if (codePoint < minimum || codePoint > 0x10FFFF || surrogate)
        return Invalid;
    return {codePoint, length, true};
}

// The byte count is chosen by range. E.g. U+20AC: E2, then 0x80 | 0x02 = 82, then 0x80 | 0x2C =
// AC. No range check is made on cp.
void Append(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Empty text is valid; any bad byte ends the walk.
bool IsValid(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        const TDecodedChar c = DecodeAt(text, pos);
        if (!c.Valid)
            return false;
        pos += c.Length;
    }
    return true;
}

std::string Sanitize(std::string_view text)
{
    // Valid input is returned as it is, skipping the rebuild.
    if (IsValid(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t pos = 0; pos < text.size();) {
        const TDecodedChar c = DecodeAt(text, pos);
        if (c.Valid)
            out.append(text.substr(pos, c.Length));
        else
            Append(out, ReplacementCharacter);
        // Each bad byte becomes U+FFFD, three bytes, hence the spare room reserved. E.g. "a\xFFb"
        // becomes "a", EF BF BD, "b".
        pos += c.Length;
    }
    return out;
}

#ifdef _WIN32

// The Windows calls take int lengths, so longer text gives empty. The first call sizes the buffer
// and the second fills it. Passing an explicit length keeps a terminator out of the result.
std::string FromWide(std::wstring_view text, unsigned codePage)
{
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), length, result.data(), size, nullptr, nullptr);
    return result;
}

std::wstring ToWide(std::string_view text, unsigned codePage)
{
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    const int length = static_cast<int>(text.size());
    // A conversion failure returns empty, the same as empty input.
    const int size = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    if (size <= 0)
        return {};
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), length, result.data(), size);
    return result;
}

#endif

} // namespace Tarnwick::Shared::Utf8
