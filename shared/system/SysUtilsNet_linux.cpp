// TSysUtils::GetMacAddresses on Linux. Kept apart from SysUtils_linux.cpp,
// which needs GIO, so that the bridge's handlers in the core can use it.
#include "shared/system/SysUtils.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <ifaddrs.h>
#include <linux/if_arp.h>
#include <linux/if_packet.h>

namespace Tarnwick::Shared {
namespace {

namespace fs = std::filesystem;

// Wireless interfaces have a "wireless" folder (wireless extensions) or a
// "phy80211" link (cfg80211 drivers) in their sysfs entry.
TSysUtils::TAdapterKind AdapterKindOf(const std::string& name, unsigned short hardwareType)
{
    if (hardwareType != ARPHRD_ETHER)
        return hardwareType == ARPHRD_IEEE80211 ? TSysUtils::TAdapterKind::Wireless : TSysUtils::TAdapterKind::Other;
    const fs::path entry = fs::path("/sys/class/net") / name;
    std::error_code error;
    const bool wireless = fs::exists(entry / "wireless", error) || fs::exists(entry / "phy80211", error);
    return wireless ? TSysUtils::TAdapterKind::Wireless : TSysUtils::TAdapterKind::Ethernet;
}

} // namespace

void TSysUtils::GetMacAddresses(std::vector<std::string>& List)
{
    List.clear();
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return;
    // One AF_PACKET entry per interface carries its hardware address.
    for (const ifaddrs* item = interfaces; item; item = item->ifa_next) {
        if (!item->ifa_addr || item->ifa_addr->sa_family != AF_PACKET)
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(item->ifa_addr);
        std::array<std::uint8_t, 6> address{};
        std::copy_n(link->sll_addr, std::min<std::size_t>(link->sll_halen, address.size()), address.begin());
        std::string entry = MacAddressEntry(AdapterKindOf(item->ifa_name, link->sll_hatype), address);
        if (!entry.empty())
            List.push_back(std::move(entry));
    }
    freeifaddrs(interfaces);
}

} // namespace Tarnwick::Shared
