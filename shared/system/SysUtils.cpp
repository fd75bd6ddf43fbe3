// The parts of TSysUtils that are the same on every system.
#include "shared/system/SysUtils.h"

#include "shared/text/TextHelpers.h"

#include <algorithm>

namespace Tarnwick::Shared {

std::string TSysUtils::MacAddressEntry(TAdapterKind Kind, const std::array<std::uint8_t, 6>& Address)
{
    if (std::all_of(Address.begin(), Address.end(), [](std::uint8_t Byte) { return Byte == 0; }))
        return {};
    static constexpr char Prefixes[] = {'E', 'W', 'U'};
    std::string Entry{Prefixes[static_cast<int>(Kind)], ','};
    for (std::size_t I = 0; I < Address.size(); ++I) {
        if (I > 0)
            Entry += ':';
        Text::AppendHex(Entry, Address[I], 2);
    }
    return Entry;
}

} // namespace Tarnwick::Shared
