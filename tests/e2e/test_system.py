"""The system calls of packed apps that touch nothing: the network adapters."""
import os
import re
import unittest

from test_webview import ScenarioTest

ENTRY = re.compile(r"^[EWU],([0-9A-F]{2}:){5}[0-9A-F]{2}$")


def adapters_from_sysfs():
    """The entries sysfs gives: every interface with a non-zero address."""
    entries = []
    for name in sorted(os.listdir("/sys/class/net")):
        folder = os.path.join("/sys/class/net", name)
        with open(os.path.join(folder, "address")) as f:
            address = f.read().strip().upper()[:17]
        with open(os.path.join(folder, "type")) as f:
            kind = f.read().strip()
        if len(address) < 17 or address == "00:00:00:00:00:00":
            continue
        wireless = any(os.path.exists(os.path.join(folder, x)) for x in ("wireless", "phy80211"))
        prefix = "W" if kind == "801" or (kind == "1" and wireless) else "E" if kind == "1" else "U"
        entries.append(prefix + "," + address)
    return sorted(entries)


class SystemTest(ScenarioTest):

    def test_mac_addresses_list_every_adapter_in_the_entry_format(self):
        answer, _, _ = self.run_scenario("macs", """
          const list = await twk.system.macAddresses();
          return {isArray: Array.isArray(list), list: list};""")
        self.assertTrue(answer["isArray"], answer)
        for entry in answer["list"]:
            self.assertRegex(entry, ENTRY)
        self.assertEqual(sorted(answer["list"]), adapters_from_sysfs())


if __name__ == "__main__":
    unittest.main()
