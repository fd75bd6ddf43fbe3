"""The Windows runtime under Wine: packed apps (twk-pack with the MinGW
runtime) started on a private Wine desktop, their windows read and driven by
the probe program."""
import json
import os
import shutil
import subprocess
import unittest

import winedesk
from harness import pixel
from winedesk import WineDesktop, texts_of

VK_RETURN, VK_F10, VK_DOWN = 0x0D, 0x79, 0x28
WM_COMMAND, WM_KEYDOWN, WM_CONTEXTMENU, IDOK = 0x0111, 0x0100, 0x007B, 1
# The callback messages of the runtime's notification-area icons (tray
# menu, notifications) and the balloon's click.
TRAY_CALLBACK, BALLOON_CALLBACK, NIN_BALLOONUSERCLICK = 0x8000 + 0x72, 0x8000 + 0x73, 0x0405
# The call the page's default close-query handler makes: app.close.
CLOSE_CALL = {"id": 50001, "uuid": "close", "data": {}}


def page_event(script):
    """A menu event's script as the runtime hands it to the engine: run only
    while the document shown is an app document."""
    return "if (window.location.protocol === 'file:') { " + script + " }"


ICON = os.path.join(winedesk.TOP, "resources", "icons", "twk.ico")
SCREENSHOTS = os.environ.get("TWK_SCREENSHOT_DIR", os.path.join(winedesk.WIN_BUILD, "screenshots"))

# The start-up texts of three languages: caption of the offer, the offer,
# its buttons in layout order, the error caption and the text shown after
# declining.
LANGUAGES = [
    {"lang": "es_ES.UTF-8", "confirm": "Confirmar", "error": "Error", "buttons": ["Aceptar", "Cancelar"],
     "offer": "El Microsoft WebView2 runtime es necesario para esta aplicación. ¿Quiere instalarlo ahora?",
     "declined": "Esta aplicación no puede continuar y se cerrará ahora."},
    {"lang": "fr_FR.UTF-8", "confirm": "Confirmer", "error": "Erreur", "buttons": ["J'accepte", "Annuler"],
     "offer": "Le runtime Microsoft WebView2 est requis pour exécuter cette application. "
              "Voulez-vous l'installer maintenant?",
     "declined": "Cette application ne peut pas continuer et sera fermée maintenant."},
    {"lang": "C.UTF-8", "confirm": "Confirm", "error": "Error", "buttons": ["Accept", "Cancel"],
     "offer": "The Microsoft WebView2 runtime is required to run this application. Do you want to install it now?",
     "declined": "This application cannot continue and will be closed now."},
]


def pack(workdir, name, settings, loader, installer=None, rewrite=(), pages=None, files=None):
    """A packed Windows app: twk.ini from settings, a www folder of `pages`
    (name to bytes; by default one start page), and `files` (name to bytes)
    beside twk.ini."""
    project = os.path.join(workdir, name + "-project")
    os.makedirs(os.path.join(project, "www"))
    for page, content in (pages or {"index.html": b"<!doctype html><title>Start</title>"}).items():
        os.makedirs(os.path.dirname(os.path.join(project, "www", page)), exist_ok=True)
        with open(os.path.join(project, "www", page), "wb") as f:
            f.write(content)
    for file, content in (files or {}).items():
        with open(os.path.join(project, file), "wb") as f:
            f.write(content)
    with open(os.path.join(project, "twk.ini"), "w", newline="") as f:
        f.write("[App]\r\n" + "".join(f"{k}={v}\r\n" for k, v in dict({"DirName": "www"}, **settings).items()))
    out = os.path.join(workdir, name + ".exe")
    args = [winedesk.PACKER, "build", project, "-o", out, "--runtime", winedesk.RUNTIME, "--loader", loader]
    if installer:
        args += ["--installer", installer]
    args += list(rewrite)
    subprocess.run(args, check=True, capture_output=True)
    return out


class WindowsRuntimeTest(unittest.TestCase):
    desk = None

    @classmethod
    def setUpClass(cls):
        winedesk.skip_unless_built(winedesk.RUNTIME, winedesk.PROBE, winedesk.PACKER)
        cls.desk = WineDesktop()
        cls.work = os.path.join(cls.desk.dir, "apps")
        os.makedirs(cls.work)

    @classmethod
    def tearDownClass(cls):
        if cls.desk:
            cls.desk.close()

    def tearDown(self):
        self.desk.end_programs()

    def ended(self, proc):
        """The program's exit code, once it has ended."""
        winedesk.poll(lambda: proc.poll() is not None, winedesk.TIMEOUT, "the app to end")
        return proc.returncode

    def close_cleanly(self, page, pid, proc, exe, title):
        """Closes the played app's window, its page agreeing: the app ends
        with 0, the engine having seen no misuse and kept nothing."""
        page.command(pid, "answer", "twk.events.onCloseQuery();", json.dumps(CLOSE_CALL))
        page.wait_line(pid, "answer")
        self.desk.close_box(exe, title)
        self.assertEqual(self.ended(proc), 0)
        lines = page.lines(pid)
        self.assertEqual(lines[-1], ["exit", "0", "0"], "engine objects or references were left")
        self.assertEqual([f for f in lines if f[0] == "fault"], [])

    def test_installer_offer_speaks_the_users_language_and_declining_ends_with_0(self):
        for number, case in enumerate(LANGUAGES):
            # The last app also has its icon and version information
            # rewritten: its start-up must still find the payload.
            rewrite = ("--icon", ICON, "--company-name", "Rewritten Co", "--file-version", "2.3.4.5") \
                if number == len(LANGUAGES) - 1 else ()
            with self.subTest(lang=case["lang"], rewritten=bool(rewrite)):
                app_id = f"offer{number}"
                app = pack(self.work, app_id, {"ID": app_id, "Name": "Offer", "EdgeInstaller": "1"},
                           winedesk.LOADER_MISSING, winedesk.TEST_INSTALLER, rewrite)
                proc = self.desk.start(app, lang=case["lang"])
                exe = os.path.basename(app)
                offer = self.desk.wait_window(exe, case["confirm"])
                self.assertEqual(texts_of(offer, "Static")[-1], case["offer"])
                self.assertEqual(texts_of(offer, "Button"), case["buttons"])
                data = os.path.join(self.desk.local_app_data(), app_id)
                self.assertTrue(os.path.isfile(os.path.join(data, "Win64", "WebView2LoaderWin64.dll")))

                self.desk.press(exe, case["confirm"], case["buttons"][1])
                declined = self.desk.wait_window(exe, case["error"])
                self.assertEqual(texts_of(declined, "Static")[-1], case["declined"])
                self.assertEqual(texts_of(declined, "Button"), case["buttons"][:1])
                # Declining takes away what the start made in the user's folder.
                self.assertFalse(os.path.exists(data))
                self.desk.press(exe, case["error"], case["buttons"][0])
                self.assertEqual(self.ended(proc), 0)

    def test_accepted_offer_runs_the_installer_elevated_behind_the_splash(self):
        started = os.path.join(self.desk.dir, "installer-started")
        gate = os.path.join(self.desk.dir, "installer-gate")
        app = pack(self.work, "splash", {"ID": "splash", "Name": "Splash", "EdgeInstaller": "1",
                                         "InstallFormColor": "3355443", "InstallIndicatorType": "2"},
                   winedesk.LOADER_MISSING, winedesk.TEST_INSTALLER)
        proc = self.desk.start(app, env={"TWK_TEST_INSTALLER_STARTED": winedesk.windows_path(started),
                                         "TWK_TEST_INSTALLER_GATE": winedesk.windows_path(gate)})
        self.desk.wait_window("splash.exe", "Confirm")
        self.desk.press("splash.exe", "Confirm", "Accept")
        splash = self.desk.wait_window("splash.exe", "EdgeInstallerForm")
        self.assertEqual(splash["client"], (80, 80))
        winedesk.poll(lambda: os.path.exists(started), winedesk.TIMEOUT, "the installer to start")
        with open(started, "rb") as f:
            command_line = f.read().decode("utf-16-le")
        self.assertIn("WebView2Installer.exe", command_line)
        self.assertTrue(command_line.endswith("/silent /install"), command_line)
        self.desk.screenshot(os.path.join(SCREENSHOTS, "splash.png"))

        # The installer ends without having installed the engine.
        open(gate, "w").close()
        failed = self.desk.wait_window("splash.exe", "Error")
        self.desk.wait_gone("splash.exe", "EdgeInstallerForm")
        self.assertEqual(texts_of(failed, "Static")[-1],
                         "You cancel the installation of Microsoft WebView2 runtime, This application cannot "
                         "continue and will be closed now.")
        self.desk.press("splash.exe", "Error", "Accept")
        self.assertEqual(self.ended(proc), 0)
        self.assertFalse(os.path.exists(os.path.join(self.desk.local_app_data(), "splash")))

    def test_installer_offer_screenshot(self):
        app = pack(self.work, "shot", {"ID": "shot", "Name": "Shot", "EdgeInstaller": "1"},
                   winedesk.LOADER_MISSING, winedesk.TEST_INSTALLER)
        proc = self.desk.start(app)
        self.desk.wait_window("shot.exe", "Confirm")
        self.desk.screenshot(os.path.join(SCREENSHOTS, "installer-offer.png"))
        self.desk.close_box("shot.exe", "Confirm")  # the close box declines too
        self.desk.wait_window("shot.exe", "Error")
        self.desk.press("shot.exe", "Error", "Accept")
        self.assertEqual(self.ended(proc), 0)

    def test_password_form_accepts_the_password_and_cancels_on_its_close_box(self):
        settings = {"ID": "locked", "Name": "Locked App", "Password": "s3cret Key", "Theme": "Carbon"}
        app = pack(self.work, "locked", settings, winedesk.LOADER_PRESENT)

        exe = "locked.exe"
        proc = self.desk.start(app)
        form = self.desk.wait_window(exe, "Locked App", "Edit")
        self.assertEqual(form["client"], (308, 71))
        self.assertEqual([cls for cls, _ in form["controls"]], ["Edit"])
        # The dark theme's palette colours the form's client area (once it
        # is drawn).
        x, y, w, h = form["frame"]

        def dark():
            shot = self.desk.screenshot(os.path.join(SCREENSHOTS, "password-dark.png"))
            return max(pixel(shot, x + w // 2, y + h - 8)) < 100
        winedesk.poll(dark, 30, "the form's background to be dark")
        # A text that is not the password leaves the form open.
        self.desk.type(exe, "Locked App", "s3cret", "Edit")
        self.desk.type(exe, "Locked App", "!", "Edit")
        # (the password typed after it would follow the wrong text: the form
        # is closed and opened again)
        self.desk.close_box(exe, "Locked App", "Edit")
        self.assertEqual(self.ended(proc), 0)
        self.assertEqual(self.desk.count(exe, "Locked App"), 0)

        proc = self.desk.start(app)
        self.desk.wait_window(exe, "Locked App", "Edit")
        self.desk.type(exe, "Locked App", "s3cret Key", "Edit")
        # The form closes by itself and the main window opens.
        self.desk.wait_window(exe, "Locked App", "!Edit")
        self.desk.wait_gone(exe, "Locked App", "Edit")
        self.assertIsNone(proc.poll())
        self.desk.close_box(exe, "Locked App")
        self.assertEqual(self.ended(proc), 0)

    def test_second_plain_start_ends_silently_while_the_first_runs(self):
        app = pack(self.work, "single", {"ID": "single-app", "Name": "Single"}, winedesk.LOADER_PRESENT)
        first = self.desk.start(app)
        self.desk.wait_window("single.exe", "Single")
        second = self.desk.start(app)
        self.assertEqual(self.ended(second), 0)
        self.assertIsNone(first.poll())
        # The second start showed nothing: one window of the app, the first's.
        self.assertEqual(self.desk.count("single.exe", "Single"), 1)
        self.desk.close_box("single.exe", "Single")
        self.assertEqual(self.ended(first), 0)

    def test_packed_app_runs_its_page_against_the_test_engine(self):
        """One packed app, its page played by the test engine (a stand-in
        for the WebView2 runtime, which Wine does not have): start page,
        bridge calls, title, menu keys, a new window and the close handshake."""
        index = "<!doctype html><title>Start</title><p>Grüße</p>".encode()
        other = b"<!doctype html><title>Other</title>"
        exe, app_id, name = "played.exe", "played-app", "Played App"
        app = pack(self.work, "played", {"ID": app_id, "Name": name, "Width": "640", "Height": "480",
                                         "DynamicAppTitle": "1"},
                   winedesk.TEST_ENGINE, pages={"index.html": index, "other.html": other})
        page = winedesk.PlayedPage(os.path.join(self.desk.dir, "played-page"))
        proc = self.desk.start(app, env=page.env())

        # The main window with the caption and outer size of twk.ini.
        window = self.desk.wait_window(exe, name)
        self.assertEqual(window["frame"][2:], (640, 480))
        pid = page.wait_new_process()
        # The environment was made with the per-user data folder.
        data = "C:\\users\\" + os.path.basename(os.path.dirname(os.path.dirname(self.desk.local_app_data()))) \
            + "\\AppData\\Local\\" + app_id + "\\Win64\\"
        created = [f[1] for f in page.lines(pid) if f[1].startswith("CreateCoreWebView2EnvironmentWithOptions")]
        self.assertEqual(len(created), 1, created)
        self.assertEqual(created[0].split(" ")[2].lower(), data.lower())
        # The start page, requested as its file:/// URL, came from the payload.
        _, served = page.wait_line(pid, "served", "file:///index.html")
        # Payload entries are stored, so they can answer byte ranges.
        self.assertEqual(served[2:], ["200", "OK", "Content-Type: text/html; charset=utf-8\r\nAccept-Ranges: bytes",
                                      index.hex()])

        # Bridge calls from the app document get their replies; a message
        # from any other document gets none.
        note = os.path.join(self.desk.dir, "note.txt")
        calls = [("https://example.com/", {"id": 10001, "uuid": "foreign", "data": {}}),
                 ("file:///index.html", {"id": 10001, "uuid": "hello", "data": {}}),
                 ("file:///index.html", {"id": 30003, "uuid": "write", "data": {
                     "filePath": winedesk.windows_path(note), "contents": "written by\nthe page"}}),
                 ("file:///index.html", {"id": 30001, "uuid": "exists", "data": {
                     "filePath": winedesk.windows_path(note)}}),
                 ("file:///index.html", {"id": 12001, "uuid": "menu", "data": {"items": json.dumps(
                     [{"id": 1, "caption": "&File", "items": [{"id": 11, "caption": "&Open"}]}])}})]
        after = len(page.lines(pid))
        for source, message in calls:
            page.command(pid, "post", source, json.dumps(message))
        page.wait_line(pid, "posted", '{"uuid": "menu", "success": true, "result": true}', after=after)
        posted = [f[1] for f in page.lines(pid)[after:] if f[0] == "posted"]
        self.assertEqual(posted, ['{"uuid": "hello", "success": true, "result": "2025.1"}',
                                  '{"uuid": "write", "success": true, "result": true}',
                                  '{"uuid": "exists", "success": true, "result": true}',
                                  '{"uuid": "menu", "success": true, "result": true}'])
        with open(note, "rb") as f:
            self.assertEqual(f.read(), b"\xef\xbb\xbfwritten by\r\nthe page\r\n")

        # With DynamicAppTitle the window follows the document's title.
        page.command(pid, "title", "Page Title ✓")
        self.desk.wait_window(exe, "Page Title ✓")

        # Keys pressed in the page: those of the menu bar run there and are
        # kept from the page; any other reaches the page. (kind, key, lParam)
        keys = [("a plain letter", 0, ord("A"), 0x001E0001, "0"),
                ("Alt and a letter no menu has", 2, ord("X"), 0x202D0001, "0"),
                ("Alt and the File menu's access key", 2, ord("F"), 0x20210001, "1")]
        for label, kind, key, data_bits, handled in keys:
            with self.subTest(label):
                after = page.command(pid, "key", kind, key, hex(data_bits))
                self.assertEqual(page.wait_line(pid, "key", str(key), after=after)[1][2], handled)
        # The File menu is open with its first item selected: Enter runs it.
        after = len(page.lines(pid))
        self.desk.key(exe, "Page Title ✓", VK_RETURN)
        page.wait_line(pid, "call", "ExecuteScript " + page_event('twk.events.onMainMenuItemClick("11");'), after=after)
        # F10 activates the menu bar: Enter opens File, Enter runs Open.
        after = page.command(pid, "key", 2, VK_F10, hex(0x20440001))
        self.assertEqual(page.wait_line(pid, "key", str(VK_F10), after=after)[1][2], "1")
        self.desk.key(exe, "Page Title ✓", VK_RETURN)
        self.desk.key(exe, "Page Title ✓", VK_RETURN)
        page.wait_line(pid, "call", "ExecuteScript " + page_event('twk.events.onMainMenuItemClick("11");'), after=after)

        # A link to an app page that asks for a new window starts a second
        # instance on that page.
        after = page.command(pid, "newwindow", "file:///other.html")
        self.assertEqual(page.wait_line(pid, "newwindow", after=after)[1][1:], ["file:///other.html", "1"])
        second = page.wait_new_process({pid})
        page.wait_line(second, "call", "Navigate file:///other.html")
        _, served = page.wait_line(second, "served", "file:///other.html")
        self.assertEqual(served[-1], other.hex())
        self.desk.wait_window(exe, name)
        # Closed, the second instance ends; the first goes on.
        page.command(second, "answer", "twk.events.onCloseQuery();", json.dumps(CLOSE_CALL))
        page.wait_line(second, "answer")
        self.desk.close_box(exe, name)
        page.wait_line(second, "exit")
        self.assertIsNone(proc.poll())

        # The close handshake: the page is asked; unanswered, the window stays.
        after = len(page.lines(pid))
        self.desk.close_box(exe, "Page Title ✓")
        page.wait_line(pid, "call", "ExecuteScript twk.events.onCloseQuery();", after=after)
        after = page.command(pid, "post", "file:///index.html", json.dumps({"id": 10001, "uuid": "still", "data": {}}))
        page.wait_line(pid, "posted", '{"uuid": "still", "success": true, "result": "2025.1"}', after=after)
        self.assertEqual(self.desk.count(exe, "Page Title ✓"), 1)
        # The page's own handler answers with app.close: the app ends with 0.
        page.command(pid, "answer", "twk.events.onCloseQuery();", json.dumps(CLOSE_CALL))
        page.wait_line(pid, "answer")
        self.desk.close_box(exe, "Page Title ✓")
        self.assertEqual(self.ended(proc), 0)
        # Every engine object was released and no reference of the runtime's
        # objects was left with the engine; the engine saw no misuse.
        for process in (pid, second):
            with self.subTest(process=process):
                lines = page.lines(process)
                self.assertEqual(lines[-1], ["exit", "0", "0"])
                self.assertEqual([f for f in lines if f[0] == "fault"], [])

    def test_script_dialogs_show_the_apps_name_and_answer_the_engine(self):
        """The page's script dialogs (opened by the test engine, a stand-in
        for the WebView2 runtime) are the runtime's own, titled with the
        app's Name instead of the page's address; the button pressed (and a
        prompt's text) reaches the engine once the dialog closes."""
        exe, name = "dialogs.exe", "Dialog Äpp"
        app = pack(self.work, "dialogs", {"ID": "dialogs-app", "Name": name}, winedesk.TEST_ENGINE)
        page = winedesk.PlayedPage(os.path.join(self.desk.dir, "dialogs-page"))
        self.desk.start(app, env=page.env())
        self.desk.wait_window(exe, name)
        pid = page.wait_new_process()
        page.wait_line(pid, "served", "file:///index.html")
        # kind, message, a control only the dialog has, text typed, button,
        # the engine's answer
        cases = [(0, "Saved ✓", "Button", None, "OK", ["Accept"]),
                 (1, "Delete it?", "Button", None, "Cancel", []),
                 (2, "Your name?", "Edit", "Bob", "OK", ["put_ResultText Bob", "Accept"]),
                 (3, "Leave?", "Button", None, "&Leave Page", ["Accept"]),
                 (3, "Leave?", "Button", None, "&Stay on Page", [])]
        for kind, message, control, typed, button, answer in cases:
            with self.subTest(kind=kind, button=button):
                after = page.command(pid, "dialog", kind, message, "Ann")
                dialog = self.desk.wait_window(exe, name, control)
                self.assertEqual(dialog["class"], "#32770")
                self.assertEqual(texts_of(dialog, "Static"), [message])
                if typed:
                    self.assertEqual(texts_of(dialog, "Edit"), ["Ann"])
                    self.desk.type(exe, name, typed, control)
                self.desk.press(exe, name, button, control)
                done, _ = page.wait_line(pid, "call", "Deferral.Complete", after=after)
                calls = [f[1] for f in page.lines(pid)[after:done]
                         if f[0] == "call" and (f[1] == "Accept" or f[1].startswith("put_ResultText"))]
                self.assertEqual(calls, answer)
                self.desk.wait_gone(exe, name, control)
        self.assertEqual([f for f in page.lines(pid) if f[0] == "fault"], [])

    def test_packed_app_gives_its_view_the_configuration_of_twk_ini(self):
        """The runtime's configuration of its web view against the test
        engine: once the browser exists, the one document script, the
        settings of twk.ini, the filter of app files and the start page;
        app files with their media types; new windows; permissions; calls
        and replies; nothing of the engine left at the end."""
        pages = {"index.html": b"<h1>index</h1>", "js/app.js": b"app()", "a b.js": b"spaced()",
                 "img/logo.png": b"\x89PNG\r\n\x1a\n-png-", "style.css": b"h1{}"}
        exe, app_id, name = "configured.exe", "configured-app", "Configured App"
        app = pack(self.work, "configured", {"ID": app_id, "Name": name, "AllowZoom": "1", "AllowDebug": "0",
                                             "AllowContextMenu": "0"},
                   winedesk.TEST_ENGINE, pages=pages, files={"twk-webviewjs": b"window.extra = 1;"})
        page = winedesk.PlayedPage(os.path.join(self.desk.dir, "configured-page"))
        proc = self.desk.start(app, env=page.env())
        self.desk.wait_window(exe, name)
        pid = page.wait_new_process()
        page.wait_line(pid, "served", "file:///index.html")

        calls = [f[1] for f in page.lines(pid) if f[0] == "call"]
        scripts = [c for c in calls if c.startswith("AddScriptToExecuteOnDocumentCreated")]
        self.assertEqual(len(scripts), 1, scripts)
        script = scripts[0]
        self.assertTrue(script.startswith("AddScriptToExecuteOnDocumentCreated \r"), "each part follows a CR")
        self.assertIn("window.twk = {", script)
        self.assertLess(script.index("window.twk = {"), script.index('"dragover"'),
                        "the bridge's page script comes first")
        self.assertLess(script.index('"drop"'), script.index("\rwindow.extra = 1;"))
        self.assertNotIn("__twkDeliver", script, "the engine has its own chrome.webview")
        settings = [c for c in calls if c.startswith(("put_Is", "put_Are"))]
        self.assertEqual(settings, ["put_IsScriptEnabled 1", "put_IsStatusBarEnabled 0",
                                    "put_IsWebMessageEnabled 1", "put_IsBuiltInErrorPageEnabled 1",
                                    "put_IsZoomControlEnabled 1", "put_AreDevToolsEnabled 0",
                                    "put_AreDefaultContextMenusEnabled 0", "put_AreDefaultScriptDialogsEnabled 0"])
        self.assertIn("AddWebResourceRequestedFilter file://* 0", calls)
        self.assertEqual([c for c in calls if c.startswith("Navigate ")], ["Navigate file:///index.html"])

        # App files from the payload with their media types; a web address
        # never reaches the view. (uri, context, media type or its start
        # where the system's registry decides it, charset, body)
        requests = [("file:///index.html?x=1", 1, "text/html", True, pages["index.html"]),
                    ("file:///js/app.js", 6, "application/javascript", True, pages["js/app.js"]),
                    ("file:///lib/../js/app.JS", 6, None, False, None),
                    ("file:///a%20b.js", 6, "application/javascript", True, pages["a b.js"]),
                    ("file:///img/logo.png", 3, "image/", False, pages["img/logo.png"]),
                    ("file:///style.css", 2, "text/css", True, pages["style.css"]),
                    ("file:///missing.txt", 8, None, False, None),
                    ("https://example.com/index.html", 1, None, False, None)]
        for uri, context, media, charset, body in requests:
            with self.subTest(uri):
                after = page.command(pid, "request", uri, context)
                outcome = []
                winedesk.poll(lambda: outcome.extend(f for f in page.lines(pid)[after:]
                                                     if f[0] in ("served", "unserved") and f[1] == uri) or outcome,
                              winedesk.TIMEOUT, "the outcome of " + uri)
                fields = outcome[0]
                if media is None:
                    self.assertEqual(fields, ["unserved", uri])
                    continue
                self.assertEqual(fields[:4], ["served", uri, "200", "OK"])
                header = "Content-Type: " + media
                if charset:
                    self.assertEqual(fields[4], header + "; charset=utf-8\r\nAccept-Ranges: bytes")
                else:
                    self.assertTrue(fields[4].startswith(header) and "charset" not in fields[4], fields[4])
                self.assertEqual(fields[5], body.hex())

        # New windows without an action of the user, and of other schemes:
        # none starts an instance. (uri, initiator, handled)
        for uri, initiator, handled in [("file:///popup.html", "script", "1"),
                                        ("https://example.com/", "script", "1"),
                                        ("mailto:someone@example.com", "user", "0")]:
            with self.subTest(uri):
                after = page.command(pid, "newwindow", uri, initiator)
                self.assertEqual(page.wait_line(pid, "newwindow", after=after)[1][1:], [uri, handled])
        # Every permission is granted.
        for kind in range(7):
            after = page.command(pid, "permission", kind)
            self.assertEqual(page.wait_line(pid, "permission", after=after)[1][1:], [str(kind), "1"])

        # Calls go through the bridge and their replies to the page.
        existing = os.path.join(self.desk.dir, "data.txt")
        with open(existing, "wb") as f:
            f.write(b"x")
        messages = [({"id": 10002, "uuid": "u2", "data": {}}, '{"uuid": "u2", "success": true, "result": true}'),
                    ({"id": 30001, "uuid": "u3", "data": {"filePath": winedesk.windows_path(existing)}},
                     '{"uuid": "u3", "success": true, "result": true}'),
                    ({"id": 30001, "uuid": "u4", "data": {"filePath": "C:\\no\\such.txt"}},
                     '{"uuid": "u4", "success": true, "result": false}')]
        for message, reply in messages:
            with self.subTest(message["uuid"]):
                after = page.command(pid, "post", "file:///index.html", json.dumps(message))
                self.assertEqual(page.wait_line(pid, "posted", after=after)[1][1], reply)

        self.close_cleanly(page, pid, proc, exe, name)
        self.assertEqual(page.processes(), {pid}, "a refused new window started an instance")

    def test_main_window_answers_every_bridge_group_end_to_end(self):
        """A packed app against the test engine, one call or more of every
        bridge group from its page: a file dialog answered, the main and the
        tray menu clicked, a notification clicked, a theme switched, the
        window's size and state set and read back, each outcome seen in the
        engine's log and through the probe."""
        exe, name = "groups.exe", "Groups App"
        app = pack(self.work, "groups", {"ID": "groups-app", "Name": name, "Width": "640", "Height": "480"},
                   winedesk.TEST_ENGINE)
        page = winedesk.PlayedPage(os.path.join(self.desk.dir, "groups-page"))
        proc = self.desk.start(app, env=page.env())
        self.desk.wait_window(exe, name)
        pid = page.wait_new_process()
        page.wait_line(pid, "served", "file:///index.html")

        def call(number, data=None, uuid=None):
            """Posts one call from the app document; its reply, once there."""
            uuid = uuid or str(number)
            after = page.command(pid, "post", "file:///index.html",
                                 json.dumps({"id": number, "uuid": uuid, "data": data or {}}))
            found = []
            winedesk.poll(lambda: found.extend(json.loads(f[1]) for f in page.lines(pid)[after:]
                                               if f[0] == "posted" and json.loads(f[1])["uuid"] == uuid) or found,
                          winedesk.TIMEOUT, f"the reply to call {number}")
            self.assertTrue(found[0]["success"], found[0])
            return found[0]["result"]

        def event(script, after):
            page.wait_line(pid, "call", "ExecuteScript " + page_event(script), after=after)

        folder = os.path.join(self.desk.dir, "groups-files")
        os.makedirs(folder)
        chosen, decoded = os.path.join(folder, "chosen.txt"), os.path.join(folder, "decoded.bin")
        # Root, files, folders, base64, app, shell, system and registry.
        self.assertEqual(call(10001), "2025.1")
        self.assertIs(call(30003, {"filePath": winedesk.windows_path(chosen), "contents": "c"}), True)
        self.assertIs(call(30001, {"filePath": winedesk.windows_path(chosen)}), True)
        self.assertTrue(call(40005).endswith("\\"))
        self.assertIs(call(90001, {"filePath": winedesk.windows_path(decoded), "contents": "AAEC"}), True)
        with open(decoded, "rb") as f:
            self.assertEqual(f.read(), b"\0\1\2")
        self.assertIsInstance(call(50005), list)
        self.assertEqual(call(70003, {"command": "echo groups"}).strip(), "groups")
        self.assertIsInstance(call(11004), list)
        self.assertIs(call(13001, {"key": "Software\\TwkGroupsTest", "name": "v", "value": "w"}), True)
        self.assertEqual(call(13002, {"key": "Software\\TwkGroupsTest", "name": "v"}), "w")
        self.assertIs(call(13006, {"key": "Software\\TwkGroupsTest"}), True)

        # A file dialog, answered by the user: its choice is the reply.
        after = page.command(pid, "post", "file:///index.html", json.dumps(
            {"id": 20001, "uuid": "open", "data": {"title": "Pick for groups", "fileName": winedesk.windows_path(chosen)}}))
        self.desk.wait_window(exe, "Pick for groups")
        self.desk.post(exe, "Pick for groups", WM_COMMAND, IDOK)
        _, posted = page.wait_line(pid, "posted", after=after)
        self.assertEqual(json.loads(posted[1]), {"uuid": "open", "success": True,
                                                 "result": winedesk.windows_path(chosen)})

        # The main menu, clicked through its keys.
        items = json.dumps([{"id": 1, "caption": "&Tools", "items": [{"id": 21, "caption": "&Run"}]}])
        self.assertIs(call(12001, {"items": items}), True)
        after = page.command(pid, "key", 2, VK_F10, hex(0x20440001))
        self.assertEqual(page.wait_line(pid, "key", str(VK_F10), after=after)[1][2], "1")
        self.desk.key(exe, name, VK_RETURN)
        self.desk.key(exe, name, VK_RETURN)
        event('twk.events.onMainMenuItemClick("21");', after)

        # The tray menu: the icon's context menu opened as the shell asks
        # for it, its first item chosen with the keys.
        self.assertIs(call(14003, {"items": json.dumps([{"id": 31, "caption": "Tray item"}])}), True)
        self.assertIs(call(14001), True)
        after = len(page.lines(pid))
        self.desk.post_to_class(exe, "TarnwickTrayIcon", TRAY_CALLBACK, (20 << 16) | 10, WM_CONTEXTMENU)
        self.assertEqual(self.desk.wait_window(exe, "")["class"], "#32768")  # the menu is open
        for key in (VK_DOWN, VK_RETURN):
            self.desk.post_to_class(exe, "TarnwickTrayIcon", WM_KEYDOWN, key, 1)
        event('twk.events.onTrayMenuItemClick("31");', after)

        # A notification, clicked.
        self.assertIn(call(11005, {"name": "n1", "title": "Groups", "body": "Click me"}), (True, False))
        after = len(page.lines(pid))
        self.desk.post_to_class(exe, "TarnwickNotifications", BALLOON_CALLBACK, 0, NIN_BALLOONUSERCLICK)
        event('twk.events.onNotificationClick("n1");', after)

        # Themes: switched and read back.
        themes = call(80002)
        self.assertGreaterEqual(len(themes), 2, themes)
        other = next(t for t in themes if t != call(80001))
        self.assertIs(call(80003, {"name": other}), True)
        self.assertEqual(call(80001), other)

        # The window's size and state, set from the page and seen by the probe.
        self.assertIs(call(60010, {"left": 30, "top": 40, "width": 500, "height": 400}), True)
        self.assertEqual(self.desk.wait_window(exe, name)["frame"], (30, 40, 500, 400))
        self.assertEqual(call(60009), {"left": 30, "top": 40, "width": 500, "height": 400})
        self.assertIs(call(60004, {"state": "maximized"}), True)
        self.assertEqual(call(60003), "maximized")
        self.assertGreater(self.desk.wait_window(exe, name)["frame"][2], 500)
        self.assertIs(call(60004, {"state": "normal"}), True)
        self.assertEqual(call(60003), "normal")

        self.close_cleanly(page, pid, proc, exe, name)

    def test_payload_that_is_not_a_zip_shows_the_error_box(self):
        app = os.path.join(self.work, "not-zip.exe")
        with open(app, "wb") as out, open(winedesk.RUNTIME, "rb") as runtime:
            shutil.copyfileobj(runtime, out)
            out.write(b"this is no archive, " * 200)
        proc = self.desk.start(app)
        box = self.desk.wait_window("not-zip.exe", "Error")
        message = texts_of(box, "Static")[-1]
        self.assertTrue(message, box)
        self.assertNotIn("valid Windows application", message)
        self.assertEqual(texts_of(box, "Button"), ["OK"])
        self.desk.press("not-zip.exe", "Error", "OK")
        self.assertEqual(self.ended(proc), 0)


if __name__ == "__main__":
    unittest.main()
