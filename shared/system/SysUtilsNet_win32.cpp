// TSysUtils::GetMacAddresses on Windows, over the IP helper's adapter list.
#include "shared/system/SysUtils.h"

#include <algorithm>
#include <vector>

#include <winsock2.h>
#include <iphlpapi.h>

namespace Tarnwick::Shared {
namespace {

TSysUtils::TAdapterKind AdapterKindOf(UINT Type)
{
    if (Type == MIB_IF_TYPE_ETHERNET)
        return TSysUtils::TAdapterKind::Ethernet;
    return Type == IF_TYPE_IEEE80211 ? TSysUtils::TAdapterKind::Wireless : TSysUtils::TAdapterKind::Other;
}

} // namespace

// The list is asked for with room for as many records as the system says it
// needs, so that no adapter is lost to a short buffer.
void TSysUtils::GetMacAddresses(std::vector<std::string>& List)
{
    List.clear();
    ULONG Size = 0;
    if (GetAdaptersInfo(nullptr, &Size) != ERROR_BUFFER_OVERFLOW || Size == 0)
        return;
    std::vector<IP_ADAPTER_INFO> Records(Size / sizeof(IP_ADAPTER_INFO) + 1);
    Size = static_cast<ULONG>(Records.size() * sizeof(IP_ADAPTER_INFO));
    if (GetAdaptersInfo(Records.data(), &Size) != NO_ERROR)
        return;
    for (const IP_ADAPTER_INFO* Adapter = Records.data(); Adapter; Adapter = Adapter->Next) {
        std::array<std::uint8_t, 6> Address{};
        std::copy_n(Adapter->Address, Address.size(), Address.begin());
        std::string Entry = MacAddressEntry(AdapterKindOf(Adapter->Type), Address);
        if (!Entry.empty())
            List.push_back(std::move(Entry));
    }
}

} // namespace Tarnwick::Shared
