"""The page's app, window and theme calls on a packed app, checked against
the window manager's view of the main window (X properties). One page runs
the whole sequence: after each step it writes what the calls answered to a
file of the app's folder (with the bridge) and waits until the test, having
checked the window, creates the step's go-file."""
import json
import os
import re
import shutil
import subprocess
import unittest

from apps import DesktopTest, PACKER, RUNTIME, TOP, harness, ini_text, packed_app

DEMO = os.path.join(TOP, "examples", "demo")
BOM = "\ufeff"

# The page's half of the step protocol, and `silent`: a call that must get
# no reply is proven silent by later calls' replies arriving first (the
# bridge answers in the order it is asked).
STEPS = """
  const twk = window.twk;
  async function step(name, value) {
    await twk.files.writeTextFile({filePath: DIR + name + '.json', contents: JSON.stringify(value)});
    while (!(await twk.files.fileExists({filePath: DIR + name + '.go'})))
      await new Promise(function (resolve) { setTimeout(resolve, 30); });
  }
  async function settle(p) { try { return {ok: await p}; } catch (e) { return {err: e}; } }
  async function silent(p) {
    let settled = false;
    p.then(function () { settled = true; }, function () { settled = true; });
    await twk.hello();
    await twk.hello();
    return !settled;
  }
  async function until(read, done) {
    for (let i = 0; i < 200; i++) {
      const value = await read();
      if (done(value)) return value;
      await new Promise(function (resolve) { setTimeout(resolve, 30); });
    }
    return await read();
  }
"""

SEQUENCE = """
  const w = twk.window;
  await step('start', {style: await w.getStyle(), state: await w.getState(), border: await w.getBorder(),
                       title: await w.getTitle(), size: await w.getSize(), zoom: await w.getZoom(),
                       full: await twk.app.inFullscreen(), args: await twk.app.getArgs(),
                       theme: await twk.themes.getTheme(), themes: await twk.themes.getThemes()});
  const styles = ['ontop', 'ONTOP', 'ontop', 'normal'];
  for (let i = 0; i < styles.length; i++)
    await step('style' + i, {set: await w.setStyle({style: styles[i]}), get: await w.getStyle()});
  const states = ['maximized', 'Normal', 'normal', 'minimized', 'normal'];
  for (let i = 0; i < states.length; i++)
    await step('state' + i, {set: await w.setState({state: states[i]}), get: await w.getState()});
  const borders = BORDERS;
  for (let i = 0; i < borders.length; i++)
    await step('border' + i, {silent: await silent(w.setBorder({border: borders[i]})), get: await w.getBorder()});
  await step('title', {set: await w.setTitle({title: TITLE}), get: await w.getTitle()});
  await w.setSize({top: '90', left: '110', width: '700', height: '500'});
  await step('size0', await until(w.getSize, function (s) { return s.width === 700 && s.height === 500; }));
  const sized = {set: await w.setSize({width: '800.7'})};
  sized.get = await until(w.getSize, function (s) { return s.width === 800; });
  await step('size1', sized);
  const width = window.innerWidth;
  const zoom = {set: await w.setZoom({factor: 1.5}), get: await w.getZoom()};
  zoom.ratio = await until(function () { return width / window.innerWidth; }, function (r) { return r > 1.4; });
  zoom.setComma = await w.setZoom({factor: '1,5'});
  zoom.afterComma = await w.getZoom();
  zoom.ratioAfter = await until(function () { return width / window.innerWidth; }, function (r) { return r < 1.1; });
  await step('zoom', zoom);
  await silent(w.setBorder({border: 'dialog'}));
  const entered = [await silent(twk.app.enterFullscreen()), await silent(twk.app.enterFullscreen())];
  await step('full0', {silent: entered, full: await twk.app.inFullscreen(), border: await w.getBorder(),
                       state: await w.getState()});
  await w.setState({state: 'normal'});
  await step('full1', {silent: await silent(twk.app.enterFullscreen()), full: await twk.app.inFullscreen()});
  await step('full2', {silent: [await silent(twk.app.exitFullscreen()), await silent(twk.app.exitFullscreen())],
                       full: await twk.app.inFullscreen(), border: await w.getBorder(), state: await w.getState()});
  const themes = {};
  for (const name of ['Carbon', 'windows10 dark', 'No Such Theme', 'Windows'])
    themes[name] = {set: await twk.themes.setTheme({name: name}), get: await twk.themes.getTheme()};
  await step('themes', themes);
  const missing = await settle(twk.app.navigate({}));
  const empty = await settle(twk.app.navigate({url: ''}));
  const moved = new Promise(function (resolve) { window.addEventListener('hashchange', resolve); });
  const answer = await twk.app.navigate({url: location.href + '#moved'});
  await moved;
  await step('navigate', {missing: missing, empty: empty, answer: answer, location: location.href});
  await twk.app.navigate({url: 'file:///second.html'});
"""

SECOND = """
  await step('second', {location: location.href});
"""

BORDER_NAMES = ["none", "single", "sizeable", "dialog", "sizeable", "toolwindow", "sizetoolwindow", "Dialog"]
TITLE = "Say \"hi\" \\ caf\u00e9 \u20ac \U0001f600"


def page(dir_name, body):
    return ("<!doctype html><html><head><meta charset='utf-8'><title>Window</title></head><body>"
            "<script>window.addEventListener('load', async function () { const DIR = " + json.dumps(dir_name)
            + ";" + STEPS + body + "});</script></body></html>")


class WindowCallsTest(DesktopTest):

    def setUp(self):
        super().setUp()
        self.steps = os.path.join(self.work, "steps-" + self.id().rsplit(".", 1)[-1])

    def wait_step(self, name):
        path = os.path.join(self.steps, name + ".json")
        harness.poll(lambda: os.path.exists(path), harness.DEFAULT_TIMEOUT, f"the page's step {name}")

        def read():
            with open(path, encoding="utf-8") as f:
                text = f.read()
            try:
                return {"value": json.loads(text[len(BOM):] if text.startswith(BOM) else text)}
            except json.JSONDecodeError:  # still being written
                return None
        return harness.poll(read, harness.DEFAULT_TIMEOUT, f"the step {name} written whole")["value"]

    def go(self, name):
        open(os.path.join(self.steps, name + ".go"), "w").close()

    # -- the window manager's view --------------------------------------------------

    def prop(self, wid, name):
        out = self.desktop._x("xprop", "-id", str(wid), "-notype", name, check=False)
        return out.split("=", 1)[1].strip() if "=" in out else ""

    def motif(self, wid):
        """(flags, functions, decorations) of _MOTIF_WM_HINTS; (0, 0, 0) without it."""
        values = [int(v, 16) for v in re.findall(r"0x[0-9a-fA-F]+", self.prop(wid, "_MOTIF_WM_HINTS"))]
        return tuple(values[:3]) if len(values) >= 3 else (0, 0, 0)

    def motif_decorated(self, wid):
        """Whether _MOTIF_WM_HINTS leaves the frame on (no hints: the default frame)."""
        flags, _, decorations = self.motif(wid)
        return not flags & 2 or decorations != 0

    def motif_functions(self, wid):
        """The frame's functions _MOTIF_WM_HINTS asks for; 1 is all of them."""
        flags, functions, _ = self.motif(wid)
        return functions if flags & 1 else 1

    def window_type(self, wid):
        return self.prop(wid, "_NET_WM_WINDOW_TYPE").replace("_NET_WM_WINDOW_TYPE_", "")

    def allowed(self, wid):
        return set(re.findall(r"_NET_WM_ACTION_(\w+)", self.prop(wid, "_NET_WM_ALLOWED_ACTIONS")))

    def frame_extents(self, wid):
        return [int(v) for v in re.findall(r"\d+", self.prop(wid, "_NET_FRAME_EXTENTS"))] or [0, 0, 0, 0]

    def wait_wm(self, what, check):
        """Polls until the window manager's view passes `check` (returns a falsy value or raises)."""
        last = [None]

        def passes():
            try:
                last[0] = check()
                return last[0] is None or last[0] is True
            except AssertionError as e:
                last[0] = e
                return False
        try:
            harness.poll(passes, harness.DEFAULT_TIMEOUT, what)
        except TimeoutError:
            self.fail(f"{what}: {last[0]}")

    def state_is(self, wid, present=(), absent=()):
        def check():
            state = self.desktop.window_state(wid)
            return set(present) <= state and not (set(absent) & state) or f"_NET_WM_STATE is {state}"
        self.wait_wm(f"_NET_WM_STATE with {present} and without {absent}", check)

    # -- the sequence ------------------------------------------------------------------

    def test_each_call_changes_the_window_as_the_window_manager_sees_it(self):
        files = {"index.html": page("steps-" + self.id().rsplit(".", 1)[-1] + "/", SEQUENCE.replace(
                     "BORDERS", json.dumps(BORDER_NAMES)).replace("TITLE", json.dumps(TITLE))),
                 "second.html": page("steps-" + self.id().rsplit(".", 1)[-1] + "/", SECOND)}
        app = packed_app(self.work, "window-calls", ini_text("org.e2e.window", WindowBorder="5"), files)
        proc = self.start(app, "one", "two words", "")
        wid = self.desktop.wait_for_window(pid=proc.pid)

        start = self.wait_step("start")
        self.assertEqual(start["args"], [app, "one", "two words", ""])
        self.assertEqual((start["style"], start["state"], start["border"], start["zoom"], start["full"]),
                         ("normal", "normal", "sizetoolwindow", "1", False))
        self.assertEqual(start["title"], "Test App org.e2e.window")
        self.assertEqual(set(start["size"]), {"top", "left", "width", "height"})
        self.assertEqual(start["theme"], "Windows")
        self.assertEqual(len(start["themes"]), 40)
        self.assertEqual(start["themes"], sorted(start["themes"], key=str.lower))
        self.assertIn("Windows10", start["themes"])
        self.go("start")

        # Style: only "ontop" written so keeps the window above the others.
        for index, on_top in enumerate((True, False, True, False)):
            answer = self.wait_step(f"style{index}")
            self.assertEqual(answer, {"set": True, "get": "ontop" if on_top else "normal"})
            self.state_is(wid, present={"ABOVE"} if on_top else (), absent=() if on_top else {"ABOVE"})
            self.go(f"style{index}")

        # State: "Normal" changes nothing; minimized hides the window.
        maximized = {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"}
        for index, (name, present, absent) in enumerate((
                ("maximized", maximized, {"HIDDEN"}), ("maximized", maximized, {"HIDDEN"}),
                ("normal", (), maximized | {"HIDDEN"}), ("minimized", {"HIDDEN"}, ()),
                ("normal", (), maximized | {"HIDDEN"}))):
            self.assertEqual(self.wait_step(f"state{index}"), {"set": True, "get": name}, index)
            self.state_is(wid, present, absent)
            self.go(f"state{index}")

        # Borders: the frame, the kind of window and what the frame offers
        # (the window manager keeps its minimize button on a dialog, which
        # asks for moving and closing only: 0x24).
        looks = {
            "none": (False, "NORMAL", {"RESIZE"}, set()),
            "single": (True, "NORMAL", set(), {"RESIZE"}),
            "sizeable": (True, "NORMAL", {"RESIZE", "MAXIMIZE_HORZ", "MINIMIZE"}, set()),
            "dialog": (True, "DIALOG", set(), {"RESIZE", "MAXIMIZE_HORZ"}),
            "toolwindow": (True, "UTILITY", set(), {"RESIZE"}),
            "sizetoolwindow": (True, "UTILITY", {"RESIZE"}, set()),
        }
        for index, name in enumerate(BORDER_NAMES):
            answer = self.wait_step(f"border{index}")
            expected = name if name in looks else "sizetoolwindow"  # other letter case: unchanged
            self.assertEqual(answer, {"silent": True, "get": expected}, name)
            decorated, kind, offered, refused = looks[expected]

            def check():
                seen = (self.motif_decorated(wid), self.window_type(wid))
                actions = self.allowed(wid)
                if seen != (decorated, kind) or not offered <= actions or refused & actions:
                    return f"decorated, type {seen}, actions {sorted(actions)}"
                if not decorated and self.frame_extents(wid) != [0, 0, 0, 0]:
                    return f"frame {self.frame_extents(wid)}"
                return True
            self.wait_wm(f"the {expected} border", check)
            self.assertEqual("SKIP_TASKBAR" in self.desktop.window_state(wid), kind == "UTILITY", name)
            self.assertEqual(self.motif_functions(wid), 0x24 if kind == "DIALOG" else 1, name)
            self.go(f"border{index}")

        self.assertEqual(self.wait_step("title"), {"set": True, "get": TITLE})
        self.assertEqual(self.desktop.window_title(wid), TITLE)
        self.go("title")

        # Size: position of the frame and size of the window; a fraction
        # counts by its whole part and the other values stay.
        size = self.wait_step("size0")
        self.assertEqual(size, {"top": 90, "left": 110, "width": 700, "height": 500})
        self.wait_wm("the window at 110, 90, 700 x 500", lambda: self.assertEqual(self.frame_rect(wid),
                                                                                 (110, 90, 700, 500)))
        self.go("size0")
        sized = self.wait_step("size1")
        self.assertEqual(sized, {"set": True, "get": {"top": 90, "left": 110, "width": 800, "height": 500}})
        self.wait_wm("the window 800 wide", lambda: self.assertEqual(self.frame_rect(wid), (110, 90, 800, 500)))
        self.go("size1")

        zoom = self.wait_step("zoom")
        self.assertEqual((zoom["set"], zoom["get"], zoom["setComma"], zoom["afterComma"]), (True, "1.5", False, "1"))
        self.assertAlmostEqual(zoom["ratio"], 1.5, delta=0.05)
        self.assertAlmostEqual(zoom["ratioAfter"], 1.0, delta=0.05)
        self.go("zoom")

        # Full screen from the dialog border: entered once, border none and
        # maximized, which covers this desktop (it has no panels).
        full = self.wait_step("full0")
        self.assertEqual(full, {"silent": [True, True], "full": True, "border": "none", "state": "maximized"})
        self.state_is(wid, present=maximized)
        self.wait_wm("the whole screen, no frame", lambda: self.assertEqual(
            (self.desktop.window_geometry(wid), self.frame_extents(wid)), ((0, 0, 1280, 800), [0, 0, 0, 0])))
        self.go("full0")
        # Restored by hand, a second enter changes nothing: the mode is on.
        self.assertEqual(self.wait_step("full1"), {"silent": True, "full": True})
        self.state_is(wid, absent=maximized)
        self.go("full1")
        # Leaving: state normal and the border of twk.ini, not dialog.
        self.assertEqual(self.wait_step("full2"), {"silent": [True, True], "full": False,
                                                    "border": "sizetoolwindow", "state": "normal"})
        self.state_is(wid, absent=maximized)
        self.wait_wm("the border of twk.ini", lambda: self.assertEqual(
            (self.motif_decorated(wid), self.window_type(wid)), (True, "UTILITY")))
        self.go("full2")

        themes = self.wait_step("themes")
        self.assertEqual(themes, {
            "Carbon": {"set": True, "get": "Carbon"},
            "windows10 dark": {"set": False, "get": "Windows10 Dark"},
            "No Such Theme": {"set": False, "get": "Windows10 Dark"},
            "Windows": {"set": True, "get": "Windows"},
        })
        self.go("themes")

        # Within the page, then to another page of the payload.
        self.assertEqual(self.wait_step("navigate"), {"missing": {"err": "Missing url"}, "empty": {"err": "Missing url"},
                                                      "answer": True, "location": "twk:///index.html#moved"})
        self.go("navigate")
        self.assertEqual(self.wait_step("second"), {"location": "twk:///second.html"})
        self.go("second")
        self.assertTrue(proc.is_running())

    def test_full_screen_from_a_fixed_size_border_is_maximized_every_time(self):
        """Entering full screen makes a fixed-size window resizable and asks
        for maximized in the same call; the window manager must learn the
        first before it judges the second, whatever its timing."""
        rounds = 8
        body = """
  for (let i = 0; i < ROUNDS; i++) {
    await silent(twk.window.setBorder({border: 'dialog'}));
    await step('fixed' + i, {border: await twk.window.getBorder()});
    await silent(twk.app.enterFullscreen());
    await step('full' + i, {full: await twk.app.inFullscreen()});
    await silent(twk.app.exitFullscreen());
    await step('left' + i, {full: await twk.app.inFullscreen()});
  }
""".replace("ROUNDS", str(rounds))
        name = "steps-" + self.id().rsplit(".", 1)[-1] + "/"
        app = packed_app(self.work, "full-rounds", ini_text("org.e2e.window.rounds", WindowBorder="5"),
                         {"index.html": page(name, body)})
        proc = self.start(app)
        wid = self.desktop.wait_for_window(pid=proc.pid)
        maximized = {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"}
        for index in range(rounds):
            self.assertEqual(self.wait_step(f"fixed{index}"), {"border": "dialog"})
            self.wait_wm("the dialog border", lambda: self.assertEqual(self.window_type(wid), "DIALOG"))
            self.state_is(wid, absent=maximized)
            self.go(f"fixed{index}")
            self.assertEqual(self.wait_step(f"full{index}"), {"full": True}, index)
            self.state_is(wid, present=maximized)
            self.go(f"full{index}")
            self.assertEqual(self.wait_step(f"left{index}"), {"full": False}, index)
            self.state_is(wid, absent=maximized)
            self.go(f"left{index}")
        self.assertTrue(proc.is_running())

    def test_sizes_and_places_from_the_page_stay_inside_the_work_area(self):
        """A window of 32767 x 32767 pixels made the engine grow to gigabytes
        and ended the app; the page's numbers are bounded by the work area
        (this desktop's whole screen: it has no panels)."""
        body = """
  const w = twk.window;
  await w.setSize({width: '100000', height: '100000'});
  await step('huge', {hello: await twk.hello()});
  await w.setSize({top: '100000', left: '-100000', width: '400', height: '300'});
  await step('far', {hello: await twk.hello()});
  await w.setSize({top: '-2147483648', left: '2147483647', width: '-5', height: '0x7fffffff'});
  await step('extremes', {hello: await twk.hello()});
"""
        name = "steps-" + self.id().rsplit(".", 1)[-1] + "/"
        app = packed_app(self.work, "window-bounds", ini_text("org.e2e.window.bounds"),
                         {"index.html": page(name, body)})
        proc = self.start(app)
        wid = self.desktop.wait_for_window(pid=proc.pid)
        screen_w, screen_h = self.desktop.size

        self.assertEqual(self.wait_step("huge"), {"hello": "2025.1"})
        self.wait_wm("the window grown from 800 x 600", lambda: self.assertGreater(
            self.desktop.window_geometry(wid)[2], 800))
        self.wait_wm("the window at most the screen", lambda: self.assertEqual(
            self.desktop.window_geometry(wid)[2:], (screen_w, screen_h)))
        self.go("huge")

        self.assertEqual(self.wait_step("far"), {"hello": "2025.1"})
        self.wait_wm("the window in the bottom left corner", lambda: self.assertEqual(
            self.frame_rect(wid), (0, screen_h - 300, 400, 300)))
        self.go("far")

        # The narrowest window the toolkit allows, at the right edge.
        self.assertEqual(self.wait_step("extremes")["hello"], "2025.1")
        self.wait_wm("the window moved to the top right", lambda: self.assertEqual(
            (self.frame_rect(wid)[1], self.frame_rect(wid)[0] > 400), (0, True)))
        left, top, width, height = self.frame_rect(wid)
        self.assertLess(left, screen_w)
        self.assertEqual(height, screen_h)
        self.go("extremes")
        self.assertTrue(proc.is_running())

    def frame_rect(self, wid):
        """Top-left corner of the frame and size of the window, as the page's getSize gives them."""
        x, y, w, h = self.desktop.window_geometry(wid)
        left, _, top, _ = self.frame_extents(wid)
        return (x - left, y - top, w, h)


class ZoomLocaleTest(DesktopTest):
    """getZoom writes the decimal separator of the user's locale; a locale
    with a comma is compiled into a private folder."""

    def test_zoom_is_written_with_the_locales_separator(self):
        locales = os.path.join(self.desktop.dir, "locales")
        os.makedirs(locales)
        made = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", os.path.join(locales, "de_DE.UTF-8")],
                              capture_output=True, text=True)
        if not os.path.isdir(os.path.join(locales, "de_DE.UTF-8")):
            self.skipTest("no German locale source to compile: " + made.stderr.strip())
        steps = os.path.join(self.work, "steps-zoom")
        body = ("await twk.window.setZoom({factor: 1.5});"
                "await step('zoom', {get: await twk.window.getZoom(), back: await twk.window.setZoom({factor: "
                "await twk.window.getZoom()}), after: await twk.window.getZoom()});")
        app = packed_app(self.work, "zoom-locale", ini_text("org.e2e.zoomlocale"), {"index.html": page("steps-zoom/", body)})
        self.start(app, LOCPATH=locales, LC_NUMERIC="de_DE.UTF-8")
        path = os.path.join(steps, "zoom.json")
        harness.poll(lambda: os.path.exists(path) and os.path.getsize(path) > 3, harness.DEFAULT_TIMEOUT, "the zoom step")
        with open(path, encoding="utf-8-sig") as f:
            self.assertEqual(json.load(f), {"get": "1,5", "back": False, "after": "1"})


class CloseRequestTest(DesktopTest):
    """Close requests as the window manager sends them, against a page whose
    script has stopped and against one that answers but refuses."""

    QUESTION = ("The application's page is not responding. Do you want to end the application? "
                "Anything not yet saved will be lost.")

    def app_with(self, name, script):
        """An app whose page runs `script` after load, with DIR its step folder."""
        steps = os.path.join(self.work, "steps-" + name)
        os.makedirs(steps)
        html = ("<!doctype html><html><head><meta charset='utf-8'><title>Close</title></head><body><script>"
                "window.addEventListener('load', async function () { const DIR = " + json.dumps("steps-" + name + "/")
                + ";" + script + "});</script></body></html>")
        return packed_app(self.work, name, ini_text("org.e2e.close." + name), {"index.html": html}), steps

    def questions(self, pid):
        return self.desktop._ask("windows", pid=pid, roles=list(harness.DIALOG_ROLES))

    def close_until_asked(self, wid, pid):
        """Sends close requests until the question shows; returns its window."""
        def ask():
            self.desktop.close_window(wid)
            try:
                return self.desktop.wait_for_dialog(pid=pid, timeout=1)
            except TimeoutError:
                return None
        return harness.poll(ask, harness.DEFAULT_TIMEOUT, "the question whether to end the app")

    def test_a_page_whose_script_stopped_is_ended_when_the_user_says_so(self):
        app, steps = self.app_with("stopped", """
  await twk.files.writeTextFile({filePath: DIR + 'looping', contents: 'x'});
  setTimeout(function () { while (true) {} }, 0);
""")
        proc = self.start(app)
        wid = self.desktop.wait_for_window(pid=proc.pid)
        harness.poll(lambda: os.path.exists(os.path.join(steps, "looping")), harness.DEFAULT_TIMEOUT,
                     "the page to start its endless loop")

        # Waiting keeps the app; the page is judged afresh after that.
        question = self.close_until_asked(wid, proc.pid)
        self.assertIn(self.QUESTION, question.texts())
        self.assertEqual(question.buttons(), ["End application", "Wait"])
        question.press("Wait")
        harness.poll(lambda: not self.questions(proc.pid), harness.DEFAULT_TIMEOUT, "the question to go")
        self.assertTrue(proc.is_running())
        self.assertIn(wid, self.desktop.client_windows())

        self.close_until_asked(wid, proc.pid).press("End application")
        self.assertEqual(proc.wait(), 0)

    def test_a_page_that_answers_and_refuses_keeps_the_window_without_a_question(self):
        """The page sees every close request and refuses each; the requests
        go on well past the time a stopped page is given."""
        app, steps = self.app_with("refusing", """
  const seen = [];
  twk.events.onCloseQuery = function () {
    seen.push(Date.now());
    twk.files.writeTextFile({filePath: DIR + 'seen.json', contents: JSON.stringify(seen)});
  };
  await twk.files.writeTextFile({filePath: DIR + 'ready', contents: 'x'});
""")
        proc = self.start(app)
        wid = self.desktop.wait_for_window(pid=proc.pid)
        harness.poll(lambda: os.path.exists(os.path.join(steps, "ready")), harness.DEFAULT_TIMEOUT, "the page")

        def seen():
            try:
                with open(os.path.join(steps, "seen.json"), encoding="utf-8-sig") as f:
                    return json.load(f)
            except (OSError, ValueError):  # not written yet, or being written
                return []

        def seen_since(before):
            self.assertEqual(self.questions(proc.pid), [], "the user was asked")
            return len(seen()) > before

        def one_more_close():
            before = len(seen())
            self.desktop.close_window(wid)
            harness.poll(lambda: seen_since(before), harness.DEFAULT_TIMEOUT, "the page to see the close request")
            times = seen()
            return times[-1] - times[0] >= 6000
        harness.poll(one_more_close, 60, "close requests over six seconds of the page's time")
        self.assertEqual(self.questions(proc.pid), [])
        self.assertTrue(proc.is_running())
        self.assertIn(wid, self.desktop.client_windows())


# The client area of a window in the theme Windows10 Dark.
DARK_WINDOW_BACKGROUND = (0x2B, 0x2B, 0x2B)


class DemoThemeTest(DesktopTest):
    """The demo app under a dark theme, for a person to look at."""

    def test_demo_under_a_dark_theme(self):
        project = os.path.join(self.work, "demo-project")
        shutil.copytree(DEMO, project)
        with open(os.path.join(project, "twk.ini"), "a") as f:
            f.write("Theme=Windows10 Dark\r\n")
        app = os.path.join(self.work, "demo-dark")
        subprocess.run([PACKER, "build", project, "-o", app, "--runtime", RUNTIME], check=True, capture_output=True)
        proc = self.start(app)
        wid = self.desktop.wait_for_window(pid=proc.pid)
        text = lambda: self.desktop.document_text(proc.pid) or ""  # noqa: E731
        harness.poll(lambda: "Windowed" in text() and "0 notes" in text(), 30, "the demo's Window card")
        self.assertIn("Native windows are drawn in the theme Windows10 Dark.", text())
        shot = os.path.join(os.environ.get("TWK_E2E_SHOTS", self.work), "demo-windows10-dark.png")
        os.makedirs(os.path.dirname(shot), exist_ok=True)
        # The theme's window background until the page's first frame shows.
        self.desktop.screenshot_when_painted(wid, shot, DARK_WINDOW_BACKGROUND)
        x, y, w, h = self.desktop.window_geometry(wid)
        # The page keeps its own colours: the theme is not the web content's.
        self.assertLess(max(harness.pixel(shot, x + w // 2, y + h - 5)), 60)


if __name__ == "__main__":
    unittest.main()
