// The version block of a PE image: read and build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tarnwick::Shared {

// A value's place inside a version information block: `Offset` of its first
// character and the slot's length in UTF-16 characters, terminator included.
struct TVersionSlot {
    std::size_t Offset = 0;
    std::size_t Characters = 0;
};

// Finds a value by path ("\StringFileInfo\040904E4\CompanyName",
// "\VarFileInfo\Translation") in a version information block; keys compare
// without regard to ASCII letter case. Nothing when the path is not there or
// the block is malformed along it.
std::optional<TVersionSlot> FindVersionValue(const std::vector<std::uint8_t>& block, const std::string& path);

// The (language, code page) pairs of "\VarFileInfo\Translation".
std::vector<std::pair<std::uint16_t, std::uint16_t>> VersionTranslations(const std::vector<std::uint8_t>& block);
// The pairs held by a translation value's slot, wherever it was found.
std::vector<std::pair<std::uint16_t, std::uint16_t>> TranslationPairs(const std::vector<std::uint8_t>& block,
                                                                      const TVersionSlot& slot);

// The bytes of the version block at the start of `info` (its own length,
// wLength), without whatever a reader placed behind it.
std::size_t VersionBlockLength(const std::vector<std::uint8_t>& info);

// Zero-fills the slot and writes `value` (UTF-8) into it, followed by its
// terminator. Throws EExeError naming `field` when the value does not fit.
void WriteVersionValue(std::vector<std::uint8_t>& block, const TVersionSlot& slot, const std::string& field,
                       const std::string& value);

} // namespace Tarnwick::Shared
