// Small numeric helpers of the system's own rules.
#include "shared/text/Calculations.h"

#include <vector>

namespace Tarnwick::Shared {
namespace {

// Each key letter becomes a shift from 0 to 25; lower-case letters throw too, while an empty key
// word passes with no shifts.
std::vector<int> KeyShifts(std::string_view keyWord)
{
    std::vector<int> shifts;
    shifts.reserve(keyWord.size());
    for (char c : keyWord) {
        if (c < 'A' || c > 'Z')
            throw ECalculationError("Invalid character in CalculateWidth key.");
        shifts.push_back(c - 'A');
    }
    return shifts;
}

char ShiftLetter(char c, int shift)
{
    auto rotate = [shift](char base, char letter) {
        // The second modulo keeps negative shifts in range: 'B' shifted by -3 gives (1 - 3) % 26 =
        // -2, plus 26 = 24, so 'Y'.
        const int offset = ((letter - base + shift) % 26 + 26) % 26;
        return static_cast<char>(base + offset);
    };
    if (c >= 'A' && c <= 'Z')
        return rotate('A', c);
    if (c >= 'a' && c <= 'z')
        return rotate('a', c);
    return c;
}

// direction: -1 decodes, +1 encodes.
std::string ShiftText(std::string_view text, std::string_view keyWord, int direction)
{
    const std::vector<int> shifts = KeyShifts(keyWord);
    std::string result(text);
    // An empty key leaves the text unchanged and avoids a modulo by zero below.
    if (shifts.empty())
        return result;
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = ShiftLetter(result[i], direction * shifts[i % shifts.size()]);
    return result;
}

} // namespace

std::string CalculateWidth(std::string_view text, std::string_view keyWord)
{
    return ShiftText(text, keyWord, -1);
}

std::string EncodeWidth(std::string_view text, std::string_view keyWord)
{
    return ShiftText(text, keyWord, +1);
}

} // namespace Tarnwick::Shared
