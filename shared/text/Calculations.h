// Small numeric helpers of the system's own rules.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace Tarnwick::Shared {

class ECalculationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Shifts every ASCII letter of `text` back by the letter of `keyWord` at the
// same position (cycling over the key word); other characters stay, but
// still advance the key position. Throws ECalculationError when the key word
// holds anything but "A" to "Z".
std::string CalculateWidth(std::string_view text, std::string_view keyWord);

// The inverse of CalculateWidth (shift forward), used by the packing side to
// produce an encoded key from a chosen one.
std::string EncodeWidth(std::string_view text, std::string_view keyWord);

} // namespace Tarnwick::Shared
