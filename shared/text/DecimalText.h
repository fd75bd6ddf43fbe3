// Decimal numbers as printf writes them, always with "." as their separator.
#pragma once

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <string>
#include <string_view>

namespace Tarnwick::Shared::Text {

// Value as printf writes it with "%.<precision><form>" (form 'e', 'f' or
// 'g'), its decimal separator always ".": the C library's current one is
// put back to "." (GTK sets the user's locale on Linux). Printf rather than
// std::to_chars, whose floating-point tables would weigh a large part of the
// Windows runtime.
inline std::string DecimalText(double value, int precision, char form)
{
    char buffer[400];
    const char format[] = {'%', '.', '*', form, '\0'};
    const int length = std::snprintf(buffer, sizeof buffer, format, precision, value);
    std::string text(buffer, static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(sizeof buffer) - 1)));
    const std::lconv* conventions = std::localeconv();
    const std::string_view point =
        conventions && conventions->decimal_point && *conventions->decimal_point ? conventions->decimal_point : ".";
    if (point != ".")
        if (const std::size_t found = text.find(point); found != std::string::npos) {
            text[found] = '.';
            text.erase(found + 1, point.size() - 1); // a separator of more than one byte
        }
    return text;
}

} // namespace Tarnwick::Shared::Text
