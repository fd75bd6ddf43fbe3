"""The system calls of the bridge on a packed app: log off, reboot and shut
down through a mock systemd-logind on a private system bus, and desktop
notifications through a mock notification service on the desktop's private
session bus, whose click signal comes back as the page event; the network
adapters as sysfs shows them."""
import json
import os
import re
import tempfile
import unittest
import urllib.parse

import dbus

from test_webview import ScenarioTest, harness

MOCK_INTERFACE = "org.freedesktop.DBus.Mock"
NOTIFICATIONS = ("org.freedesktop.Notifications", "/org/freedesktop/Notifications")
LOGIND = ("org.freedesktop.login1", "/org/freedesktop/login1")

# The stand-in system bus is configured like the desktop's session bus.
_BUS_CONFIG = harness._DBUS_CONFIG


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

    def bus_mock(self, address, bus_flag, template, name_and_path):
        """Starts python3-dbusmock's template on the bus at address; returns
        the mock's object once its name is owned."""
        env = {"DBUS_SESSION_BUS_ADDRESS": address, "DBUS_SYSTEM_BUS_ADDRESS": address}
        self.procs.append(self.desktop.start(["/usr/bin/python3", "-m", "dbusmock", bus_flag, "--template", template],
                                             env_overrides=env))
        bus = dbus.bus.BusConnection(address)
        harness.poll(lambda: bus.name_has_owner(name_and_path[0]), 20, f"the mock {template} on the bus")
        return bus.get_object(*name_and_path)

    def private_system_bus(self):
        """A bus daemon of its own standing in for the system bus; its address.
        Each test's bus has a folder of its own, so that no socket left by an
        earlier test's bus is taken for this one."""
        folder = tempfile.mkdtemp(prefix="system-bus-", dir=self.work)
        socket, config = os.path.join(folder, "socket"), os.path.join(folder, "bus.conf")
        with open(config, "w") as f:
            f.write(_BUS_CONFIG.format(socket=socket))
        self.procs.append(self.desktop.start(["dbus-daemon", "--nofork", "--config-file=" + config]))
        harness.poll(lambda: os.path.exists(socket), 20, "the private system bus")
        return "unix:path=" + socket

    @staticmethod
    def method_calls(mock, method):
        return [[str(a) for a in args] for _, args in mock.GetMethodCalls(method, dbus_interface=MOCK_INTERFACE)]

    def test_log_off_reboot_and_shut_down_ask_logind_once_each(self):
        address = self.private_system_bus()
        logind = self.bus_mock(address, "--system", "logind", LOGIND)
        body = "return [await window.twk.system.logoff(), await window.twk.system.reboot()," \
               " await window.twk.system.shutdown()];"
        result, _, _ = self.run_scenario("session", body, env={"DBUS_SYSTEM_BUS_ADDRESS": address,
                                                               "XDG_SESSION_ID": "c7"})
        self.assertEqual(result, [True, True, True])
        self.assertEqual(self.method_calls(logind, "TerminateSession"), [["c7"]])
        self.assertEqual(self.method_calls(logind, "Reboot"), [["0"]])
        self.assertEqual(self.method_calls(logind, "PowerOff"), [["0"]])

    def test_a_slow_logind_leaves_other_calls_answered(self):
        # logind takes seconds to accept a reboot; a call made meanwhile is
        # answered first.
        address = self.private_system_bus()
        logind = self.bus_mock(address, "--system", "logind", LOGIND)
        logind.AddMethod("org.freedesktop.login1.Manager", "Reboot", "b", "", "import time; time.sleep(3)",
                         dbus_interface=MOCK_INTERFACE)
        body = """
          const order = [];
          const slow = window.twk.system.reboot().then(function (v) { order.push('reboot'); return v; });
          const hello = await window.twk.hello(); order.push('hello');
          return {order: order, hello: hello, reboot: await slow};"""
        result, _, _ = self.run_scenario("slow-logind", body, env={"DBUS_SYSTEM_BUS_ADDRESS": address}, timeout=40)
        self.assertEqual(self.method_calls(logind, "Reboot"), [["0"]])
        self.assertEqual(result, {"order": ["hello", "reboot"], "hello": "2025.1", "reboot": True})

    def test_session_calls_fail_with_the_systems_message_without_logind(self):
        address = self.private_system_bus()
        body = "const out = []; for (const f of ['logoff', 'reboot', 'shutdown'])" \
               " out.push(await window.twk.system[f]().then(function (v) { return {ok: v}; }," \
               " function (e) { return {fail: e}; })); return out;"
        result, _, _ = self.run_scenario("no-logind", body, env={"DBUS_SYSTEM_BUS_ADDRESS": address})
        self.assertEqual(len(result), 3)
        for answer in result:
            self.assertIn("org.freedesktop.login1", answer.get("fail", ""))

    def test_notifications_are_shown_and_their_clicks_reach_the_page(self):
        service = self.bus_mock(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"], "--session", "notification_daemon",
                                NOTIFICATIONS)
        quoted = 'say "hi" \\ back'
        body = """const clicks = [];
          window.twk.events.onNotificationClick = function (name) {
            clicks.push(name); document.title = 'C:' + encodeURIComponent(JSON.stringify(clicks)); };
          return [await window.twk.system.notification({name: 'first', title: 'Title one', body: 'Body one'}),
                  await window.twk.system.notification({name: %s, title: 'Title two', body: 'Body two'})];
        """ % json.dumps(quoted)
        result, _, wid = self.run_scenario("notify", body)
        self.assertEqual(result, [True, True])
        notified = self.method_calls(service, "Notify")
        self.assertEqual([(call[3], call[4]) for call in notified], [("Title one", "Body one"), ("Title two", "Body two")])
        self.assertTrue(all("default" in call[5] for call in notified), notified)
        # The mock numbers notifications from 1. An unknown id and an action
        # other than the default one raise nothing.
        for notification_id, action in ((99, "default"), (1, "other"), (2, "default"), (1, "default")):
            service.EmitSignal(NOTIFICATIONS[0], "ActionInvoked", "us", [dbus.UInt32(notification_id), action],
                               dbus_interface=MOCK_INTERFACE)
        match = self.wait_title(wid, r'^C:(.*%22first%22.*)$')
        self.assertEqual(json.loads(urllib.parse.unquote(match.group(1))), [quoted, "first"])

    def test_notification_without_a_service_answers_false(self):
        result, _, _ = self.run_scenario(
            "no-notify", "return await window.twk.system.notification({name: 'n', title: 't', body: 'b'});")
        self.assertIs(result, False)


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
