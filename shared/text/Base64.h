// Base64 decoding of text a page sends (standard alphabet, "=" padding).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace Tarnwick::Shared {

// Text that is not Base64; the message says which character and where.
class EBase64Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes Text with the alphabet A-Z, a-z, 0-9, "+", "/" and "=" as the pad
// character. Blanks, tabs and line breaks are skipped (encoders wrap lines).
// The rest is taken in groups of four characters, three bytes each; the
// characters after the last complete group are ignored; a last group ending
// with "=" gives one byte less, with "==" two bytes less. Any other character,
// or a "=" anywhere but at the end of the last complete group, raises
// EBase64Error.
std::vector<std::uint8_t> DecodeBase64(std::string_view Text);

} // namespace Tarnwick::Shared
