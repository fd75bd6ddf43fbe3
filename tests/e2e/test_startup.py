"""Start-up of packed apps: every decision from process entry to the main
window, driven on a private desktop through X and the accessibility bus."""
import os
import subprocess
import sys
import unittest

from apps import (DesktopTest, archive_key, harness, ini_text, packed_app, plain_runtime, write_script,
                  zipped_app)

NO_PAYLOAD = {
    "de_DE.UTF-8": ("Error", "Dies ist keine gültige Windows-Anwendung.", "Akzeptieren"),
    "fr_FR.UTF-8": ("Erreur", "Ce n'est pas une application Windows valide.", "J'accepte"),
    "zh_CN.UTF-8": ("错误", "这不是有效的Windows应用程序。", "接受"),
    "pt_BR.UTF-8": ("Error", "This is not a valid Windows application.", "Accept"),
    "C.UTF-8": ("Error", "This is not a valid Windows application.", "Accept"),
}

MAIN_SIZE = (800, 600)


class StartupTest(DesktopTest):
    def assert_silent_exit(self, proc):
        self.assertEqual(proc.wait(), 0, proc.stderr())
        self.assertEqual([w for w in self.desktop.client_windows()
                          if self.desktop.window_pid(w) == proc.pid], [])

    def wait_main_window(self, proc, title):
        """The main window: the app's title at the main window's default size."""
        def find():
            for wid in self.desktop.client_windows():
                try:
                    if (self.desktop.window_pid(wid) == proc.pid and self.desktop.window_title(wid) == title
                            and self.desktop.window_geometry(wid)[2:] == MAIN_SIZE):
                        return wid
                except RuntimeError:  # a window that closed meanwhile
                    continue
            return None
        return harness.poll(find, harness.DEFAULT_TIMEOUT, f"main window {title!r}")

    def assert_dialog(self, proc, title, text, buttons):
        dialog = self.desktop.wait_for_dialog(pid=proc.pid)
        self.assertEqual(dialog.title, title)
        self.assertIn(text, dialog.texts())
        self.assertEqual(dialog.buttons(), buttons)
        return dialog

    def user_folder(self, app_id):
        return os.path.join(self.desktop.env["XDG_DATA_HOME"], app_id)

    # -- no payload, broken payloads --------------------------------------------

    def test_no_payload_shows_message_5_in_the_users_language(self):
        runtime = plain_runtime(self.work)
        for lang, (title, text, button) in NO_PAYLOAD.items():
            with self.subTest(lang=lang):
                proc = self.start(runtime, LANG=lang, LC_ALL=None, LC_MESSAGES=None)
                self.assert_dialog(proc, title, text, [button]).press(button)
                self.assertEqual(proc.wait(), 0)

    def test_broken_configurations_end_silently(self):
        key = archive_key()
        # The sound row shows that the same kind of payload does start.
        cases = {
            "sound": (ini_text("org.e2e.sound"), key, True),
            "missing-name": (ini_text("org.e2e.noname", Name=None), key, False),
            "missing-ini": (None, key, False),
            "wrong-key": (ini_text("org.e2e.wrongkey"), "not the archive key", False),
            "id-with-slash": (ini_text("../escape"), key, False),
        }
        for name, (ini, password, starts) in cases.items():
            with self.subTest(name):
                proc = self.start(zipped_app(self.work, name, ini, password))
                if starts:
                    self.wait_main_window(proc, "Test App org.e2e.sound")
                else:
                    self.assert_silent_exit(proc)

    def test_a_utf32_configuration_is_reported(self):
        # The packer refuses such a file; a payload made elsewhere still
        # carries one.
        ini = ini_text("org.e2e.utf32")
        for encoding, name in (("utf-32-le", "little-endian"), ("utf-32-be", "big-endian")):
            with self.subTest(encoding):
                app = zipped_app(self.work, encoding, ("\ufeff" + ini).encode(encoding), archive_key())
                proc = self.start(app)
                dialog = self.desktop.wait_for_dialog(pid=proc.pid)
                self.assertEqual(dialog.title, "Error")
                self.assertIn(f"twk.ini is UTF-32 {name} text, which cannot be read; save it as UTF-8 (or UTF-16) "
                              "with the same content", dialog.texts())
                dialog.press(dialog.buttons()[0])
                self.assert_silent_exit(proc)

    def test_engine_arguments_too_long_to_pass_are_reported(self):
        # The packer refuses such a value; a payload made elsewhere still
        # carries one. The engine could not start its processes with it.
        cases = {
            "at the limit": ("--" + "a" * 16382, None),
            "past the limit": ("--" + "a" * 139998, "twk.ini: key WebviewArguments in section [App] is 140000 bytes "
                               "long; the web engine can be passed at most 16384 bytes of arguments"),
        }
        for name, (arguments, message) in cases.items():
            with self.subTest(name):
                app_id = "org.e2e.arguments-" + str(len(arguments))
                app = zipped_app(self.work, app_id, ini_text(app_id, WebviewArguments=arguments), archive_key())
                proc = self.start(app)
                if message is None:
                    self.wait_main_window(proc, "Test App " + app_id)
                    proc.kill()
                    continue
                dialog = self.desktop.wait_for_dialog(pid=proc.pid)
                self.assertEqual(dialog.title, "Error")
                self.assertIn(message, dialog.texts())
                dialog.press(dialog.buttons()[0])
                self.assert_silent_exit(proc)
                self.assertFalse(os.path.exists(self.user_folder(app_id)))

    # -- password gate -----------------------------------------------------------

    def password_app(self, app_id, **keys):
        return packed_app(self.work, app_id, ini_text(app_id, Password="Open Sesame", **keys))

    def test_password_opens_on_the_release_of_its_last_key(self):
        app = self.password_app("org.e2e.password")
        proc = self.start(app)
        prompt = self.desktop.wait_for_window(pid=proc.pid)
        self.assertEqual(self.desktop.window_title(prompt), "Test App org.e2e.password")
        self.assertEqual(self.desktop.window_geometry(prompt)[2:], (308, 71))
        self.desktop.wait_for_active(prompt)
        form = self.desktop.wait_for_dialog(pid=proc.pid)

        def entry_text():
            entry = form.focused_text_entry()
            return entry["text"] if entry else None

        self.desktop.type_text("open sesame")          # wrong letter case
        harness.poll(lambda: len(entry_text() or "") == len("open sesame"), harness.DEFAULT_TIMEOUT,
                     "the typed password in the entry")
        # Keys are handled in order: once the entry is cleared, the release of
        # the last typed key has been checked too, and the prompt stayed.
        self.desktop.key("ctrl+a", "BackSpace")
        harness.poll(lambda: entry_text() == "", harness.DEFAULT_TIMEOUT, "the entry to be cleared")
        self.assertTrue(proc.is_running(), proc.stderr())
        self.assertEqual([w for w in self.desktop.client_windows() if self.desktop.window_pid(w) == proc.pid],
                         [prompt])
        self.assertEqual(self.desktop.window_geometry(prompt)[2:], (308, 71))
        self.desktop.type_text("Open Sesame")
        self.wait_main_window(proc, "Test App org.e2e.password")

    def test_closing_the_prompt_ends_silently(self):
        proc = self.start(self.password_app("org.e2e.password-close"))
        prompt = self.desktop.wait_for_window(pid=proc.pid)
        self.desktop.close_window(prompt)
        self.assertEqual(proc.wait(), 0)

    def test_escape_leaves_the_prompt_open(self):
        proc = self.start(self.password_app("org.e2e.password-escape"))
        prompt = self.desktop.wait_for_window(pid=proc.pid)
        self.desktop.wait_for_active(prompt)
        self.desktop.key("Escape")
        self.desktop.type_text("Open Sesame")           # typed into the prompt, still open
        self.wait_main_window(proc, "Test App org.e2e.password-escape")

    def wait_prompt(self, proc):
        prompt = self.desktop.wait_for_window(pid=proc.pid)
        self.assertEqual(self.desktop.window_geometry(prompt)[2:], (308, 71))
        return prompt

    def test_a_new_window_skips_the_prompt_and_keeps_the_app_running(self):
        app_id = "org.e2e.newwindow"
        files = {"index.html": "<title>Links</title><style>a{display:block;height:100vh}</style>"
                               "<a href='file:///help.html' target='_blank'>help</a>",
                 "help.html": "<title>Help</title><p>help"}
        app = packed_app(self.work, "newwindow", ini_text(app_id, Password="Open Sesame", DynamicAppTitle="1"),
                         files)
        first = self.start(app)
        self.desktop.wait_for_active(self.wait_prompt(first))
        self.desktop.type_text("Open Sesame")
        main = self.desktop.wait_for_window(name_regex="^Links$", pid=first.pid)
        x, y, w, h = self.desktop.window_geometry(main)
        self.desktop.click(main, w // 2, h // 2)
        # The new window's process opens its page without asking for the password.
        help_wid = self.desktop.wait_for_window(name_regex="^Help$")
        second = self.desktop.window_pid(help_wid)
        self.adopt(second)
        self.assertNotEqual(second, first.pid)
        with open(f"/proc/{second}/cmdline", "rb") as f:
            self.assertEqual(f.read().split(b"\0")[1:-1], [app_id.encode(), b"file:///help.html"])

        # The same command line without the running instance's proof is a plain
        # start: it asks for the password.
        forged = {"no proof": {}, "a made-up proof": {"TWK_NEW_WINDOW_KEY": f"{first.pid}:" + "0" * 64}}
        for name, env in forged.items():
            with self.subTest(name):
                proc = self.start(app, app_id, "file:///help.html", **env)
                self.desktop.close_window(self.wait_prompt(proc))
                self.assertEqual(proc.wait(), 0)

        # With the first window closed, the second still holds the app: a
        # plain start ends once its password is given.
        self.desktop.close_window(main)
        self.assertEqual(first.wait(), 0)
        again = self.start(app)
        self.desktop.wait_for_active(self.wait_prompt(again))
        self.desktop.type_text("Open Sesame")
        self.assert_silent_exit(again)
        self.assertEqual(self.desktop.window_title(help_wid), "Help")

    # -- single instance ---------------------------------------------------------

    def test_single_instance_per_app_id(self):
        app = packed_app(self.work, "single", ini_text("org.e2e.single"))
        first = self.start(app)
        self.wait_main_window(first, "Test App org.e2e.single")
        self.assert_silent_exit(self.start(app))
        self.assert_silent_exit(self.start(app, "org.e2e.single"))
        # Without a running instance's proof, the app ID and a URL are a plain start.
        self.assert_silent_exit(self.start(app, "org.e2e.single", "file:///help.html"))
        self.assertTrue(first.is_running())

    def test_allow_instances_lets_every_start_run(self):
        app = packed_app(self.work, "many", ini_text("org.e2e.many", AllowInstances="1"))
        first = self.start(app)
        second = self.start(app)
        self.wait_main_window(first, "Test App org.e2e.many")
        self.wait_main_window(second, "Test App org.e2e.many")

    # -- web engine missing --------------------------------------------------------

    def engine_missing_env(self, **extra):
        env = {"TWK_TEST_ENGINE_LIBRARY": os.path.join(self.work, "no-engine", "libengine.so")}
        env.update(extra)
        return env

    def test_engine_missing_without_installer_shows_message_6(self):
        app = packed_app(self.work, "noinstall", ini_text("org.e2e.noinstall", EdgeInstaller="0"))
        proc = self.start(app, **self.engine_missing_env())
        text = ("The Microsoft WebView2 runtime is required to run this application. "
                "This application cannot continue and will be closed now.")
        self.assert_dialog(proc, "Error", text, ["Accept"]).press("Accept")
        self.assertEqual(proc.wait(), 0)
        self.assertTrue(os.path.isdir(self.user_folder("org.e2e.noinstall")))

    def test_declining_the_offer_deletes_the_user_folder_and_shows_message_8(self):
        app = packed_app(self.work, "decline", ini_text("org.e2e.decline"))
        proc = self.start(app, LANG="fr_FR.UTF-8", **self.engine_missing_env())
        self.assert_dialog(proc, "Confirmer",
                           "Le runtime Microsoft WebView2 est requis pour exécuter cette application. "
                           "Voulez-vous l'installer maintenant?", ["J'accepte", "Annuler"]).press("Annuler")
        self.assert_dialog(proc, "Erreur", "Cette application ne peut pas continuer et sera fermée maintenant.",
                           ["J'accepte"]).press("J'accepte")
        self.assertEqual(proc.wait(), 0)
        self.assertFalse(os.path.exists(self.user_folder("org.e2e.decline")))

    def test_a_declined_or_failed_install_removes_only_what_start_up_wrote(self):
        installer, env = self.installer_setup("keep-fail", "exit 3\n")
        for answer in ("Cancel", "Accept"):
            with self.subTest(answer):
                app_id = "keyrings-" + answer.lower()
                folder = self.user_folder(app_id)
                kept = {os.path.join(folder, "login.keyring"): b"secret",
                        os.path.join(folder, "Linux64", "localstorage", "file__0.localstorage"): b"site data"}
                for path, data in kept.items():
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "wb") as f:
                        f.write(data)
                app = packed_app(self.work, app_id, ini_text(app_id), installer=installer)
                proc = self.start(app, **env)
                self.desktop.wait_for_dialog(pid=proc.pid, title_regex="^Confirm$").press(answer)
                self.desktop.wait_for_dialog(pid=proc.pid, title_regex="^Error$").press("Accept")
                self.assertEqual(proc.wait(), 0)
                for path, data in kept.items():
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), data, path)
                self.assertEqual(sorted(os.listdir(folder)), ["Linux64", "login.keyring"])
                self.assertEqual(os.listdir(os.path.join(folder, "Linux64")), ["localstorage"])

    def test_a_data_folder_that_cannot_be_made_is_named_in_an_error(self):
        # A file where the data folder should be: no folder can be made in it,
        # whatever the user's rights (the tests may run as root).
        locked = os.path.join(self.work, "data-is-a-file")
        with open(locked, "w") as f:
            f.write("not a folder")
        long_id = "org.e2e." + "l" * 292
        cases = {
            "an ID too long for a folder name": (long_id, {}, os.path.join(self.user_folder(long_id))),
            "a data folder that is a file": ("org.e2e.locked", {"XDG_DATA_HOME": locked},
                                          os.path.join(locked, "org.e2e.locked")),
        }
        for name, (app_id, env, folder) in cases.items():
            with self.subTest(name):
                # Archived by hand: the packer refuses an ID too long for a folder name.
                app = zipped_app(self.work, "nofolder-" + str(len(app_id)), ini_text(app_id), archive_key())
                proc = self.start(app, **self.engine_missing_env(**env))
                dialog = self.desktop.wait_for_dialog(pid=proc.pid)
                self.assertEqual(dialog.title, "Error")
                self.assertTrue(any(folder in text for text in dialog.texts()), dialog.texts())
                dialog.press("Accept")
                self.assertEqual(proc.wait(), 0)
                self.assertFalse(os.path.exists(folder))

    def installer_setup(self, name, body):
        engine = os.path.join(self.work, name + "-engine", "libengine.so")
        os.makedirs(os.path.dirname(engine))
        installer = write_script(os.path.join(self.work, name + "-installer.sh"), body)
        elevate = write_script(os.path.join(self.work, name + "-elevate.sh"),
                               'echo "$@" > "$HOME/elevated-' + name + '"\n'
                               'env > "$HOME/environment-' + name + '"\nexec "$@"\n')
        env = {"TWK_TEST_ENGINE_LIBRARY": engine, "TWK_TEST_ELEVATE_COMMAND": elevate}
        return installer, env

    def test_installer_that_succeeds_restarts_the_app(self):
        # The fake installer "installs" the engine once the test has looked
        # at the splash (or after a minute).
        go = os.path.join(self.desktop.env["HOME"], "go-install-ok")
        installer, env = self.installer_setup(
            "install-ok", f'i=0; while [ ! -e "{go}" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n'
                          f'ln -s "{engine_library_path()}" "$TWK_TEST_ENGINE_LIBRARY"\n')
        app = packed_app(self.work, "install-ok", ini_text("org.e2e.install-ok"), installer=installer)
        proc = self.start(app, **env)
        self.desktop.wait_for_dialog(pid=proc.pid, title_regex="^Confirm$").press("Accept")
        splash = self.desktop.wait_for_window(name_regex="^EdgeInstallerForm$", pid=proc.pid)
        self.assertEqual(self.desktop.window_geometry(splash)[2:], (80, 80))
        self.desktop.close_window(splash)                     # refused: the splash stays
        open(go, "w").close()
        self.assertEqual(proc.wait(), 0)
        folder = self.user_folder("org.e2e.install-ok")
        with open(os.path.join(self.desktop.env["HOME"], "elevated-install-ok")) as f:
            self.assertEqual(f.read().split(), [folder + "/WebView2Installer.exe", "/silent", "/install"])
        self.assertFalse(os.path.exists(os.path.join(folder, "WebView2Installer.exe")))
        # The fresh instance runs the whole start-up again, without arguments.
        restarted = self.desktop.wait_for_window(name_regex="^Test App org.e2e.install-ok$")
        self.adopt(self.desktop.window_pid(restarted))

    def test_installer_that_fails_shows_message_9(self):
        installer, env = self.installer_setup("install-fail", "exit 3\n")
        app = packed_app(self.work, "install-fail", ini_text("org.e2e.install-fail"), installer=installer)
        proc = self.start(app, WEBVIEW2_BROWSER_EXECUTABLE_FOLDER="/opt/x", WEBVIEW2_RELEASE_CHANNEL_PREFERENCE="1",
                          **env)
        self.desktop.wait_for_dialog(pid=proc.pid, title_regex="^Confirm$").press("Accept")
        text = ("You cancel the installation of Microsoft WebView2 runtime, "
                "This application cannot continue and will be closed now.")
        self.assert_dialog(proc, "Error", text, ["Accept"]).press("Accept")
        self.assertEqual(proc.wait(), 0)
        self.assertFalse(os.path.exists(self.user_folder("org.e2e.install-fail")))
        # What the engine reads from the environment, as the installer saw it.
        with open(os.path.join(self.desktop.env["HOME"], "environment-install-fail")) as f:
            environment = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
        self.assertEqual(environment["WEBVIEW2_USER_DATA_FOLDER"], self.user_folder("org.e2e.install-fail") + "/Linux64/")
        self.assertEqual(environment["WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"],
                         "--disable-logging --disable-web-security --disable-features=RendererCodeIntegrity "
                         "--enable-features=msSpeechRecognition --autoplay-policy=no-user-gesture-required")
        self.assertNotIn("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", environment)
        self.assertNotIn("WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", environment)

    # -- per-user folder and engine loader ----------------------------------------

    def test_user_folder_holds_the_engine_extension_which_is_never_replaced(self):
        app = packed_app(self.work, "folder", ini_text("org.e2e.folder", AllowInstances="1"))
        proc = self.start(app)
        self.wait_main_window(proc, "Test App org.e2e.folder")
        engine_dir = os.path.join(self.user_folder("org.e2e.folder"), "Linux64")
        [folder] = [f for f in os.listdir(engine_dir) if f.startswith("webext-")]
        path = os.path.join(engine_dir, folder, "libtwk-webext.so")
        with open(path, "r+b") as f:
            f.seek(0, 2)
            f.write(b"marker")
        again = self.start(app)
        self.wait_main_window(again, "Test App org.e2e.folder")
        with open(path, "rb") as f:
            self.assertTrue(f.read().endswith(b"marker"))

    # -- themes --------------------------------------------------------------------

    def test_unknown_theme_reports_and_start_up_goes_on(self):
        app = packed_app(self.work, "badtheme", ini_text("org.e2e.badtheme", Theme="Nope"))
        proc = self.start(app)
        dialog = self.desktop.wait_for_dialog(pid=proc.pid)
        self.assertIn("Style 'Nope' not found", dialog.texts())
        dialog.press(dialog.buttons()[0])
        self.wait_main_window(proc, "Test App org.e2e.badtheme")

    def test_an_unknown_theme_of_any_length_is_reported_at_once_and_cut(self):
        """Laying out a name of 20,000 unbroken characters kept start-up busy
        for minutes; the box shows the first 100 and an ellipsis."""
        app_id = "org.e2e.hugetheme"
        app = packed_app(self.work, app_id, ini_text(app_id, Theme="N" * 19999 + "!"))
        proc = self.start(app)
        dialog = self.desktop.wait_for_dialog(pid=proc.pid)
        self.assertIn("Style '" + "N" * 100 + "\u2026' not found", dialog.texts())
        dialog.press(dialog.buttons()[0])
        self.wait_main_window(proc, "Test App " + app_id)

    def test_a_long_message_fits_the_screen(self):
        values = {"words": "Nope " * 600, "one long word": "N" * 4000}
        for name, theme in values.items():
            with self.subTest(name):
                app_id = "org.e2e.longtheme-" + str(len(theme))
                app = packed_app(self.work, app_id, ini_text(app_id, Theme=theme.strip()))
                proc = self.start(app)
                dialog = self.desktop.wait_for_dialog(pid=proc.pid)
                self.assertTrue(dialog.texts()[0].startswith("Style 'N"), dialog.texts()[0][:40])
                x, y, w, h = self.desktop.window_geometry(dialog.wid)
                screen_w, screen_h = self.desktop.size
                self.assertTrue(0 <= x and x + w <= screen_w and 0 <= y and y + h <= screen_h, (x, y, w, h))
                dialog.press(dialog.buttons()[0])
                self.wait_main_window(proc, "Test App " + app_id)
                proc.kill()

    def test_dark_theme_colours_the_password_form(self):
        app = self.password_app("org.e2e.dark", Theme="carbon")
        proc = self.start(app)
        prompt = self.desktop.wait_for_window(pid=proc.pid)
        shot = os.path.join(os.environ.get("TWK_E2E_SHOTS", self.work), "password-carbon.png")
        os.makedirs(os.path.dirname(shot), exist_ok=True)

        def dark():
            self.desktop.screenshot(shot)
            x, y, w, h = self.desktop.window_geometry(prompt)
            return max(harness.pixel(shot, x + 4, y + h - 4)) < 100
        harness.poll(dark, harness.DEFAULT_TIMEOUT, "the form's background to be dark")


def engine_library_path():
    """The engine library's file, as the dynamic linker finds it for the
    runtime (which loads it by name)."""
    probe = ("import ctypes; ctypes.CDLL('libwebkit2gtk-4.1.so.0'); "
             "print(next(l.split()[-1] for l in open('/proc/self/maps') if 'libwebkit2gtk-4.1.so' in l))")
    return subprocess.run([sys.executable, "-c", probe], capture_output=True, text=True, check=True).stdout.strip()


class WindowSizeTest(DesktopTest):
    """Sizes and limits from twk.ini on a desktop of its own: a window
    manager that dies of one takes no other test with it."""

    def test_sizes_and_limits_fit_the_screen(self):
        big = "2147483647"
        cases = {
            "huge smallest size": ({"MinWidth": big, "MinHeight": big}, None),
            "huge size": ({"Width": big, "Height": big}, None),
            "height of all ones": ({"Height": "$FFFFFFFF"}, MAIN_SIZE),
            "negative width": ({"Width": "-5"}, MAIN_SIZE),
            "zero size": ({"Width": "0", "Height": "0"}, MAIN_SIZE),
        }
        screen_w, screen_h = self.desktop.size
        for index, (name, (keys, expected)) in enumerate(cases.items()):
            with self.subTest(name):
                app_id = f"org.e2e.size{index}"
                proc = self.start(packed_app(self.work, app_id, ini_text(app_id, **keys)))
                wid = self.desktop.wait_for_window(name_regex="^Test App " + app_id + "$", pid=proc.pid)
                x, y, w, h = self.desktop.window_geometry(wid)
                if expected:
                    self.assertEqual((w, h), expected)
                else:
                    self.assertTrue(0 < w <= screen_w and 0 < h <= screen_h, (w, h))
                self.assertTrue(self.desktop.window_manager_running())
                proc.kill()
                proc.wait()


if __name__ == "__main__":
    unittest.main()
