// The configuration object (TMemIniFile): twk.ini's text form and typed reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Tarnwick::Shared {

// Converts a configuration number: an optional "-" or "+", then either
// decimal digits whose value fits a signed 32-bit integer, or "$" and
// hexadecimal digits whose value fits 32 bits (taken as unsigned and
// reinterpreted as signed, so "$FF00001A" is -16777190; a sign in front
// negates in 32-bit two's complement). Leading zeros are allowed in both
// forms. Nothing else is accepted: no white space, no trailing characters,
// no "0x" prefix (TMemIniFile::ReadInteger maps that one to "$" itself).
// Returns false and leaves `value` untouched when `text` is no such number.
bool TryStrToInt32(std::string_view text, std::int32_t& value);

// The name of the encoding whose byte-order mark begins `data` when it is
// one that TMemIniFile::LoadFromBytes cannot decode ("UTF-32 little-endian",
// "UTF-32 big-endian"); empty for every other text. Such text would otherwise
// be taken as UTF-16 or ANSI text and read as an empty configuration.
std::string_view UnsupportedTextEncoding(const std::uint8_t* data, std::size_t size);

// The app configuration held in memory: sections of key/value pairs parsed
// from INI text. It is filled once at start-up and only read afterwards;
// nothing is ever written back.
//
// Text form:
//   - lines end in CR LF, LF or CR and are trimmed of characters <= U+0020;
//   - empty lines and lines starting with ";" are ignored;
//   - "[name]" opens section `name` (trimmed); a name seen again continues
//     the earlier section;
//   - in a section, "key = value" defines a key; the value is taken
//     literally (no quote removal, no escapes);
//   - lines before the first section are ignored.
// Section and key names compare ASCII-case-insensitively.
//
// When a key occurs more than once in a section, the FIRST occurrence wins,
// even when the section was reopened in between: later lines cannot shadow
// a value the reader has already seen above them. A line inside a section
// that holds no "=" defines nothing, so reads of it yield their default.
class TMemIniFile {
public:
    TMemIniFile() = default;

    // Decodes `data` by its byte-order mark (UTF-8, UTF-16 LE, UTF-16 BE;
    // without a mark, the system's ANSI code page) and replaces the content
    // with the parsed lines.
    void LoadFromBytes(const std::uint8_t* data, std::size_t size);

    // Replaces the content with the parsed lines of UTF-8 `utf8`.
    void SetText(std::string_view utf8);

    // The key's value; `def` when the section or key is absent. A key
    // present with an empty value yields the empty string.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;

    // The key's value as a number (see TryStrToInt32); a value longer than
    // two characters starting with "0x" or "0X" is read as "$" hexadecimal.
    // `def` when the key is absent or its value is no such number.
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const;

    // The integer read with default 1 for true and 0 for false; any non-zero
    // number is true. Words like "true" are not numbers and yield `def`.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // True when no section has been parsed.
    bool IsEmpty() const;

    void Clear();

private:
    // ASCII-case-insensitive hashing and comparison; transparent so that a
    // read looks names up by string_view without building a std::string.
    struct TNameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept;
    };
    struct TNameEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept;
    };

    using TSection = std::unordered_map<std::string, std::string, TNameHash, TNameEqual>;

    const std::string* FindValue(std::string_view section, std::string_view key) const;

    std::unordered_map<std::string, TSection, TNameHash, TNameEqual> FSections;
};

} // namespace Tarnwick::Shared
