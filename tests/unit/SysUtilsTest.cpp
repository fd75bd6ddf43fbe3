#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/SysUtils.h"

namespace {
using Tarnwick::Shared::TSysUtils;
using TKind = TSysUtils::TAdapterKind;

struct TEntryCase {
    TKind Kind;
    std::array<std::uint8_t, 6> Address;
    std::string Expected;
};

TEST(SysUtilsTest, MacAddressEntryIsPrefixCommaAndSixUpperCasePairs)
{
    const std::vector<TEntryCase> Cases = {
        {TKind::Ethernet, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, "E,00:1A:2B:3C:4D:5E"},
        {TKind::Wireless, {0xDE, 0xAD, 0xBE, 0xEF, 0x0a, 0xff}, "W,DE:AD:BE:EF:0A:FF"},
        {TKind::Other, {0x02, 0x00, 0x00, 0x00, 0x00, 0x01}, "U,02:00:00:00:00:01"},
        {TKind::Other, {0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, "U,00:00:00:00:00:01"},
        {TKind::Ethernet, {0, 0, 0, 0, 0, 0}, ""},
        {TKind::Wireless, {0, 0, 0, 0, 0, 0}, ""},
    };
    for (const TEntryCase& Case : Cases)
        EXPECT_EQ(TSysUtils::MacAddressEntry(Case.Kind, Case.Address), Case.Expected);
}

TEST(SysUtilsTest, EveryMacAddressEntryHasTheFormat)
{
    const std::regex Format("[EWU],([0-9A-F]{2}:){5}[0-9A-F]{2}");
    std::vector<std::string> List;
    TSysUtils::GetMacAddresses(List);
    for (const std::string& Entry : List)
        EXPECT_TRUE(std::regex_match(Entry, Format)) << Entry;
}

#ifndef _WIN32
// What sysfs tells of each interface: its address in upper case, and the
// prefix its hardware type and wireless entries give.
std::vector<std::string> EntriesFromSysfs()
{
    namespace fs = std::filesystem;
    std::vector<std::string> Entries;
    for (const auto& Interface : fs::directory_iterator("/sys/class/net")) {
        std::string Address, Type;
        std::ifstream(Interface.path() / "address") >> Address;
        std::ifstream(Interface.path() / "type") >> Type;
        if (Address.size() < 17 || Address.substr(0, 17) == "00:00:00:00:00:00")
            continue;
        std::transform(Address.begin(), Address.end(), Address.begin(), [](unsigned char C) { return std::toupper(C); });
        const bool Wireless = fs::exists(Interface.path() / "wireless") || fs::exists(Interface.path() / "phy80211");
        const char Prefix = Type == "801" || (Type == "1" && Wireless) ? 'W' : Type == "1" ? 'E' : 'U';
        Entries.push_back(std::string{Prefix, ','} + Address.substr(0, 17));
    }
    std::sort(Entries.begin(), Entries.end());
    return Entries;
}

TEST(SysUtilsTest, MacAddressesAreTheInterfacesSysfsShowsWithANonZeroAddress)
{
    std::vector<std::string> List = {"stale entry"};
    TSysUtils::GetMacAddresses(List);
    std::sort(List.begin(), List.end());
    EXPECT_EQ(List, EntriesFromSysfs());
}
#endif

} // namespace
