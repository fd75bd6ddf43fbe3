"""Handing apps to people: the tool installed with `make install` (its
README steps run with the installed twk-pack, then `make uninstall`), and
Debian packages of apps made by `twk-pack deb`, checked by lintian and
installed with apt-get into a private copy of this machine's root."""
import glob
import os
import re
import shutil
import subprocess
import unittest

import apps
import harness

RUN_TIMEOUT = 60
PREFIX = "/usr/local"
# The starter page's answers to its bridge calls: the app runs packed.
STARTER_PAGE = r"Runtime version\n\d[\d.]*\nPackaged app at run time\n(\w+)\n"


def files_below(folder):
    """Every file, link and folder below `folder`, relative to it."""
    found = []
    for root, dirs, files in os.walk(folder):
        found += [os.path.relpath(os.path.join(root, name), folder) for name in dirs + files]
    return sorted(found)


class ShippingTest(apps.DesktopTest):
    def run_tool(self, argv, cwd=None, env=None, timeout=300):
        result = subprocess.run(argv, cwd=cwd, env=env or self.desktop.env, capture_output=True, text=True,
                                timeout=timeout)
        self.assertEqual(result.returncode, 0, f"{argv}: {result.stdout}\n{result.stderr}")
        return result

    def page_of_window(self, name):
        wid = self.desktop.wait_for_window("^" + re.escape(name) + "$", timeout=RUN_TIMEOUT)
        pid = self.desktop.window_pid(wid)
        return harness.poll(lambda: re.search(STARTER_PAGE, self.desktop.document_text(pid) or ""), RUN_TIMEOUT,
                            f"the starter page of {name}")


class InstalledToolTest(ShippingTest):
    def test_readme_first_app_steps_work_with_the_installed_tool_and_uninstall_removes_it(self):
        destdir = os.path.join(self.work, "destdir")
        os.makedirs(destdir)
        # The install step of `make install` (without its build step: the
        # build folder is the one under test).
        env = dict(self.desktop.env, DESTDIR=destdir)
        self.run_tool([os.path.join(apps.TOP, "scripts", "install-tool"), apps.BUILD, PREFIX], env=env)
        root = destdir + PREFIX
        for name in ("bin/twk-pack", "lib/twk-pack/twk-runtime", "share/twk-pack/types/twk.d.ts",
                     "share/twk-pack/starter/twk.ini", "share/twk-pack/starter/www/index.html"):
            self.assertTrue(os.path.isfile(os.path.join(root, name)), name)

        # The README's steps, word for word, with the installed twk-pack on PATH
        # and no runtime beside it: it finds its own in lib/twk-pack.
        home = os.path.join(self.work, "author")
        os.makedirs(home)
        env = dict(self.desktop.env, PATH=os.path.join(root, "bin") + os.pathsep + os.environ["PATH"])
        self.run_tool(["sh", "-c", 'twk-pack new notes --name "Notes"'], cwd=home, env=env)
        run = self.desktop.start(["sh", "-c", "exec twk-pack run notes"], env_overrides={"PATH": env["PATH"]},
                                 cwd=home)
        self.procs.append(run)
        self.assertEqual(self.page_of_window("Notes").group(1), "yes")
        run.kill()
        harness.poll(lambda: not self.desktop.client_windows(), RUN_TIMEOUT, "the run window to close")

        self.run_tool(["sh", "-c", "twk-pack build notes -o notes-app"], cwd=home, env=env)
        self.start(os.path.join(home, "notes-app"))
        self.assertEqual(self.page_of_window("Notes").group(1), "yes")
        installed = self.run_tool(["sh", "-c", "twk-pack install notes-app --icon notes/icon.svg"], cwd=home,
                                  env=env)
        self.assertIn("com.example.notes.desktop", installed.stdout)
        data = self.desktop.env.get("XDG_DATA_HOME")
        if data:
            self.assertTrue(os.path.isfile(os.path.join(data, "icons/hicolor/scalable/apps/com.example.notes.svg")))
        self.run_tool(["sh", "-c", "twk-pack uninstall notes-app"], cwd=home, env=env)

        self.run_tool(["make", "-C", apps.TOP, "uninstall", "PREFIX=" + PREFIX, "DESTDIR=" + destdir],
                      env=dict(env, MAKEFLAGS=""))
        self.assertEqual(files_below(destdir), [])


class DebPackageTest(ShippingTest):
    ID = "com.example.Ship_Notes"
    PACKAGE = "com.example.ship-notes"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        project = os.path.join(cls.work, "ship")
        subprocess.run([apps.PACKER, "new", project, "--id", cls.ID, "--name", "Ship Notes"], check=True,
                       capture_output=True)
        cls.app = os.path.join(cls.work, "ship-app")
        subprocess.run([apps.PACKER, "build", project, "-o", cls.app, "--runtime", apps.RUNTIME], check=True,
                       capture_output=True)
        cls.icon = os.path.join(cls.work, "ship.png")
        subprocess.run(["convert", "-size", "64x64", "xc:#3a7", cls.icon], check=True)
        cls.deb = os.path.join(cls.work, "ship.deb")
        subprocess.run([apps.PACKER, "deb", cls.app, "-o", cls.deb, "--icon", cls.icon, "--version", "2.1-1",
                        "--maintainer", "Ann Author <ann@example.org>",
                        "--description", "Notes to ship\nA starter app, packaged."],
                       check=True, capture_output=True, timeout=600)

    def package_files(self):
        listing = subprocess.run(["dpkg-deb", "--contents", self.deb], check=True, capture_output=True,
                                 text=True).stdout
        return [line.split(None, 5)[5].split(" -> ")[0].lstrip(".") for line in listing.splitlines()]

    def test_control_names_the_libraries_the_runtime_links_and_loads(self):
        fields = {name: subprocess.run(["dpkg-deb", "--field", self.deb, name], check=True, capture_output=True,
                                       text=True).stdout.strip()
                  for name in ("Package", "Version", "Depends", "Recommends")}
        self.assertEqual(fields["Package"], self.PACKAGE)
        self.assertEqual(fields["Version"], "2.1-1")
        depends = [d.split()[0] for d in fields["Depends"].split(", ")]
        # Linked: GTK, SQLite, the D-Bus menu library; loaded at run time: the web engine.
        for package in ("libgtk-3-0", "libsqlite3-0", "libdbusmenu-glib4", "libwebkit2gtk-4.1-0", "libc6"):
            self.assertIn(package, depends)
        self.assertIn("gstreamer1.0-plugins-good", fields["Recommends"])
        files = self.package_files()
        for path in (f"/usr/lib/{self.ID}/{self.PACKAGE}", f"/usr/bin/{self.PACKAGE}",
                     f"/usr/share/applications/{self.ID}.desktop", f"/usr/share/icons/hicolor/64x64/apps/{self.ID}.png"):
            self.assertIn(path, files)

    def test_lintian_reports_no_errors(self):
        result = subprocess.run(["lintian", "--no-tag-display-limit", self.deb], capture_output=True, text=True,
                                timeout=600)
        # lintian ran on the package (it fails on errors of its own or of the package)...
        self.assertNotIn("error", result.stderr.lower(), result.stderr)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # ...and found no error in it.
        self.assertEqual([line for line in result.stdout.splitlines() if line.startswith("E:")], [], result.stdout)

    def test_refuses_ids_and_versions_debian_cannot_take(self):
        cases = [
            # (args after APP, what the message names)
            (["--version", "v2"], "not a Debian version"),
            (["--maintainer", "nobody"], "Name <mail>"),
        ]
        for extra, message in cases:
            with self.subTest(extra=extra):
                out = os.path.join(self.work, "refused.deb")
                result = subprocess.run([apps.PACKER, "deb", self.app, "-o", out, *extra,
                                         "--maintainer", "A <a@example.org>"],
                                        capture_output=True, text=True)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(out))
        app = apps.packed_app(self.work, "plus-id", apps.ini_text("a~b"))
        result = subprocess.run([apps.PACKER, "deb", app, "-o", os.path.join(self.work, "x.deb"),
                                 "--maintainer", "A <a@example.org>"], capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot name a Debian package: '~'", result.stderr)

    def test_installs_into_a_clean_root_starts_and_is_removed_without_a_trace(self):
        root = CleanRoot(self.work)
        self.addCleanup(root.close)
        # A dependency missing from the root, which apt-get must pull in; it
        # comes from apt's archive cache, as the root has no network.
        missing = "libdbusmenu-glib4"
        cached = glob.glob(f"/var/cache/apt/archives/{missing}_*.deb")
        if cached:
            root.run("apt-get", "remove", "-y", missing, network=False)  # with what depends on it
            self.assertNotIn("install ok installed", root.run("dpkg-query", "-W", "-f=${Status}", missing,
                                                              check=False).stdout)
        else:
            print(f"\nnote: no {missing} in apt's archive cache: the clean root keeps it, and only the "
                  "satisfied dependencies are checked")
        install = root.run("apt-get", "install", "-y", "--no-install-recommends", self.deb, network=False)
        if cached:
            self.assertIn(f"Setting up {missing}", install.stdout)
        self.assertIn(f"Setting up {self.PACKAGE} (2.1-1)", install.stdout)
        placed = [f"/usr/bin/{self.PACKAGE}", f"/usr/lib/{self.ID}/{self.PACKAGE}",
                  f"/usr/share/applications/{self.ID}.desktop", f"/usr/share/icons/hicolor/64x64/apps/{self.ID}.png"]
        self.assertEqual(root.existing(placed), placed)
        root.run("desktop-file-validate", f"/usr/share/applications/{self.ID}.desktop")

        # The launcher on PATH starts the app, on this desktop, inside the root.
        self.start(*root.command("sh", "-c", f"exec {self.PACKAGE}"))
        self.assertEqual(self.page_of_window("Ship Notes").group(1), "yes")
        for proc in self.procs:
            proc.kill()
        harness.poll(lambda: not self.desktop.client_windows(), RUN_TIMEOUT, "the app's window to close")

        root.run("apt-get", "remove", "-y", self.PACKAGE, network=False)
        # None of its files, nor the folders that were its own.
        files = [path for path in self.package_files() if not path.endswith("/")]
        self.assertEqual(len(files), 6, files)
        self.assertEqual(root.existing(files + [f"/usr/lib/{self.ID}", f"/usr/share/doc/{self.PACKAGE}"]), [])


class CleanRoot:
    """A private copy of this machine's root: an overlay whose changes go to
    a memory file system, mounted in a mount namespace of its own (held by a
    sleeping process), so that dpkg and apt-get install and remove there
    without touching the machine. /tmp is the machine's, for the test's
    files and its desktop's sockets."""

    def __init__(self, work):
        if os.geteuid() != 0:
            raise unittest.SkipTest("a clean root needs root (mount namespaces and an overlay); not root here")
        self.dir = os.path.join(work, "clean-root")
        for name in ("layers", "merged"):
            os.makedirs(os.path.join(self.dir, name))
        self.holder = subprocess.Popen(["unshare", "--mount", "--propagation", "private", "sleep", "infinity"],
                                       stderr=subprocess.PIPE, text=True)
        ns = f"/proc/{self.holder.pid}/ns/mnt"

        def entered():
            if self.holder.poll() is not None:
                raise unittest.SkipTest("no mount namespace can be made here: " + self.holder.stderr.read().strip())
            return os.path.exists(ns) and os.readlink(ns) != os.readlink("/proc/self/ns/mnt")
        harness.poll(entered, 10, "the mount namespace")
        self.enter = ["nsenter", "--mount=" + ns, "--"]
        merged = self.path("/")
        # The overlay's changes go to a memory file system: the folder of
        # the test may itself lie on an overlay, which cannot take them.
        layers = os.path.join(self.dir, "layers")
        script = (f"mount -t tmpfs tmpfs {layers} && mkdir {layers}/upper {layers}/work && "
                  f"mount -t overlay overlay -o lowerdir=/,upperdir={layers}/upper,workdir={layers}/work "
                  f"{merged} && mount --rbind /dev {merged}/dev && mount -t proc proc {merged}/proc && "
                  f"mount --rbind /sys {merged}/sys && mount --bind /tmp {merged}/tmp")
        mounted = subprocess.run(self.enter + ["sh", "-c", script], capture_output=True, text=True)
        if mounted.returncode != 0:
            self.close()
            raise unittest.SkipTest("no overlay root can be mounted here: " + mounted.stderr.strip())

    def existing(self, paths):
        """Those of the paths (files, folders or links) that exist in the root."""
        found = self.run("sh", "-c", 'for p; do if [ -e "$p" ] || [ -L "$p" ]; then echo "$p"; fi; done', "sh",
                         *paths).stdout
        return found.splitlines()

    def path(self, inside):
        return os.path.join(self.dir, "merged", inside.lstrip("/"))

    def command(self, *argv, network=True):
        net = [] if network else ["unshare", "--net"]
        return self.enter + net + ["chroot", self.path("/"), *argv]

    def run(self, *argv, network=True, check=True):
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        result = subprocess.run(self.command(*argv, network=network), capture_output=True, text=True, env=env,
                                timeout=600)
        if check and result.returncode != 0:
            raise AssertionError(f"{argv} in the clean root failed: {result.stdout}\n{result.stderr}")
        return result

    def close(self):
        # The mounts go with the namespace when its last process ends.
        self.holder.kill()
        self.holder.wait()
        self.holder.stderr.close()
        shutil.rmtree(self.dir, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
