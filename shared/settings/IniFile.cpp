// The configuration object (TMemIniFile): twk.ini's text form and typed reads.
#include "shared/settings/IniFile.h"
#include "shared/text/TextHelpers.h"

#include "shared/text/Utf8.h"

#include <array>
#include <climits>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace Tarnwick::Shared {
namespace {

using Utf8::ReplacementCharacter;

// ---- Text decoding ---------------------------------------------------------

bool IsHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// UTF-16 text without its mark. Surrogate pairs are joined; an unpaired
// surrogate and a dangling odd last byte each become U+FFFD.
std::string DecodeUtf16(std::string_view bytes, bool bigEndian)
{
    auto unitAt = [&](std::size_t index) -> char32_t {
        const auto first = static_cast<unsigned char>(bytes[2 * index]);
        const auto second = static_cast<unsigned char>(bytes[2 * index + 1]);
        return bigEndian ? (char32_t(first) << 8) | second : (char32_t(second) << 8) | first;
    };
    const std::size_t units = bytes.size() / 2;
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t unit = unitAt(i);
        if (IsHighSurrogate(unit) && i + 1 < units && IsLowSurrogate(unitAt(i + 1))) {
            Utf8::Append(out, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00));
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            Utf8::Append(out, ReplacementCharacter);
        } else {
            Utf8::Append(out, unit);
        }
    }
    if (bytes.size() % 2 != 0)
        Utf8::Append(out, ReplacementCharacter);
    return out;
}

#ifdef _WIN32

// Text in the system's ANSI code page, converted through UTF-16 as the
// system itself does it. Input beyond the API's int range is treated as
// undecodable and yields no text.
std::string DecodeAnsi(std::string_view bytes)
{
    return Utf8::FromWide(Utf8::ToWide(bytes, CP_ACP));
}

#else

// Windows-1252 as the system converts it: 0x80..0x9F carry typographic
// characters; the five bytes the code page leaves undefined map to the C1
// control with the same number, like every byte from 0xA0 on maps to the
// Latin-1 character with that number.
std::string DecodeWindows1252(std::string_view bytes)
{
    static constexpr std::array<char16_t, 32> HighControls = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const bool inTable = byte >= 0x80 && byte < 0xA0;
        Utf8::Append(out, inTable ? char32_t(HighControls[byte - 0x80]) : char32_t(byte));
    }
    return out;
}

// On Linux the locale's charset is UTF-8, so unmarked text is taken as UTF-8
// when it is valid UTF-8. Files written by Windows editors in the ANSI code
// page are not; for those we fall back to Windows-1252, the ANSI code page of
// Western European systems, which maps every byte to a character.
std::string DecodeAnsi(std::string_view bytes)
{
    if (Utf8::IsValid(bytes))
        return std::string(bytes);
    return DecodeWindows1252(bytes);
}

#endif

bool StartsWith(std::string_view bytes, std::string_view mark)
{
    return bytes.substr(0, mark.size()) == mark;
}

std::string DecodeText(std::string_view bytes)
{
    constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
    constexpr std::string_view Utf16LeMark = "\xFF\xFE";
    constexpr std::string_view Utf16BeMark = "\xFE\xFF";
    if (StartsWith(bytes, Utf8Mark))
        return Utf8::Sanitize(bytes.substr(Utf8Mark.size()));
    if (StartsWith(bytes, Utf16LeMark))
        return DecodeUtf16(bytes.substr(Utf16LeMark.size()), false);
    if (StartsWith(bytes, Utf16BeMark))
        return DecodeUtf16(bytes.substr(Utf16BeMark.size()), true);
    return DecodeAnsi(bytes);
}

struct TUnsupportedMark {
    std::string_view Mark;
    std::string_view Encoding;
};

// Checked before the UTF-16 marks: the UTF-32 little-endian mark begins with
// the UTF-16 little-endian one.
constexpr TUnsupportedMark UnsupportedMarks[] = {
    {std::string_view("\xFF\xFE\0\0", 4), "UTF-32 little-endian"},
    {std::string_view("\0\0\xFE\xFF", 4), "UTF-32 big-endian"},
};

// ---- Line parsing ----------------------------------------------------------

// Removes leading and trailing characters <= U+0020. Working on bytes is
// exact for UTF-8: every byte of a multi-byte sequence is >= 0x80.
std::string_view Trim(std::string_view text)
{
    auto isSpace = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Takes the next line off `text`; the line ends at CR LF, LF or CR.
std::string_view TakeLine(std::string_view& text)
{
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) {
        const std::string_view line = text;
        text = {};
        return line;
    }
    const std::string_view line = text.substr(0, end);
    const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    text.remove_prefix(end + (crLf ? 2 : 1));
    return line;
}

bool IsSectionHeader(std::string_view line)
{
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

} // namespace

std::string_view UnsupportedTextEncoding(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const TUnsupportedMark& unsupported : UnsupportedMarks) {
        if (StartsWith(bytes, unsupported.Mark))
            return unsupported.Encoding;
    }
    return {};
}

// ---- Integer conversion ----------------------------------------------------

namespace {

bool TryParseDecimal(std::string_view digits, bool negative, std::int32_t& value)
{
    if (digits.empty())
        return false;
    const std::int64_t limit = negative ? -std::int64_t(INT32_MIN) : std::int64_t(INT32_MAX);
    std::int64_t magnitude = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit)
            return false;
    }
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return true;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool TryParseHex(std::string_view digits, bool negative, std::int32_t& value)
{
    if (digits.empty())
        return false;
    std::uint64_t bits = 0;
    for (char c : digits) {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            return false;
        bits = (bits << 4) | static_cast<std::uint64_t>(digit);
        if (bits > UINT32_MAX)
            return false;
    }
    // The digits are a 32-bit pattern; a sign negates it in two's complement.
    const auto pattern = static_cast<std::uint32_t>(bits);
    const std::uint32_t result = negative ? 0u - pattern : pattern;
    value = static_cast<std::int32_t>(result);
    return true;
}

} // namespace

bool TryStrToInt32(std::string_view text, std::int32_t& value)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (!text.empty() && text.front() == '$')
        return TryParseHex(text.substr(1), negative, value);
    return TryParseDecimal(text, negative, value);
}

// ---- TMemIniFile -----------------------------------------------------------

std::size_t TMemIniFile::TNameHash::operator()(std::string_view name) const noexcept
{
    // FNV-1a over the lower-cased bytes.
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : name) {
        hash ^= static_cast<unsigned char>(Text::LowerAscii(c));
        hash *= 1099511628211ull;
    }
    return static_cast<std::size_t>(hash);
}

bool TMemIniFile::TNameEqual::operator()(std::string_view a, std::string_view b) const noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Text::LowerAscii(a[i]) != Text::LowerAscii(b[i]))
            return false;
    }
    return true;
}

void TMemIniFile::LoadFromBytes(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr || size == 0) {
        Clear();
        return;
    }
    SetText(DecodeText(std::string_view(reinterpret_cast<const char*>(data), size)));
}

void TMemIniFile::SetText(std::string_view utf8)
{
    Clear();
    TSection* current = nullptr; // lines before the first section are ignored
    while (!utf8.empty()) {
        const std::string_view line = Trim(TakeLine(utf8));
        if (line.empty() || line.front() == ';')
            continue;
        if (IsSectionHeader(line)) {
            // Looking the name up first makes a repeated section continue the
            // earlier one. Map nodes are stable, so `current` survives rehashing.
            const std::string_view name = Trim(line.substr(1, line.size() - 2));
            auto found = FSections.find(name);
            if (found == FSections.end())
                found = FSections.emplace(std::string(name), TSection{}).first;
            current = &found->second;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (current == nullptr || equals == std::string_view::npos)
            continue;
        // emplace keeps an existing entry: the first occurrence of a key wins.
        current->emplace(std::string(Trim(line.substr(0, equals))), std::string(Trim(line.substr(equals + 1))));
    }
}

const std::string* TMemIniFile::FindValue(std::string_view section, std::string_view key) const
{
    const auto foundSection = FSections.find(section);
    if (foundSection == FSections.end())
        return nullptr;
    const auto foundKey = foundSection->second.find(key);
    if (foundKey == foundSection->second.end())
        return nullptr;
    return &foundKey->second;
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const
{
    const std::string* value = FindValue(section, key);
    return value != nullptr ? *value : std::string(def);
}

std::int32_t TMemIniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const
{
    std::string text = ReadString(section, key, "");
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.replace(0, 2, "$");
    std::int32_t value = def;
    return TryStrToInt32(text, value) ? value : def;
}

bool TMemIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TMemIniFile::IsEmpty() const
{
    return FSections.empty();
}

void TMemIniFile::Clear()
{
    FSections.clear();
}

} // namespace Tarnwick::Shared
