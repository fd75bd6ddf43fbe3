/*
 * Decodes Base64 text into bytes in two passes. SignificantCharacters walks the text once, keeping
 * only alphabet and pad characters with their character positions and throwing on anything that is
 * neither those nor blank space. DecodeBase64 then takes the kept characters four at a time, lets
 * PadCount check where "=" may stand, and packs each group's four 6-bit values into 24 bits, which
 * give three bytes. Error messages count positions in characters, not bytes.
 */
#include "shared/text/Base64.h"

#include "shared/text/Utf8.h"

#include <array>
#include <cstdio>
#include <string>

namespace Tarnwick::Shared {
namespace {

constexpr char PadCharacter = '=';
// No alphabet value exceeds 63, so this marker never collides with a real value.
constexpr std::uint8_t NotInAlphabet = 0xFF;
constexpr std::size_t GroupLength = 4;

constexpr std::array<std::uint8_t, 256> MakeAlphabetTable()
{
    constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::array<std::uint8_t, 256> Table{};
    // Every byte starts out invalid; the loop then gives only the 64 alphabet characters their
    // values 0 to 63.
    Table.fill(NotInAlphabet);
    for (std::size_t Value = 0; Value < Alphabet.size(); ++Value)
        Table[static_cast<unsigned char>(Alphabet[Value])] = static_cast<std::uint8_t>(Value);
    return Table;
}

constexpr std::array<std::uint8_t, 256> AlphabetTable = MakeAlphabetTable();

constexpr bool IsSkipped(char C)
{
    return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

// A character of the text (at byte Pos, the Index-th character counting from
// 1) named for a message: its code point, and itself when it is printable.
std::string DescribeCharacter(std::string_view Text, std::size_t Pos, std::size_t Index)
{
    const Utf8::TDecodedChar Char = Utf8::DecodeAt(Text, Pos);
    char Code[16];
    std::snprintf(Code, sizeof Code, "U+%04X", static_cast<unsigned>(Char.CodePoint));
    std::string Description = Code;
    // Only valid sequences above the blank, other than DEL, are quoted; control and invalid
    // characters show just their code point.
    if (Char.Valid && Char.CodePoint > 0x20 && Char.CodePoint != 0x7F)
        Description += " \"" + std::string(Text.substr(Pos, Char.Length)) + "\"";
    return Description + " at position " + std::to_string(Index);
}

// A character of the text with its position (UTF-8 sequences count once).
struct TSignificant {
    char C;
    std::size_t Index;
};

// The characters that carry data or padding, after checking that no other
// character is present.
std::vector<TSignificant> SignificantCharacters(std::string_view Text)
{
    std::vector<TSignificant> Result;
    Result.reserve(Text.size());
    std::size_t Index = 0;
    for (std::size_t Pos = 0; Pos < Text.size();) {
        const Utf8::TDecodedChar Char = Utf8::DecodeAt(Text, Pos);
        // Index counts characters, so a multi-byte sequence advances the reported position by one.
        ++Index;
        const char C = Text[Pos];
        // A multi-byte character is never known, even if its first byte happens to match the
        // table.
        const bool Known = Char.Length == 1 &&
                           (AlphabetTable[static_cast<unsigned char>(C)] != NotInAlphabet || C == PadCharacter);
        if (Known)
            Result.push_back({C, Index});
        else if (Char.Length > 1 || !IsSkipped(C))
            throw EBase64Error("Invalid Base64 text: " + DescribeCharacter(Text, Pos, Index) +
                               " is not in the Base64 alphabet");
        Pos += Char.Length;
    }
    return Result;
}

[[noreturn]] void ThrowMisplacedPad(const TSignificant& Pad)
{
    throw EBase64Error("Invalid Base64 text: the pad character \"=\" at position " + std::to_string(Pad.Index) +
                       " is not at the end of the last group of four");
}

// How many pad characters close the group at First (0, 1 or 2); a pad
// anywhere else in it is refused.
std::size_t PadCount(const TSignificant* First, bool IsLastGroup)
{
    std::size_t Pads = 0;
    for (std::size_t I = 0; I < GroupLength; ++I) {
        if (First[I].C != PadCharacter) {
            // A data character after a pad reports the pad before it: in a last group "AB=C", the
            // "=" at index 2 is named.
            if (Pads > 0)
                ThrowMisplacedPad(First[I - 1]);
            continue;
        }
        // Pads may stand only in the third and fourth place of the last group, so "A===" fails on
        // its second character.
        if (!IsLastGroup || I < 2)
            ThrowMisplacedPad(First[I]);
        ++Pads;
    }
    return Pads;
}

} // namespace

std::vector<std::uint8_t> DecodeBase64(std::string_view Text)
{
    const std::vector<TSignificant> Chars = SignificantCharacters(Text);
    // Integer division drops a trailing partial group: six significant characters make one group
    // and the last two are never looked at.
    const std::size_t Groups = Chars.size() / GroupLength;
    std::vector<std::uint8_t> Bytes;
    Bytes.reserve(Groups * 3);
    for (std::size_t Group = 0; Group < Groups; ++Group) {
        const TSignificant* First = &Chars[Group * GroupLength];
        const std::size_t Pads = PadCount(First, Group + 1 == Groups);
        std::uint32_t Bits = 0;
        for (std::size_t I = 0; I < GroupLength; ++I) {
            // A pad adds six zero bits, so the group still fills 24 bits.
            const std::uint8_t Value = First[I].C == PadCharacter ? 0 : AlphabetTable[static_cast<unsigned char>(First[I].C)];
            // For "TWE=", the values 19, 22, 4 and 0 give 0x4D6100, that is bytes 0x4D, 0x61,
            // 0x00.
            Bits = (Bits << 6) | Value;
        }
        const std::array<std::uint8_t, 3> Decoded{static_cast<std::uint8_t>(Bits >> 16),
                                                  static_cast<std::uint8_t>(Bits >> 8),
                                                  static_cast<std::uint8_t>(Bits)};
        // Each pad removes one trailing byte: "TWE=" yields "Ma".
        Bytes.insert(Bytes.end(), Decoded.begin(), Decoded.end() - static_cast<std::ptrdiff_t>(Pads));
    }
    return Bytes;
}

} // namespace Tarnwick::Shared
