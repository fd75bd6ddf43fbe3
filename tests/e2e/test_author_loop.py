"""The app author's loop: `twk-pack new` makes a project, `twk-pack run` runs
it unpacked (reloading the page when a file changes, starting again when
twk.ini changes), `twk-pack install` puts a packed app on the desktop and
`uninstall` takes it away again."""
import hashlib
import os
import re
import signal
import subprocess
import time
import unittest

import apps
import harness

RUN_TIMEOUT = 60


def write_file(path, text):
    """Writes as an editor saves: a copy beside the file, renamed over it."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    temporary = path + ".saving~"
    with open(temporary, "w") as f:
        f.write(text)
    os.replace(temporary, path)


def counting_page(label):
    """A page that shows a label and how often the page has loaded in this
    window (sessionStorage lives as long as the window)."""
    return ("<!doctype html><title>%s</title><p id=l>%s</p><p id=n></p><script>"
            "sessionStorage.n = (+sessionStorage.n || 0) + 1;"
            "document.getElementById('n').textContent = 'loads ' + sessionStorage.n;</script>"
            % (label, label))


def tree_of(folder):
    """Every path below the folder with a digest of each file's bytes."""
    found = {}
    for root, dirs, files in os.walk(folder):
        for d in dirs:
            found[os.path.relpath(os.path.join(root, d), folder) + "/"] = None
        for f in files:
            path = os.path.join(root, f)
            with open(path, "rb") as handle:
                found[os.path.relpath(path, folder)] = hashlib.sha256(handle.read()).hexdigest()
    return found


class AuthorLoopTest(apps.DesktopTest):
    def pack(self, *args, check=True):
        return subprocess.run([apps.PACKER, *map(str, args)], env=self.desktop.env, capture_output=True,
                              text=True, check=check, timeout=120)

    def run_project(self, project, *args):
        return self.start(apps.PACKER, "run", project, "--runtime", apps.RUNTIME, *args)

    def text_of(self, pid):
        try:
            return self.desktop.document_text(pid) or ""
        except RuntimeError:  # the document went away under the query: a reload
            return ""

    def wait_for_text(self, pid, pattern, timeout=RUN_TIMEOUT):
        return harness.poll(lambda: re.search(pattern, self.text_of(pid)), timeout,
                            f"the page of {pid} to show {pattern!r}")

    def project(self, name, ini, files=None, extra=None):
        return apps.write_project(os.path.join(self.work, name), ini, files, extra)

    def loads(self, pid):
        return int(self.wait_for_text(pid, r"loads (\d+)").group(1))


class NewAndRunTest(AuthorLoopTest):
    def test_new_project_runs_and_its_bridge_calls_answer(self):
        project = os.path.join(self.work, "first app")
        made = self.pack("new", project, "--name", "My <First> App")
        self.assertIn("twk-pack run", made.stdout)
        for name in ("twk.ini", "www/index.html", "www/app.js", "www/style.css", "types/twk.d.ts",
                     "tsconfig.json"):
            self.assertTrue(os.path.isfile(os.path.join(project, name)), name)

        proc = self.run_project(project)
        wid = self.desktop.wait_for_window(r"^My <First> App$", timeout=RUN_TIMEOUT)
        pid = self.desktop.window_pid(wid)
        self.assertNotEqual(pid, proc.pid)  # the runtime, started by twk-pack
        # Each bridge call's answer replaces its "…" placeholder.
        match = self.wait_for_text(pid, r"Runtime version\n(\d[\d.]*)\nPackaged app at run time\n(\w+)\n"
                                        r"App folder\n(.*)\nSettings folder\n(.*)\n")
        self.assertEqual(match.group(2), "yes")
        self.assertEqual(match.group(3), os.path.realpath(project) + "/")
        self.assertEqual(match.group(4), self.desktop.env["XDG_CONFIG_HOME"] + "/")
        self.assertIn("My <First> App", self.text_of(pid))  # the name, escaped into the page
        # The page paints over the toolkit's light grey window background.
        self.desktop.screenshot_when_painted(wid, os.path.join(self.desktop.dir, "starter.png"), (0xF6, 0xF5, 0xF4))

    def test_new_refuses_a_folder_that_holds_anything(self):
        project = os.path.join(self.work, "used")
        os.makedirs(project)
        with open(os.path.join(project, "keep.txt"), "w") as f:
            f.write("mine")
        result = self.pack("new", project, check=False)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("not empty", result.stderr)
        self.assertEqual(os.listdir(project), ["keep.txt"])

    def test_a_changed_page_file_reloads_the_page_in_the_same_window_and_process(self):
        project = self.project("reload", apps.ini_text("com.example.reload", Name="Reload"),
                               {"index.html": counting_page("first"), "js/x.js": "1"})
        self.run_project(project)
        wid = self.desktop.wait_for_window(r"^Reload$", timeout=RUN_TIMEOUT)
        pid = self.desktop.window_pid(wid)
        self.wait_for_text(pid, r"first\nloads 1")
        geometry = self.desktop.window_geometry(wid)

        started = time.monotonic()
        write_file(os.path.join(project, "www", "index.html"), counting_page("second"))
        self.wait_for_text(pid, r"second\nloads 2")
        print(f"\npage file saved -> new page shown: {time.monotonic() - started:.3f} s")
        self.assertEqual(self.desktop.window_pid(wid), pid)
        self.assertEqual(self.desktop.window_geometry(wid), geometry)
        self.assertEqual(self.desktop.wait_for_window(r"^Reload$"), wid)

        # A file in a subfolder, and one in a folder made while the app runs.
        write_file(os.path.join(project, "www", "js", "x.js"), "2")
        self.wait_for_text(pid, r"second\nloads 3")
        os.makedirs(os.path.join(project, "www", "late"))
        self.wait_for_text(pid, r"second\nloads 4")
        write_file(os.path.join(project, "www", "late", "data.txt"), "late")
        self.wait_for_text(pid, r"second\nloads 5")
        self.assertEqual(self.desktop.window_pid(wid), pid)

    def test_a_changed_twk_ini_starts_the_app_again(self):
        project = self.project("restart", apps.ini_text("com.example.restart", Name="Before"),
                               {"index.html": counting_page("page")})
        proc = self.run_project(project)
        wid = self.desktop.wait_for_window(r"^Before$", timeout=RUN_TIMEOUT)
        pid = self.desktop.window_pid(wid)
        self.wait_for_text(pid, r"page\nloads 1")

        write_file(os.path.join(project, "twk.ini"), apps.ini_text("com.example.restart", Name="After"))
        new_wid = self.desktop.wait_for_window(r"^After$", timeout=RUN_TIMEOUT)
        new_pid = self.desktop.window_pid(new_wid)
        self.assertNotEqual(new_pid, pid)
        harness.poll(lambda: not os.path.exists(f"/proc/{pid}"), 20, "the first runtime to end")
        self.assertTrue(proc.is_running())
        self.wait_for_text(new_pid, r"page\nloads 1")
        self.assertIn("starting the app again", proc.stderr())

        # A configuration broken while the app runs ends the run, saying why.
        write_file(os.path.join(project, "twk.ini"), apps.ini_text("com.example.restart", DirName=None))
        self.assertNotEqual(proc.wait(RUN_TIMEOUT), 0)
        self.assertIn("key DirName in section [App] is missing", proc.stderr())

    def test_run_reports_a_runtime_ended_by_a_signal_in_its_exit_code(self):
        project = self.project("killed", apps.ini_text("com.example.killed", Name="Killed"))
        proc = self.run_project(project)
        wid = self.desktop.wait_for_window(r"^Killed$", timeout=RUN_TIMEOUT)
        pid = self.desktop.window_pid(wid)
        self.assertNotEqual(pid, proc.pid)  # the runtime, started by twk-pack
        os.kill(pid, signal.SIGKILL)
        self.assertEqual(proc.wait(RUN_TIMEOUT), 128 + signal.SIGKILL)

    def test_a_broken_project_is_refused_with_the_key_and_the_reason(self):
        utf32 = b"\xff\xfe\x00\x00" + "[App]\nID=a\n".encode("utf-32-le")
        cases = [
            ("no-dirname", apps.ini_text("com.example.b1", DirName=None), "key DirName in section [App] is missing"),
            ("no-id", "[App]\nName=No ID\nDirName=www\n", "key ID in section [App] is missing"),
            ("id-path", apps.ini_text("com/example"), "key ID in section [App] ('com/example') holds a path separator"),
            ("dirname-up", apps.ini_text("com.example.b4", DirName="../www"), "key DirName in section [App] ('../www')"),
            ("utf32", utf32, "UTF-32"),
            ("no-content", apps.ini_text("com.example.b6", DirName="site"), "content folder 'site' named by DirName is missing"),
            ("no-ini", None, "no twk.ini in project folder"),
            ("long-arguments", apps.ini_text("com.example.b7", WebviewArguments="--" + "a" * 139998),
             "key WebviewArguments in section [App] is 140000 bytes long; the web engine can be passed at most "
             "16384 bytes"),
        ]
        for name, ini, message in cases:
            with self.subTest(name):
                project = self.project("broken-" + name, ini)
                proc = self.run_project(project)
                self.assertNotEqual(proc.wait(RUN_TIMEOUT), 0)
                self.assertIn(message, proc.stderr())
        self.assertEqual([w for w in self.desktop.client_windows()
                          if self.desktop.window_title(w).startswith("Test App")], [])

    def test_a_packed_app_ignores_the_project_folder_variable(self):
        app = apps.packed_app(self.work, "packed", apps.ini_text("com.example.packed", Name="Packed"),
                              {"index.html": "<title>Packed</title><p>from the payload</p>"})
        other = self.project("other", apps.ini_text("com.example.packed", Name="Folder"),
                             {"index.html": "<title>Folder</title><p>from the folder</p>"})
        proc = self.start(app, TWK_PROJECT_DIR=other)
        wid = self.desktop.wait_for_window(r"^Packed$", pid=proc.pid, timeout=RUN_TIMEOUT)
        self.wait_for_text(proc.pid, r"from the payload")
        self.assertNotIn("from the folder", self.text_of(proc.pid))
        self.assertEqual(self.desktop.window_title(wid), "Packed")


class InstallTest(AuthorLoopTest):
    def packed(self, app_id, name, folder):
        os.makedirs(folder, exist_ok=True)
        ini = apps.ini_text(app_id, Name=name)
        project = apps.write_project(os.path.join(folder, "project"), ini,
                                     {"index.html": f"<title>{name}</title><p>installed page</p>"})
        out = os.path.join(folder, "app")
        self.pack("build", project, "-o", out, "--runtime", apps.RUNTIME)
        return out

    def icon(self, name, kind):
        path = os.path.join(self.work, name)
        if kind == "png":
            subprocess.run(["convert", "-size", "48x48", "xc:#3b6cf6", path], check=True)
        else:
            with open(path, "w") as f:
                f.write('<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64">'
                        '<rect width="64" height="64" rx="12" fill="#3b6cf6"/></svg>')
        return path

    def data_home(self):
        return self.desktop.env["XDG_DATA_HOME"]

    def test_install_writes_a_valid_entry_that_starts_the_app_and_uninstall_leaves_the_folders_as_they_were(self):
        data = self.data_home()
        cases = [
            # label, icon kind, icon folder, something already in applications/, the app's folder: a path the
            # Exec key must quote (blanks, a dollar sign, quotes, a backtick, a backslash)
            ("png", "png", "icons/hicolor/48x48/apps", False, "my apps $HOME png"),
            ("svg", "svg", "icons/hicolor/scalable/apps", True, "it's \"my\" `apps` back\\slash svg"),
        ]
        for label, kind, icon_folder, other_entry, folder in cases:
            with self.subTest(label):
                app_id = f"com.example.inst-{label}"
                name = f"Installed {label.upper()}"
                app = self.packed(app_id, name, os.path.join(self.work, folder))
                if other_entry:
                    os.makedirs(os.path.join(data, "applications"), exist_ok=True)
                    with open(os.path.join(data, "applications", "other.desktop"), "w") as f:
                        f.write("[Desktop Entry]\nType=Application\nName=Other\nExec=true\n")
                before = tree_of(data)
                icon = self.icon(f"icon-{label}.{kind}", kind)

                self.pack("install", app, "--icon", icon)
                entry = os.path.join(data, "applications", app_id + ".desktop")
                self.assertTrue(os.path.isfile(entry))
                validate = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
                self.assertEqual((validate.returncode, validate.stdout + validate.stderr), (0, ""))
                installed_icon = os.path.join(data, icon_folder, f"{app_id}.{kind}")
                with open(installed_icon, "rb") as a, open(icon, "rb") as b:
                    self.assertEqual(a.read(), b.read())
                with open(entry) as f:
                    text = f.read()
                self.assertIn(f"\nName={name}\n", text)
                self.assertIn(f"\nStartupWMClass={app_id}\n", text)
                self.assertIn(f"\nIcon={app_id}\n", text)

                launched = self.desktop.start(["gio", "launch", entry])
                self.procs.append(launched)
                wid = self.desktop.wait_for_window(f"^{name}$", timeout=RUN_TIMEOUT)
                pid = self.desktop.window_pid(wid)
                self.adopt(pid)
                self.assertEqual(os.path.realpath(f"/proc/{pid}/exe"), os.path.realpath(app))
                self.wait_for_text(pid, "installed page")
                wm_class = self.desktop._x("xprop", "-id", str(wid), "WM_CLASS")
                self.assertEqual(re.findall(r'"([^"]*)"', wm_class), [app_id, app_id])
                # The window's icon comes from the icon theme, under the app's ID.
                icon_prop = self.desktop._x("xprop", "-id", str(wid), "_NET_WM_ICON", check=False)
                self.assertIn("Icon (", icon_prop)
                self.desktop.close_window(wid)
                harness.poll(lambda: not os.path.exists(f"/proc/{pid}"), 30, "the app to end")

                removed = self.pack("uninstall", app)
                self.assertIn(entry, removed.stdout)
                # The app's own data folder, made by its run, is the app's.
                after = {k: v for k, v in tree_of(data).items() if not k.startswith(app_id + "/")}
                self.assertEqual(after, before)

    def test_a_second_install_replaces_the_first_and_uninstall_leaves_nothing_of_either(self):
        data = self.data_home()
        app_id = "com.example.inst-twice"
        app = self.packed(app_id, "Twice", os.path.join(self.work, "twice"))
        before = tree_of(data)
        self.pack("install", app, "--icon", self.icon("icon-twice.png", "png"))
        first_icon = os.path.join(data, "icons", "hicolor", "48x48", "apps", app_id + ".png")
        self.assertTrue(os.path.isfile(first_icon))

        self.pack("install", app, "--icon", self.icon("icon-twice.svg", "svg"))
        self.assertTrue(os.path.isfile(os.path.join(data, "icons", "hicolor", "scalable", "apps", app_id + ".svg")))
        self.assertFalse(os.path.exists(first_icon))

        self.pack("uninstall", app_id)
        self.assertEqual(tree_of(data), before)

    def test_install_refuses_an_app_whose_path_holds_a_percent_sign(self):
        # Launchers look up the program of Exec before expanding field codes,
        # so the "%%" that stands for "%" there names no program.
        data = self.data_home()
        app = self.packed("com.example.inst-percent", "Percent", os.path.join(self.work, "100% apps"))
        before = tree_of(data)
        result = self.pack("install", app, "--icon", self.icon("icon-percent.png", "png"), check=False)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(f"cannot install {os.path.realpath(app)}: its path holds '%'", result.stderr)
        self.assertEqual(tree_of(data), before)

    def test_uninstall_of_an_app_not_installed_says_so(self):
        result = self.pack("uninstall", "com.example.never", check=False)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("not installed", result.stderr)


if __name__ == "__main__":
    unittest.main()
