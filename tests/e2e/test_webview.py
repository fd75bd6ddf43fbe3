"""The packed app's window and web view: files served from the payload, the
bridge, the window settings, the close handshake, new windows and foreign
pages. Scenario pages report through their title, which the main window
follows (DynamicAppTitle)."""
import http.server
import json
import os
import re
import threading
import time
import unittest

from apps import DesktopTest, harness, ini_text, new_window_proof, packed_app, write_script

PNG_1PX = bytes.fromhex(
    "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489"
    "0000000d49444154789c6360f8cfc0f01f0005000201a0d6d9f50000000049454e44ae426082")

RESULT = re.compile(r"^R:(.*)$")


def media_type(response):
    """The media type of a [status, Content-Type, text] answer, without parameters."""
    return response[1].split(";")[0].strip() if isinstance(response, list) and response[1] else None


def scenario(body):
    """A page that runs `body` (an async function body returning a value) on
    load and puts "R:" + JSON of the value into its title."""
    return ("<!doctype html><html><head><meta charset='utf-8'><title>start</title></head><body>"
            "<script>window.addEventListener('load', async function () {"
            "let value; try { value = await (async function () {" + body + "})(); }"
            "catch (e) { value = {error: String(e)}; }"
            "document.title = 'R:' + JSON.stringify(value); });</script></body></html>")


class ScenarioTest(DesktopTest):
    """Packed apps whose pages report through their title (DynamicAppTitle)."""

    def app(self, name, files, **keys):
        keys.setdefault("DynamicAppTitle", "1")
        return packed_app(self.work, name, ini_text("org.e2e." + name, **keys), files)

    def main_window(self, proc):
        return self.desktop.wait_for_window(pid=proc.pid)

    def wait_title(self, wid, pattern, timeout=20):
        regex = re.compile(pattern)
        return harness.poll(lambda: regex.search(self.desktop.window_title(wid)), timeout,
                            f"window title matching {pattern!r}")

    def run_scenario(self, name, body, files=None, env=None, timeout=20, **keys):
        """Runs `body` as the app's start page (see `scenario`); returns its
        value, the process and its main window."""
        files = dict(files or {})
        files["index.html"] = scenario(body)
        proc = self.start(self.app(name, files, **keys), **(env or {}))
        wid = self.main_window(proc)
        match = self.wait_title(wid, RESULT.pattern, timeout)
        return json.loads(match.group(1)), proc, wid


class WebViewTest(ScenarioTest):

    # -- files served from the payload -----------------------------------------

    def test_pages_and_resources_come_from_the_payload(self):
        files = {
            "css/site.css": "body { color: rgb(1, 2, 3); }",
            "js/app.js": "window.relativeScript = 'ran';",
            "js/abs.js": "window.absoluteScript = 'ran';",
            "js/module.js": "export const answer = 42;",
            "img/a.png": PNG_1PX,
            "img/LOGO.PNG": PNG_1PX,
            "img/shape.svg": "<svg xmlns='http://www.w3.org/2000/svg' width='7' height='5'></svg>",
            "data/x.txt": "payload text",
            "a b.txt": "with a space",
            "UP/FILE.JS": "// upper-case extension",
        }
        body = """
          function load(tag, attrs) { return new Promise(function (resolve) {
            const e = document.createElement(tag); Object.assign(e, attrs);
            e.onload = function () { resolve(tag === 'img' ? e.naturalWidth : 'ok'); };
            e.onerror = function () { resolve('error'); }; document.head.appendChild(e); }); }
          async function get(url) { try { const r = await fetch(url);
            return [r.status, r.headers.get('Content-Type'), await r.text()]; } catch (e) { return 'failed'; } }
          const css = await load('link', {rel: 'stylesheet', href: 'css/site.css'});
          let module; try { module = (await import('./js/module.js')).answer; } catch (e) { module = String(e); }
          return {
            location: location.href, css: css, color: getComputedStyle(document.body).color,
            relImg: await load('img', {src: 'img/a.png'}), absImg: await load('img', {src: 'file:///img/a.png'}),
            upperImg: await load('img', {src: 'img/LOGO.PNG'}), svg: await load('img', {src: 'img/shape.svg'}),
            relScript: (await load('script', {src: 'js/app.js'})) && window.relativeScript,
            absScript: (await load('script', {src: 'file:///js/abs.js'})) && window.absoluteScript,
            module: module, html: (await get('file:///index.html')).slice(0, 2),
            text: await get('file:///data/x.txt'), query: await get('file:///data/x.txt?v=3'),
            space: await get('file:///a%20b.txt'), upper: await get('file:///img/LOGO.PNG'),
            js: await get('file:///UP/FILE.JS'), beside: await get('file:///beside.txt'),
            missing: await get('file:///missing.txt') };"""
        with open(os.path.join(self.work, "beside.txt"), "w") as f:
            f.write("next to the executable")
        result, _, _ = self.run_scenario("files", body, files)
        self.assertEqual(result["location"], "twk:///index.html")
        # Each file works as what it is: the browser refuses a style sheet,
        # a module script or an SVG image served under another type.
        self.assertEqual((result["css"], result["color"]), ("ok", "rgb(1, 2, 3)"))
        self.assertEqual((result["relImg"], result["absImg"], result["upperImg"], result["svg"]), (1, 1, 1, 7))
        self.assertEqual((result["relScript"], result["absScript"], result["module"]), ("ran", "ran", 42))
        self.assertEqual(media_type(result["html"]), "text/html")
        self.assertIn(media_type(result["js"]), ("application/javascript", "text/javascript"))
        self.assertEqual(result["text"], [200, "text/plain; charset=utf-8", "payload text"])
        self.assertEqual(result["query"], [200, "text/plain; charset=utf-8", "payload text"])
        self.assertEqual(result["space"], [200, "text/plain; charset=utf-8", "with a space"])
        self.assertEqual(result["upper"][:2], [200, "image/png"])  # registered by the system
        self.assertEqual(result["js"][:2], [200, "application/javascript; charset=utf-8"])
        self.assertEqual(result["beside"], [200, "text/plain; charset=utf-8", "next to the executable"])
        self.assertEqual(result["missing"], "failed")

    def test_a_name_is_looked_up_in_the_payload_then_beside_the_executable_then_as_written(self):
        # The same absolute name in all three places, in two, and in one.
        literal = os.path.join(self.work, "literal")
        os.makedirs(literal, exist_ok=True)
        names = {"first": 3, "second": 2, "third": 1}
        files = {}
        for name, places in names.items():
            path = os.path.join(literal, name + ".txt")
            relative = path.lstrip("/")
            with open(path, "w") as f:
                f.write("literal")
            if places >= 2:
                beside = os.path.join(self.work, relative)
                os.makedirs(os.path.dirname(beside), exist_ok=True)
                with open(beside, "w") as f:
                    f.write("beside")
            if places == 3:
                files[relative] = "payload"
        gets = ", ".join(f"{name}: await get('file://{os.path.join(literal, name)}.txt')" for name in names)
        body = ("async function get(url) { try { return await (await fetch(url)).text(); }"
                " catch (e) { return 'failed'; } } return {" + gets + "};")
        result, _, _ = self.run_scenario("order", body, files)
        self.assertEqual(result, {"first": "payload", "second": "beside", "third": "literal"})

    def test_a_missing_page_gets_the_engines_error_page(self):
        app = self.app("missing", {"index.html": "<title>Start</title>"})
        proc = self.start(app, "org.e2e.missing", "file:///nowhere.html",
                          **new_window_proof(self.desktop, "org.e2e.missing"))
        self.main_window(proc)
        harness.poll(lambda: "file:///nowhere.html was not found" in (self.desktop.document_text(proc.pid) or ""),
                     harness.DEFAULT_TIMEOUT, "the engine's error page for the missing page")
        self.assertTrue(proc.is_running())

    def test_start_page_rules(self):
        files = {"pages/start.html": "<title>Start</title>", "about.html": "<title>About</title>"}
        app = self.app("startpage", files, IndexHtml="pages/start.html", AllowInstances="1")
        # Started as new windows of a running instance, with its proof.
        for args, title in (((), "Start"), (("org.e2e.startpage", "file:///about.html"), "About"),
                            (("org.e2e.startpage", "file:///about.html", "extra"), "Start")):
            with self.subTest(args=args):
                proc = self.start(app, *args, **new_window_proof(self.desktop, "org.e2e.startpage"))
                self.wait_title(self.main_window(proc), f"^{title}$")
                proc.kill()

    def test_permissions_are_granted_without_asking(self):
        # Granted, the location request gets as far as asking for a position
        # (which this machine cannot give: code 2), not refused (code 1).
        body = """return await new Promise(function (resolve) {
            navigator.geolocation.getCurrentPosition(function () { resolve('position'); },
                                                     function (e) { resolve(e.code); }); });"""
        result, _, _ = self.run_scenario("permissions", body)
        self.assertIn(result, ("position", 2))

    def test_dropped_files_do_not_replace_the_page(self):
        body = """const events = ['dragover', 'drop'].map(function (type) {
            const e = new Event(type, {cancelable: true}); window.dispatchEvent(e); return e.defaultPrevented; });
            return events;"""
        result, _, _ = self.run_scenario("drop", body)
        self.assertEqual(result, [True, True])

    # -- the bridge ----------------------------------------------------------------

    def test_bridge_calls_and_malformed_messages(self):
        body = """
          const replies = [];
          window.chrome.webview.addEventListener('message', function (e) { replies.push(e.data); });
          const hello = await window.twk.hello(), runtime = await window.twk.isRuntime();
          const post = function (m) { window.chrome.webview.postMessage(m); };
          post({id: '10001', uuid: 'string-id', data: {}});
          post({id: 10002.5, uuid: 'fraction', data: {}}); post({id: '1.5', uuid: 'fraction-text', data: {}});
          post({id: 'hello', uuid: 'word', data: {}}); post({id: 99999, uuid: 'unknown', data: {}});
          post({id: 10001, uuid: 'no-data'}); post({id: 10001, uuid: 'null-data', data: null});
          post('not a request'); post({uuid: 'no-id', data: {}});
          const both = await Promise.all([window.twk.hello(), window.twk.app.inFullscreen()]);
          await new Promise(function (r) { setTimeout(r, 800); });
          const after = await window.twk.hello();
          return {hello: hello, runtime: runtime, both: both, after: after,
                  raw: replies.filter(function (r) { return !/^[0-9a-f-]{36}$/.test(r.uuid); })};"""
        result, proc, _ = self.run_scenario("bridge", body)
        self.assertEqual(result["hello"], "2025.1")
        self.assertIs(result["runtime"], True)
        self.assertEqual(result["both"], ["2025.1", False])
        self.assertEqual(result["after"], "2025.1")
        # A call the bridge can name is answered, a failure where its data is
        # no object; what names no call gets nothing.
        no_object = {"success": False, "result": "The call's data is not an object"}
        self.assertEqual(result["raw"], [{"uuid": "string-id", "success": True, "result": "2025.1"},
                                         {"uuid": "no-data", **no_object}, {"uuid": "null-data", **no_object}])
        self.assertTrue(proc.is_running())

    def test_one_listener_serves_every_pending_call_and_each_reply_settles_its_own(self):
        # Many calls at once share one "message" listener, however many are
        # pending. Replies handed to the page out of order (through the page's
        # side of the channel, for calls the runtime does not answer) settle
        # exactly the call with their uuid, once; a call that cannot be posted
        # rejects with the error and awaits nothing.
        body = """
          const webview = window.chrome.webview, add = webview.addEventListener;
          let listeners = 0;
          webview.addEventListener = function (type) {
            if (type === 'message') listeners++;
            return add.apply(this, arguments); };
          const calls = [];
          for (let i = 0; i < 3000; ++i)
            calls.push(i % 3 === 0 ? window.twk.hello() : i % 3 === 1 ? window.twk.app.inFullscreen()
                       : window.twk.files.fileExists({}));
          const settled = await Promise.allSettled(calls);
          const wrong = settled.filter(function (s, i) {
            const want = i % 3 === 0 ? '2025.1' : i % 3 === 1 ? false : 'Missing filePath';
            return (i % 3 === 2 ? s.reason : s.value) !== want; }).length;
          const real = crypto.randomUUID.bind(crypto);
          let n = 0;
          crypto.randomUUID = function () { return 'fixed-' + (n++); };
          const fixed = [window.twk.call(99999, {}), window.twk.call(99999, {}), window.twk.call(99999, {})];
          crypto.randomUUID = real;
          const deliver = function (m) { webview.__twkDeliver(JSON.stringify(m)); };
          deliver({uuid: 'fixed-2', success: true, result: 'third'});
          deliver({uuid: 'unknown', success: true, result: 'nobody'});
          deliver({uuid: 'fixed-0', success: false, result: 'first failed'});
          deliver({uuid: 'fixed-0', success: true, result: 'first again'});
          deliver({uuid: 'fixed-1', success: true, result: 'second'});
          const out = (await Promise.allSettled(fixed)).map(function (s) { return s.status + ':' + (s.value || s.reason); });
          let unsendable;
          try { await window.twk.call(10001, {big: 1n}); } catch (e) { unsendable = e.name; }
          const after = await window.twk.hello();
          return {listeners: listeners, wrong: wrong, fixed: out, unsendable: unsendable, after: after};"""
        result, proc, _ = self.run_scenario("bridge-many", body, timeout=60)
        self.assertEqual(result, {"listeners": 1, "wrong": 0,
                                  "fixed": ["rejected:first failed", "fulfilled:second", "fulfilled:third"],
                                  "unsendable": "TypeError", "after": "2025.1"})
        self.assertTrue(proc.is_running())

    def test_deeply_nested_messages_are_refused_by_the_bound_and_the_bridge_serves_on(self):
        # Raw texts as the page's half of the channel carries them; the first
        # one shows that such a text reaches the dispatcher and is answered.
        # A call whose data nests too deep is answered with the bound; texts
        # that name no call get nothing.
        body = """
          const replies = [];
          window.chrome.webview.addEventListener('message', function (e) { replies.push(e.data); });
          const send = function (text) {
            window.dispatchEvent(new CustomEvent('twk-bridge-post', {detail: text})); };
          send('{"id": 10001, "uuid": "shallow", "data": {"x": [[{}]]}}');
          send('{"a":'.repeat(200000));
          send('{"id": 10001, "uuid": "deep", "data": {"x": ' + '['.repeat(200000) + ']'.repeat(200000) + '}}');
          send('"' + '['.repeat(200000) + '"');
          const after = await window.twk.hello();
          return {after: after, raw: replies.filter(function (r) { return !/^[0-9a-f-]{36}$/.test(r.uuid); })};"""
        result, proc, _ = self.run_scenario("bridge-deep", body)
        self.assertEqual(result, {"after": "2025.1", "raw": [
            {"uuid": "shallow", "success": True, "result": "2025.1"},
            {"uuid": "deep", "success": False,
             "result": "The message of hello nests objects and arrays deeper than the bridge's limit of 64 levels"}]})
        self.assertTrue(proc.is_running())

    # -- window settings --------------------------------------------------------------

    def frame_extents(self, wid):
        out = self.desktop._x("xprop", "-id", str(wid), "_NET_FRAME_EXTENTS", check=False)
        return [int(v) for v in re.findall(r"\d+", out.split("=")[-1])] if "=" in out else [0, 0, 0, 0]

    def test_default_window_is_800_by_600_centred_and_sizeable(self):
        proc = self.start(self.app("default-window", {"index.html": "<title>Default</title>"}))
        wid = self.main_window(proc)
        self.wait_title(wid, "^Default$")
        x, y, w, h = self.desktop.window_geometry(wid)
        self.assertEqual((w, h), (800, 600))
        self.assertLess(abs(x + w / 2 - 640), 20)
        self.assertLess(abs(y + h / 2 - 400), 40)
        self.desktop._x("xdotool", "windowsize", str(wid), "700", "500")
        harness.poll(lambda: self.desktop.window_geometry(wid)[2:] == (700, 500), 10, "the window to resize")
        self.assertNotIn("ABOVE", self.desktop.window_state(wid))

    def test_width_in_hexadecimal_and_size_limits(self):
        proc = self.start(self.app("limits", {"index.html": "<title>Limits</title>"}, Width="0x400",
                                   MinWidth="500", MinHeight="400", MaxWidth="1100", MaxHeight="700"))
        wid = self.main_window(proc)
        self.wait_title(wid, "^Limits$")
        self.assertEqual(self.desktop.window_geometry(wid)[2:], (1024, 600))
        for size, expected in (((300, 300), (500, 400)), ((1200, 1000), (1100, 700))):
            self.desktop._x("xdotool", "windowsize", str(wid), *map(str, size))
            harness.poll(lambda: self.desktop.window_geometry(wid)[2:] == expected, 10,
                         f"the window to be clamped to {expected}")

    def test_window_style_1_is_borderless_maximized_and_reports_fullscreen(self):
        result, _, wid = self.run_scenario("fullscreen", "return await window.twk.app.inFullscreen();",
                                           WindowStyle="1", WindowBorder="2", WindowState="0")
        self.assertIs(result, True)
        state = self.desktop.window_state(wid)
        self.assertTrue({"MAXIMIZED_VERT", "MAXIMIZED_HORZ"} <= state, state)
        self.assertEqual(self.frame_extents(wid), [0, 0, 0, 0])
        self.assertEqual(self.desktop.window_geometry(wid)[2:], (1280, 800))

    def test_window_state_2_leaves_the_window_normal(self):
        proc = self.start(self.app("state2", {"index.html": "<title>Normal</title>"}, WindowState="2"))
        wid = self.main_window(proc)
        self.wait_title(wid, "^Normal$")
        self.assertFalse(self.desktop.window_state(wid) & {"HIDDEN", "MAXIMIZED_VERT", "MAXIMIZED_HORZ"})
        self.assertEqual(self.desktop.window_geometry(wid)[2:], (800, 600))

    def test_window_order_1_stays_on_top(self):
        proc = self.start(self.app("ontop", {"index.html": "<title>Top</title>"}, WindowOrder="1"))
        wid = self.main_window(proc)
        harness.poll(lambda: "ABOVE" in self.desktop.window_state(wid), 10, "the window to stay on top")

    def test_title_follows_the_page_only_when_asked(self):
        # The page retitles itself, makes a bridge call (its reply comes after
        # the runtime has seen the new title) and then reports to the server.
        server = _serve(b"")
        try:
            def page(name):
                return ("<title>First</title><script>setTimeout(async function () { document.title = 'Second';"
                        " await window.twk.hello(); new Image().src = "
                        f"'http://127.0.0.1:{server.server_address[1]}/{name}-retitled'; }}, 300);</script>")
            proc = self.start(self.app("dynamic", {"index.html": page("dynamic")}))
            wid = self.main_window(proc)
            self.wait_title(wid, "^Second$")
            fixed = self.start(self.app("fixed-title", {"index.html": page("fixed")}, DynamicAppTitle="0"))
            fixed_wid = self.main_window(fixed)
            harness.poll(lambda: "/fixed-retitled" in server.paths, 20, "the fixed-title page to retitle itself")
            self.assertEqual(self.desktop.window_title(fixed_wid), "Test App org.e2e.fixed-title")
        finally:
            server.shutdown()
            server.server_close()

    # -- closing ------------------------------------------------------------------------

    def test_close_runs_the_page_handshake(self):
        proc = self.start(self.app("close-default", {"index.html": "<title>Ready</title>"}))
        wid = self.main_window(proc)
        self.wait_title(wid, "^Ready$")
        self.desktop.close_window(wid)
        self.assertEqual(proc.wait(), 0)

    def test_a_page_that_replaces_the_handler_keeps_the_window_open(self):
        page = ("<title>Ready</title><script>let asked = 0; twk.events.onCloseQuery = function () {"
                " asked += 1; document.title = 'asked ' + asked; };</script>")
        proc = self.start(self.app("close-kept", {"index.html": page}))
        wid = self.main_window(proc)
        self.wait_title(wid, "^Ready$")
        self.desktop.close_window(wid)
        self.wait_title(wid, "^asked 1$")
        self.desktop.close_window(wid)
        self.wait_title(wid, "^asked 2$")
        self.assertTrue(proc.is_running())

    def test_a_document_without_the_bridge_closes_on_request(self):
        # Each page lies where the bridge cannot answer: the close request
        # closes the window (no handshake).
        server = _serve(b"<!doctype html><title>foreign</title>")
        port = server.server_address[1]
        try:
            cases = (
                ("error page", {"IndexHtml": "nowhere.html"}, {}, None),
                ("web page", {}, {"index.html": f"<title>Go</title><script>setTimeout(function () {{"
                                                f" location.href = 'http://127.0.0.1:{port}/'; }}, 200);</script>"},
                 "^foreign$"),
                ("about:blank", {}, {"index.html": "<title>Go</title><script>setTimeout(function () {"
                                                   " location.href = 'about:blank'; }, 200);</script>"},
                 "^Test App org.e2e.close-aboutblank$"),
            )
            for name, keys, files, shown in cases:
                with self.subTest(name):
                    app_id = "close-" + name.split()[0].replace(":", "")
                    proc = self.start(self.app(app_id, files, **keys))
                    wid = self.main_window(proc)
                    if shown:
                        self.wait_title(wid, shown)
                    else:  # the engine's error page for the missing start page
                        harness.poll(lambda: "was not found" in (self.desktop.document_text(proc.pid) or ""),
                                     harness.DEFAULT_TIMEOUT, "the engine's error page")
                    self.desktop.close_window(wid)
                    self.assertEqual(proc.wait(), 0)
        finally:
            server.shutdown()

    def test_an_untitled_page_keeps_the_app_name_as_caption(self):
        files = {"index.html": "<title>Titled</title><a id=a href='untitled.html'>next</a>"
                               "<script>setTimeout(function () { document.getElementById('a').click(); }, 300);"
                               "</script>",
                 "untitled.html": "<p>no title</p><script>document.body.dataset.x = 1;</script>"}
        proc = self.start(self.app("untitled", files))
        wid = self.main_window(proc)
        self.wait_title(wid, "^Titled$")
        self.wait_title(wid, "^Test App org.e2e.untitled$")

    # -- navigation to app files -------------------------------------------------------------

    def test_app_documents_navigate_to_absolute_file_urls(self):
        # By script, by a clicked link and in a frame: each lands on the app
        # document with the bridge.
        target = ("<title>Sub</title><script>window.addEventListener('load', async function () {"
                  " document.title = 'Sub ' + location.href + ' ' + await window.twk.hello(); });</script>")
        frame = ("<title>Framed</title><script>window.addEventListener('load', function () {"
                 " top.document.title = 'Frame ' + location.href + ' ' + typeof window.twk.hello; });</script>")
        pages = {
            "script": "<title>Go</title><script>setTimeout(function () {"
                      " location.href = 'file:///sub/page.html'; }, 200);</script>",
            "link": "<title>Go</title><a id=a href='file:///sub/page.html'>go</a><script>setTimeout(function () {"
                    " document.getElementById('a').click(); }, 200);</script>",
            "frame": "<title>Go</title><iframe src='file:///sub/frame.html'></iframe>",
        }
        for how, page in pages.items():
            with self.subTest(how):
                proc = self.start(self.app("navigate-" + how, {"index.html": page, "sub/page.html": target,
                                                                "sub/frame.html": frame}))
                wid = self.main_window(proc)
                expected = ("Frame twk:///sub/frame.html function" if how == "frame"
                            else "Sub twk:///sub/page.html 2025.1")
                self.wait_title(wid, "^" + re.escape(expected) + "$")

    def test_the_history_leads_back_from_a_web_page_to_the_app(self):
        server = _serve(b"<!doctype html><title>foreign</title><script>"
                        b"setTimeout(function () { history.back(); }, 300);</script>")
        port = server.server_address[1]
        try:
            # Back from the web page, the app page is shown again (anew or
            # from the engine's page cache) and its bridge answers.
            page = ("<title>App</title><script>window.addEventListener('pageshow', function () {"
                    " if (sessionStorage.getItem('left')) {"
                    " window.twk.hello().then(function (v) { document.title = 'back ' + v; }); } else {"
                    " sessionStorage.setItem('left', '1');"
                    f" setTimeout(function () {{ location.href = 'http://127.0.0.1:{port}/'; }}, 300); }} }});</script>")
            proc = self.start(self.app("history", {"index.html": page}))
            wid = self.main_window(proc)
            self.wait_title(wid, "^foreign$")
            self.wait_title(wid, "^back 2025.1$")
        finally:
            server.shutdown()

    # -- drag and drop, developer tools -------------------------------------------------------

    def test_a_drag_inside_the_page_arrives_as_a_drop(self):
        page = ("<title>Drag</title><style>div{position:fixed;left:0;width:100%;height:40vh}"
                "#from{top:0;background:#c00}#to{top:50vh;background:#0c0}</style>"
                "<div id=from draggable=true></div><div id=to></div><script>"
                "const from = document.getElementById('from'), to = document.getElementById('to');"
                "from.addEventListener('dragstart', function (e) { e.dataTransfer.setData('text/plain', 'moved');"
                " document.title = 'dragging'; });"
                "to.addEventListener('dragover', function (e) { e.preventDefault(); });"
                "to.addEventListener('drop', function (e) { e.preventDefault();"
                " document.title = 'dropped ' + e.dataTransfer.getData('text/plain'); });</script>")
        proc = self.start(self.app("drag", {"index.html": page}))
        wid = self.main_window(proc)
        self.wait_title(wid, "^Drag$")
        x, y, w, h = self.desktop.window_geometry(wid)
        self.desktop._x("xdotool", "mousemove", "--window", str(wid), str(w // 2), str(h // 5), "mousedown", "1")
        # The pointer moves in steps, as a hand would, until the drag starts.
        for step in range(1, 40):
            self.desktop._x("xdotool", "mousemove", "--window", str(wid), str(w // 2), str(h // 5 + step * 2))
            if self.desktop.window_title(wid) == "dragging":
                break
        self.wait_title(wid, "^dragging$")
        for step in range(1, 11):
            self.desktop._x("xdotool", "mousemove", "--window", str(wid), str(w // 2),
                            str(h // 5 + (h * 7 // 10 - h // 5) * step // 10))
        self.desktop._x("xdotool", "mouseup", "1")
        self.wait_title(wid, "^dropped moved$")

    def inspector_windows(self, proc):
        return [w for w in self.desktop.client_windows()
                if self.desktop.window_pid(w) == proc.pid and self.desktop.window_title(w) == "Web Inspector"]

    def test_the_inspector_opens_with_its_keys_when_debugging_is_allowed(self):
        for n, (keys, debug) in enumerate((("F12", "1"), ("ctrl+shift+i", "1"), ("F12", "0"))):
            with self.subTest(keys=keys, debug=debug):
                page = ("<title>Debug</title><script>document.addEventListener('keydown', function (e) {"
                        " document.title = 'key ' + e.key; });</script>")
                proc = self.start(self.app(f"inspector-{n}", {"index.html": page}, AllowDebug=debug))
                wid = self.main_window(proc)
                self.wait_title(wid, "^Debug$")
                self.click_centre(wid)
                self.desktop.key("a")
                self.wait_title(wid, "^key a$")  # the page has the keyboard
                self.desktop.key(keys)
                if debug == "1":
                    harness.poll(lambda: self.inspector_windows(proc), 30, "the inspector window")
                else:
                    self.wait_title(wid, "^key F12$")
                    self.assertEqual(self.inspector_windows(proc), [])
                proc.kill()

    # -- new windows ------------------------------------------------------------------------

    def click_centre(self, wid):
        x, y, w, h = self.desktop.window_geometry(wid)
        self.desktop.click(wid, w // 2, h // 2)

    def app_processes(self, app):
        """Pids of the processes running this app's executable."""
        pids = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    if f.read().split(b"\0")[0] == app.encode():
                        pids.append(int(pid))
            except OSError:
                pass
        return sorted(pids)

    def test_a_blank_target_link_to_an_app_file_starts_a_new_instance(self):
        # The URL reaches the new instance as written, backslashes included.
        url = "file:///help.html?a=\\\\z&b=\\y"
        files = {
            "index.html": "<title>Links</title><style>a{display:block;height:100vh}</style>"
                          f"<a href='{url}' target='_blank'>help</a>",
            "help.html": "<title>Help</title>",
        }
        proc = self.start(self.app("newwindow", files))
        wid = self.main_window(proc)
        self.wait_title(wid, "^Links$")
        self.click_centre(wid)
        help_wid = self.desktop.wait_for_window(name_regex="^Help$")
        pid = self.desktop.window_pid(help_wid)
        self.adopt(pid)
        self.assertNotEqual(pid, proc.pid)
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            args = f.read().split(b"\0")[1:-1]
        self.assertEqual(args, [b"org.e2e.newwindow", url.encode()])
        self.assertEqual([w for w in self.desktop.client_windows() if self.desktop.window_pid(w) == proc.pid], [wid])
        self.assertEqual(self.desktop.window_title(wid), "Links", "the page is still there")

    def instances_of(self, app, proc):
        """The arguments of every running instance of `app` besides `proc`
        (new instances are not children of the one that starts them)."""
        found = []
        for entry in os.listdir("/proc"):
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    argv = [a.decode() for a in f.read().split(b"\0")[:-1]]
            except OSError:
                continue
            if argv and argv[0] == app and int(entry) != proc.pid:
                self.adopt(int(entry))
                found.append(argv[1:])
        return found

    def test_web_links_and_window_open_go_to_the_default_browser(self):
        # A test browser, the default handler of web addresses in this test's
        # private XDG folders, records each address it is given.
        home = os.path.join(self.work, "browser-home")
        record = os.path.join(home, "opened.txt")
        os.makedirs(home)
        browser = write_script(os.path.join(home, "test-browser"), f'echo "$1" >> "{record}"\n')
        applications = os.path.join(home, "data", "applications")
        os.makedirs(applications)
        with open(os.path.join(applications, "test-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Test Browser\n"
                    f"Exec={browser} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        with open(os.path.join(applications, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/http=test-browser.desktop\n"
                    "x-scheme-handler/https=test-browser.desktop\n")
        files = {"index.html": "<title>Web</title><style>a{display:block;height:50vh}</style>"
                               "<a href='http://127.0.0.1:9/link' target='_blank'>link</a>"
                               "<a href='#' onclick=\"window.open('https://127.0.0.1:9/open'); return false\">open</a>"}
        proc = self.start(self.app("weblink", files), XDG_DATA_HOME=os.path.join(home, "data"))
        wid = self.main_window(proc)
        self.wait_title(wid, "^Web$")
        x, y, w, h = self.desktop.window_geometry(wid)

        def opened():
            try:
                with open(record) as f:
                    return f.read().split()
            except FileNotFoundError:
                return []
        self.desktop.click(wid, w // 2, h // 4)
        harness.poll(lambda: opened() == ["http://127.0.0.1:9/link"], 20, "the link in the test browser")
        self.desktop.click(wid, w // 2, 3 * h // 4)
        harness.poll(lambda: len(opened()) == 2, 20, "the window.open address in the test browser")
        self.assertEqual(opened(), ["http://127.0.0.1:9/link", "https://127.0.0.1:9/open"])
        self.assertEqual(self.desktop.window_title(wid), "Web", "the page is still there")
        self.assertEqual(self.instances_of(os.path.join(self.work, "weblink"), proc), [])

    def test_a_web_page_gets_no_new_instance_and_an_app_page_one_per_click(self):
        # A web page in the main view or in a frame of an app page opens a
        # local file 25 times in one click: no instance may start. The app
        # page's own 25 calls in one click start exactly one.
        evil = "file://" + os.path.join(self.work, "evil.html")
        clicks = []
        foreign = ("<!doctype html><title>foreign</title><style>body{margin:0;height:100vh}</style><script>"
                   "document.addEventListener('click', function () {"
                   f" for (let i = 0; i < 25; i++) window.open('{evil}');"
                   " fetch('/clicked'); });</script>").encode()
        server = _serve(foreign, on_get=clicks.append)
        port = server.server_address[1]
        try:
            app_page = ("<title>Frames</title><style>body{margin:0}div,iframe{display:block;width:100%;"
                        "height:50vh;border:0}</style><div id=own></div>"
                        f"<iframe src='http://127.0.0.1:{port}/frame'></iframe><script>"
                        "document.getElementById('own').onclick = function () {"
                        " for (let i = 0; i < 25; i++) window.open('file:///help.html'); };</script>")
            files = {"index.html": app_page, "help.html": "<title>Help</title>",
                     "web.html": f"<title>Go</title><script>location.href = 'http://127.0.0.1:{port}/main';"
                                 "</script>"}
            app = self.app("foreign-open", files)
            # Where the web page is, how the app is started and where its
            # page lies (as a fraction of the window's height).
            for where, args, at in (("frame", (), 0.75), ("main", ("org.e2e.foreign-open", "file:///web.html"), 0.5)):
                with self.subTest(where=where):
                    proc = self.start(app, *args, **new_window_proof(self.desktop, "org.e2e.foreign-open"))
                    wid = self.main_window(proc)
                    self.wait_title(wid, "^(Frames|foreign)$")
                    harness.poll(lambda: "/" + where in clicks, 20, f"the web page in the {where}")
                    x, y, w, h = self.desktop.window_geometry(wid)
                    self.desktop.click(wid, w // 2, int(h * at))
                    # window.open returns once the runtime has answered, so
                    # when the page reports the click every answer is given.
                    harness.poll(lambda: clicks.count("/clicked") == (1 if where == "frame" else 2), 20,
                                 "the click in the web page")
                    self.assertEqual(self.instances_of(app, proc), [])
                    if where == "frame":
                        self.desktop.click(wid, w // 2, h // 4)
                        self.desktop.wait_for_window(name_regex="^Help$")
                        self.assertEqual(self.instances_of(app, proc),
                                         [["org.e2e.foreign-open", "file:///help.html"]])
                    for instance in self.procs:
                        instance.kill()
        finally:
            server.shutdown()

    # -- foreign pages ------------------------------------------------------------------------

    def test_a_foreign_page_has_no_bridge_and_cannot_forge_messages(self):
        foreign = (b"<!doctype html><title>foreign</title><script>"
                   b"const kinds = [typeof window.twk, typeof (window.webkit && window.webkit.messageHandlers"
                   b" && window.webkit.messageHandlers.twk), typeof (window.chrome && window.chrome.webview),"
                   b" typeof (window.webkit && window.webkit.messageHandlers"
                   b" && window.webkit.messageHandlers['twk-part'])];"
                   b"const forged = JSON.stringify({id: 50001, uuid: 'forged', data: {}});"
                   b"try { window.webkit.messageHandlers.twk.postMessage(forged); } catch (e) {}"
                   b"window.dispatchEvent(new CustomEvent('twk-bridge-post', {detail: forged}));"
                   b"setTimeout(function () { document.title = 'F:' + kinds.join(','); }, 300);</script>")
        server = _serve(foreign)
        try:
            port = server.server_address[1]
            page = f"<title>Go</title><script>location.href = 'http://127.0.0.1:{port}/';</script>"
            proc = self.start(self.app("foreign", {"index.html": page}))
            wid = self.main_window(proc)
            self.wait_title(wid, "^F:")
            self.assertEqual(self.desktop.window_title(wid), "F:undefined,undefined,undefined,undefined")
            time.sleep(1.5)
            self.assertTrue(proc.is_running(), "a forged app.close was dispatched")
        finally:
            server.shutdown()
            server.server_close()


def _serve(page, on_get=None):
    """A local web server answering every request with page; `paths` lists
    the paths asked for, in order, and on_get is called with each."""
    paths = []

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            paths.append(self.path)
            if on_get:
                on_get(self.path)
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.end_headers()
            self.wfile.write(page)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.paths = paths
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


if __name__ == "__main__":
    unittest.main()
