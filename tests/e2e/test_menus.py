"""The menus of a packed app: the main window's menu bar driven through the
accessibility bus and the keyboard, and the tray icon as a StatusNotifierItem
on the desktop's private session bus, registered with a test watcher and
driven through its Activate method and its exported menu (dbusmenu). Pages
report call results and page events through their title."""
import json
import os
import re
import struct
import unittest
import urllib.parse
import zlib

import dbus

from test_webview import ScenarioTest, _serve, harness

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
WATCHER = ("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
DBUSMENU_INTERFACE = "com.canonical.dbusmenu"

RED, BLUE, GREEN = (255, 0, 0), (0, 0, 255), (0, 200, 0)

# Records each event the page gets and shows them as "E:" + JSON.
EVENT_RECORDER = """
  window.seen = [];
  function record(name) { return function (arg) {
    window.seen.push(arg === undefined ? name : name + ':' + arg);
    document.title = 'E:' + encodeURIComponent(JSON.stringify(window.seen)); }; }
  async function r(p) { try { return {ok: await p}; } catch (e) { return {fail: e}; } }
"""


def png(color, size=16):
    """A size-by-size PNG of one opaque colour."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    row = b"\0" + bytes(color) * size
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * size)) + chunk(b"IEND", b""))


def count_pixels(path, colors):
    """How many pixels of the PNG at path have each of the colours exactly."""
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf
    image = GdkPixbuf.Pixbuf.new_from_file(path)
    data, stride, channels = image.get_pixels(), image.get_rowstride(), image.get_n_channels()
    wanted = {bytes(c): 0 for c in colors}
    for y in range(image.get_height()):
        line = data[y * stride:y * stride + image.get_width() * channels]
        for x in range(0, len(line), channels):
            pixel = bytes(line[x:x + 3])
            if pixel in wanted:
                wanted[pixel] += 1
    return [wanted[bytes(c)] for c in colors]


class MenusTest(ScenarioTest):

    def events(self, wid, pattern):
        match = self.wait_title(wid, pattern)
        return json.loads(urllib.parse.unquote(match.group(1)))

    def wait_menu_open(self, pid, item):
        """Waits until the menu holding the item shows on screen."""
        def showing():
            window = self.desktop.wait_for_dialog(pid=pid, roles=("frame",))
            return [item, True] in window.named("menu item") + window.named("menu")
        harness.poll(showing, 20, f"the menu with {item!r} open")

    def test_menu_events_never_run_in_a_foreign_page(self):
        # The app page hears its own menu click, then (on a click in the
        # page) goes to a foreign page that defines window.twk.events itself:
        # a click on the menu, which stays, must not run the foreign page's
        # handler.
        foreign = (b"<!doctype html><title>foreign</title><script>let heard = 0;"
                   b"window.twk = {events: {onMainMenuItemClick: function (id) { heard++;"
                   b" new Image().src = '/heard?' + id; }}};"
                   b"document.addEventListener('mousedown', function () {"
                   b" new Image().src = '/clicked?' + heard; });</script>")
        server = _serve(foreign)
        try:
            body = EVENT_RECORDER + f"""
              window.twk.events.onMainMenuItemClick = record('main');
              document.addEventListener('mousedown', function () {{
                location.href = 'http://127.0.0.1:{server.server_address[1]}/foreign'; }});
              return await r(window.twk.mainMenu.setItems({{items: JSON.stringify(
                [{{caption: 'Go', id: 5}}, {{caption: 'Again', id: 6}}])}}));"""
            result, proc, wid = self.run_scenario("menu-foreign", body)
            self.assertEqual(result, {"ok": True})
            window = self.desktop.wait_for_dialog(pid=proc.pid, roles=("frame",))
            window.activate("menu item", "Go")
            self.assertEqual(self.events(wid, r'^E:(.*)$'), ["main:5"])
            x, y, w, h = self.desktop.window_geometry(wid)
            self.desktop.click(wid, w // 2, h // 2)
            harness.poll(lambda: "/foreign" in server.paths, 20, "the foreign page to load")
            window = self.desktop.wait_for_dialog(pid=proc.pid, roles=("frame",))
            window.activate("menu item", "Again")
            # A click reaches the page after the scripts the runtime sent it
            # before: it reports how many events the page had heard by then.
            self.desktop.click(wid, w // 2, h // 2)
            clicked = harness.poll(lambda: [p for p in server.paths if p.startswith("/clicked")], 20,
                                   "the click in the foreign page")
            self.assertEqual((clicked, [p for p in server.paths if p.startswith("/heard")]), (["/clicked?0"], []))
        finally:
            server.shutdown()
            server.server_close()

    def test_main_menu_answers_its_texts_shows_images_and_reports_clicks(self):
        menu = [
            {"caption": "&File", "id": 1, "items": [
                {"caption": "Open", "id": 11, "image": "www/img/red.png"},
                {"caption": "-", "id": 0},
                {"caption": "Locked", "id": 12, "enabled": False, "image": "www/img/green.png"},
                {"caption": "Recent", "id": 13, "items": []},
                {"caption": "Twin", "id": 3}]},
            {"caption": "Edit", "id": 2, "items": [{"caption": "Twin copy", "id": 3}, {"caption": "Cut", "id": 21}]},
            {"caption": "Help", "id": 3}]
        body = EVENT_RECORDER + """
          const m = window.twk.mainMenu;
          window.twk.events.onMainMenuItemClick = record('main');
          const out = {};
          out.missing = await r(m.setItems({}));
          out.notJson = await r(m.setItems({items: '[{'}));
          out.object = await r(m.setItems({items: '{"caption": "A", "id": 1}'}));
          out.deepNoId = await r(m.setItems({items: JSON.stringify([{caption: 'A', id: 1,
                                                 items: [{caption: 'B', items: []}]}])}));
          out.itemsNull = await r(m.setItems({items: '[{"caption": "A", "id": 1, "items": null}]'}));
          out.realArray = await r(m.setItems({items: [{caption: 'A', id: 1}]}));
          out.notObject = await r(m.setItems({items: '[1]'}));
          out.noItems = await r(m.updateItem({id: '1'}));
          out.missingId = await r(m.updateItem({caption: 'x'}));
          out.minusOne = await r(m.updateItem({id: '-1'}));
          out.word = await r(m.updateItem({id: 'word'}));
          out.set = await r(m.setItems({items: %s}));
          out.second = await r(m.setItems({items: '[{"caption": "Other", "id": 9}]'}));
          out.update = await r(m.updateItem({id: '3', caption: 'First twin'}));
          out.unknown = await r(m.updateItem({id: '404', caption: 'Nobody'}));
          out.trayWithoutHost = await r(window.twk.trayMenu.showIcon());
          return out;""" % json.dumps(json.dumps(menu))
        # The same name beside the executable: the payload's entry wins.
        os.makedirs(os.path.join(self.work, "www", "img"), exist_ok=True)
        with open(os.path.join(self.work, "www", "img", "red.png"), "wb") as f:
            f.write(png(BLUE))
        files = {"img/red.png": png(RED), "img/green.png": png(GREEN)}
        result, proc, wid = self.run_scenario("menubar", body, files, Name="Menu App")
        fail = lambda text: {"fail": text}  # noqa: E731
        self.assertEqual(result, {
            "missing": fail("Missing menu items"), "notJson": fail("Wrong menu items JSON"),
            "object": fail("Wrong menu items JSON"), "deepNoId": fail("Wrong menu item JSON"),
            "itemsNull": fail("Wrong menu item JSON"), "realArray": fail("The member items holds no text"),
            "notObject": fail("Menu item 0 of its array is not a JSON object"),
            "noItems": fail("No menu items"), "missingId": fail("Missing item ID"),
            "minusOne": fail("Wrong item ID"), "word": fail("Wrong item ID"),
            "set": {"ok": True}, "second": {"ok": True}, "update": {"ok": True}, "unknown": {"ok": True},
            "trayWithoutHost": {"ok": True}})

        window = self.desktop.wait_for_dialog(pid=proc.pid, roles=("frame",))
        # The first set menu stands: the second setItems changed nothing, and
        # updateItem renamed only File's Twin, the first in depth-first order.
        items = [name for name, _ in window.named("menu item")]
        self.assertEqual(sorted(items), sorted(["Open", "Locked", "First twin", "Twin copy", "Cut", "Help"]))
        self.assertEqual([name for name, _ in window.named("menu")], ["File", "Recent", "Edit"])

        # A click through the accessibility bus lands: its event arrives.
        window.activate("menu item", "Open")
        self.assertEqual(self.events(wid, r'^E:(.*)$'), ["main:11"])
        # The keyboard: the access keys given by "&" or assigned (Edit: E,
        # Cut: C, Recent: R, Help: H). An item with a submenu (even an empty
        # one) raises nothing, as the event of the next item shows.
        self.desktop.wait_for_active(wid)
        self.desktop.key("alt+e")
        self.wait_menu_open(proc.pid, "Cut")
        self.desktop.key("c")
        self.assertEqual(self.events(wid, r'^E:(.*main%3A21.*)$'), ["main:11", "main:21"])
        self.desktop.key("alt+f")
        self.wait_menu_open(proc.pid, "Recent")
        self.desktop.key("r")
        self.desktop.key("Escape")
        self.desktop.key("Escape")
        self.desktop.key("alt+h")
        self.assertEqual(self.events(wid, r'^E:(.*main%3A3%22.*)$'), ["main:11", "main:21", "main:3"])

        # The access key opens File; its images show, the payload's red one
        # rather than the blue file beside the executable, the disabled
        # item's green one greyed.
        self.desktop.key("alt+f")
        shot = os.path.join(self.desktop.log_dir, "menu-with-images.png")
        harness.poll(lambda: count_pixels(self.desktop.screenshot(shot), [RED])[0] >= 16 * 16, 20,
                     "the open File menu with its red image")
        red, blue, green = count_pixels(shot, [RED, BLUE, GREEN])
        self.assertEqual((red, blue, green), (16 * 16, 0, 0))

    def test_tray_icon_registers_with_the_watcher_and_reports_clicks(self):
        bus = dbus.bus.BusConnection(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        self.procs.append(self.desktop.start(["/usr/bin/python3", os.path.join(FIXTURES, "sni_watcher.py")]))
        harness.poll(lambda: bus.name_has_owner(WATCHER[0]), 20, "the test StatusNotifierWatcher")
        watcher = bus.get_object(*WATCHER)

        def registered():
            return [str(s) for s in watcher.Get(WATCHER[0], "RegisteredStatusNotifierItems",
                                                dbus_interface=dbus.PROPERTIES_IFACE)]

        tray = [
            {"caption": "Show", "id": 5, "image": "www/img/red.png"},
            {"caption": "-", "id": 0},
            {"caption": "More", "id": 6, "items": [{"caption": "Deep", "id": 7, "enabled": "false"}]},
            {"caption": "Hide icon", "id": 99}]
        body = EVENT_RECORDER + """
          const t = window.twk.trayMenu;
          window.twk.events.onTrayIconClick = record('icon');
          const item = record('tray');
          window.twk.events.onTrayMenuItemClick = function (id) {
            item(id); if (id === '99') t.hideIcon(); };
          return [await r(t.setItems({items: %s})), await r(t.updateItem({id: '7', caption: 'Deeper'})),
                  await r(t.showIcon())];""" % json.dumps(json.dumps(tray))
        result, proc, wid = self.run_scenario("tray", body, {"img/red.png": png(RED)}, Name="Tray App")
        self.assertEqual(result, [{"ok": True}] * 3)

        service = f"org.kde.StatusNotifierItem-{proc.pid}-1"
        harness.poll(lambda: service in registered(), 20, "the tray item registered with the watcher")
        item = bus.get_object(service, "/StatusNotifierItem")
        properties = item.GetAll(ITEM_INTERFACE, dbus_interface=dbus.PROPERTIES_IFACE)
        self.assertEqual(str(properties["ToolTip"][2]), "Tray App")
        width, height, argb = properties["IconPixmap"][0]
        self.assertEqual(len(argb), width * height * 4)
        self.assertGreater(width, 0)

        # The exported menu: separators, submenus, images and disabled items.
        menu = bus.get_object(service, str(properties["Menu"]))
        _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface=DBUSMENU_INTERFACE)

        def flat(node):
            for child in node[2]:
                props = child[1]
                yield int(child[0]), str(props.get("label", "")), str(props.get("type", "")), \
                    bool(props.get("enabled", True)), "icon-data" in props, str(props.get("children-display", ""))
                yield from flat(child)

        entries = list(flat(layout))
        self.assertEqual([e[1:] for e in entries], [
            ("_Show", "", True, True, ""), ("", "separator", True, False, ""), ("_More", "", True, False, "submenu"),
            ("_Deeper", "", False, False, ""), ("_Hide icon", "", True, False, "")])
        ids = {e[1]: e[0] for e in entries}

        item.Activate(dbus.Int32(0), dbus.Int32(0), dbus_interface=ITEM_INTERFACE)
        for label in ("_More", "_Show"):
            menu.Event(dbus.Int32(ids[label]), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                       dbus_interface=DBUSMENU_INTERFACE)
        self.assertEqual(self.events(wid, r'^E:(.*tray%3A5.*)$'), ["icon", "tray:5"])

        # The page hides the icon on "Hide icon": the watcher drops the item.
        menu.Event(dbus.Int32(ids["_Hide icon"]), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                   dbus_interface=DBUSMENU_INTERFACE)
        self.events(wid, r'^E:(.*tray%3A99.*)$')
        harness.poll(lambda: service not in registered(), 20, "the tray item gone from the watcher")
        self.assertFalse(bus.name_has_owner(service))


if __name__ == "__main__":
    unittest.main()
