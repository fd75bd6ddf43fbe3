// The version block of a PE image: read and build.
#include "shared/exe/VersionInfo.h"

#include <algorithm>

#include "shared/exe/ExeUtils.h"
#include "shared/exe/LittleEndian.h"
#include "shared/text/Utf8.h"

namespace Tarnwick::Shared {
namespace {

using namespace LittleEndian;

// Rounds up to the next multiple of 4, as nodes and values in the block start on 32-bit
// boundaries: 7 becomes 8, and 8 stays 8.
std::size_t Align4(std::size_t value)
{
    return (value + 3) & ~std::size_t{3};
}

// Only ASCII a-z are folded to upper case; every other unit compares exactly.
char16_t Fold(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// One node of the block: wLength, wValueLength, wType, the key, its value and
// its children, all inside [Start, End).
struct TNode {
    std::size_t Start = 0;
    std::size_t End = 0;
    std::size_t ValueLength = 0; // characters for text, bytes otherwise
    bool Text = false;
    std::u16string Key;
    // Offset of the value: just past the key's terminator, rounded up to 4 and never past End.
    std::size_t Value = 0;
    // Offset of the first child: just past the value, rounded up to 4; it equals End when the node
    // has no children.
    std::size_t Children = 0;
};

// Fails on a node shorter than its 6-byte header, one that reaches past `limit`, or a key with no
// terminator inside the node.
std::optional<TNode> ReadNode(const std::vector<std::uint8_t>& block, std::size_t start, std::size_t limit)
{
    if (start + 6 > limit)
        return std::nullopt;
    TNode node;
    node.Start = start;
    const std::size_t length = Get16(block, start);
    if (length < 6 || start + length > limit)
        return std::nullopt;
    node.End = start + length;
    node.ValueLength = Get16(block, start + 2);
    node.Text = Get16(block, start + 4) == 1;
    std::size_t at = start + 6;
    for (;; at += 2) {
        if (at + 2 > node.End)
            return std::nullopt;
        const char16_t c = static_cast<char16_t>(Get16(block, at));
        if (c == 0)
            break;
        node.Key.push_back(c);
    }
    // Example: a node at 0 with a 15-character key leaves `at` on the terminator at 36, so the
    // value starts at Align4(38) = 40.
    node.Value = std::min(Align4(at + 2), node.End);
    // Text lengths count 16-bit units and binary lengths count bytes.
    const std::size_t valueBytes = node.Text ? node.ValueLength * 2 : node.ValueLength;
    node.Children = std::min(Align4(node.Value + valueBytes), node.End);
    return node;
}

// Each byte of `b` is widened to one unit, so only ASCII keys can match.
bool SameKey(const std::u16string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(static_cast<char16_t>(static_cast<unsigned char>(b[i]))))
            return false;
    return true;
}

// Siblings follow one another, each starting at the previous one's End rounded up to 4. A sibling
// that cannot be read ends the search with nothing, even if a later one would match.
std::optional<TNode> FindChild(const std::vector<std::uint8_t>& block, const TNode& parent, const std::string& key)
{
    for (std::size_t at = parent.Children; at < parent.End;) {
        const auto child = ReadNode(block, at, parent.End);
        if (!child)
            return std::nullopt;
        if (SameKey(child->Key, key))
            return child;
        at = Align4(child->End);
    }
    return std::nullopt;
}

// Code points from 0x10000 become surrogate pairs: U+1F600 gives 0xF600 after the subtraction, so
// 0xD83D then 0xDE00.
std::u16string ToUtf16(const std::string& text)
{
    std::u16string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto decoded = Utf8::DecodeAt(text, pos);
        pos += decoded.Length;
        char32_t c = decoded.CodePoint;
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

} // namespace

std::optional<TVersionSlot> FindVersionValue(const std::vector<std::uint8_t>& block, const std::string& path)
{
    auto node = ReadNode(block, 0, block.size());
    if (!node)
        return std::nullopt;
    // The path begins with '\', so the first part starts at index 1. Each part moves `node` down
    // to the matching child, and the loop stops as soon as one is missing.
    for (std::size_t start = 1; node && start <= path.size();) {
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        node = FindChild(block, *node, path.substr(start, end - start));
        start = end + 1;
    }
    if (!node)
        return std::nullopt;
    // The slot is clamped to the node's own bytes. Binary lengths are halved to 16-bit units: a
    // 4-byte Translation gives 2.
    const std::size_t room = node->End - node->Value;
    const std::size_t length = node->Text ? node->ValueLength : node->ValueLength / 2;
    return TVersionSlot{node->Value, std::min(length, room / 2)};
}

std::vector<std::pair<std::uint16_t, std::uint16_t>> VersionTranslations(const std::vector<std::uint8_t>& block)
{
    const auto slot = FindVersionValue(block, "\\VarFileInfo\\Translation");
    return slot ? TranslationPairs(block, *slot) : std::vector<std::pair<std::uint16_t, std::uint16_t>>{};
}

std::vector<std::pair<std::uint16_t, std::uint16_t>> TranslationPairs(const std::vector<std::uint8_t>& block,
                                                                      const TVersionSlot& slot)
{
    std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs;
    // Each pair takes two units and must lie inside the block. An odd last unit is dropped, so a
    // 2-unit slot yields one pair.
    for (std::size_t i = 0; i + 1 < slot.Characters && slot.Offset + 2 * i + 4 <= block.size(); i += 2)
        pairs.emplace_back(Get16(block, slot.Offset + 2 * i), Get16(block, slot.Offset + 2 * i + 2));
    return pairs;
}

std::size_t VersionBlockLength(const std::vector<std::uint8_t>& info)
{
    // wLength is clamped to the bytes present; a buffer under 2 bytes returns its own size.
    return info.size() < 2 ? info.size() : std::min<std::size_t>(Get16(info, 0), info.size());
}

void WriteVersionValue(std::vector<std::uint8_t>& block, const TVersionSlot& slot, const std::string& field,
                       const std::string& value)
{
    const std::u16string text = ToUtf16(value);
    // The last character of the slot is kept for the terminator, so a 10-character slot holds at
    // most 9.
    const std::size_t limit = slot.Characters == 0 ? 0 : slot.Characters - 1;
    if (text.size() > limit)
        throw EExeError(field + " is too long: at most " + std::to_string(limit) + " characters fit its slot, " +
                        std::to_string(text.size()) + " given");
    // Zeroing the whole slot terminates the new text and clears any tail of a longer old value.
    std::fill_n(block.begin() + static_cast<std::ptrdiff_t>(slot.Offset), slot.Characters * 2, 0);
    for (std::size_t i = 0; i < text.size(); ++i)
        Put16(block.data() + slot.Offset + 2 * i, static_cast<std::uint16_t>(text[i]));
}

} // namespace Tarnwick::Shared
