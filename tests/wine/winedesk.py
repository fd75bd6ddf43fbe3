"""A private Wine desktop for the end-to-end tests of the Windows runtime:
Xvfb, a Wine prefix and a persistent wineserver in a temporary folder, and
the probe program (tests/win32/WineProbe.cpp) that reads and drives the
windows of the programs running there."""
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(TOP, "tests", "e2e"))
from harness import poll  # noqa: E402  (the e2e harness's condition wait)
WIN_BUILD = os.path.abspath(os.environ.get("TWK_WIN_BUILD_DIR", os.path.join(TOP, "build-mingw")))
LINUX_BUILD = os.path.abspath(os.environ.get("TWK_BUILD_DIR", os.path.join(TOP, "build")))
WINE = "/usr/lib/wine/wine64" if os.path.exists("/usr/lib/wine/wine64") else shutil.which("wine64") or "wine"
WINESERVER = os.path.join(os.path.dirname(WINE), "wineserver")
RUNTIME = os.path.join(WIN_BUILD, "bin", "twk-runtime.exe")
PROBE = os.path.join(WIN_BUILD, "bin", "twk-wine-probe.exe")
TEST_INSTALLER = os.path.join(WIN_BUILD, "bin", "twk-test-installer.exe")
LOADER_PRESENT = os.path.join(WIN_BUILD, "test-loader", "present", "WebView2LoaderWin64.dll")
LOADER_MISSING = os.path.join(WIN_BUILD, "test-loader", "missing", "WebView2LoaderWin64.dll")
# The test engine (tests/win32/TestEngineLoader.cpp): a stand-in for the
# WebView2 runtime, which Wine does not have, packed as the app's loader.
TEST_ENGINE = os.path.join(WIN_BUILD, "bin", "WebView2LoaderWin64.dll")
PACKER = os.path.join(LINUX_BUILD, "bin", "twk-pack")

# Wine on a loaded machine starts a program in seconds, not milliseconds.
TIMEOUT = float(os.environ.get("TWK_WINE_TIMEOUT", "90"))


def skip_unless_built(*paths):
    """Skips the calling test class when a program it runs is not built."""
    for path in paths:
        if not os.path.exists(path):
            raise unittest.SkipTest(f"{path} is not built")


def windows_path(path):
    """The path of a Linux file as Wine's programs see it (drive Z:)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WineDesktop:
    """Xvfb + Wine prefix + probe, created once, shared by a test class."""

    LOCALES = ("es_ES", "fr_FR", "de_DE")

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="twk-wine-")
        self.logs = os.path.join(self.dir, "logs")
        os.makedirs(self.logs)
        self._procs = []
        self._probe = None
        home = os.path.join(self.dir, "home")
        os.makedirs(home)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "LC_ALL", "LC_MESSAGES", "LANGUAGE")}
        env.update(HOME=home, WINEPREFIX=os.path.join(self.dir, "prefix"), WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree=;mshtml=", LANG="C.UTF-8",
                   LOCPATH=os.path.join(self.dir, "locales"), XDG_RUNTIME_DIR=home,
                   XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_DATA_HOME=os.path.join(home, ".local"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"))
        self.env = env
        try:
            self._make_locales()
            self._start_display()
            self._make_prefix()
            self._start_probe()
        except BaseException:
            self.close()
            raise

    # -- set-up ----------------------------------------------------------------

    def _make_locales(self):
        # The user's language reaches Wine through the C library's locale:
        # the locales the tests use are compiled into a private folder.
        os.makedirs(self.env["LOCPATH"])
        for name in self.LOCALES:
            subprocess.run(["localedef", "-i", name, "-f", "UTF-8", os.path.join(self.env["LOCPATH"], name + ".UTF-8")],
                           check=True, capture_output=True)

    def _start_display(self):
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        self._procs.append(xvfb)
        os.close(w)
        data = b""
        deadline = time.monotonic() + 30
        while b"\n" not in data:
            if not select.select([r], [], [], max(deadline - time.monotonic(), 0))[0]:
                raise TimeoutError("Xvfb gave no display number")
            data += os.read(r, 64)
        os.close(r)
        self.env["DISPLAY"] = ":" + data.decode().strip()

    def _run_wine(self, *args):
        subprocess.run([WINE, *args], env=self.env, check=True, capture_output=True, timeout=300)

    def _make_prefix(self):
        self._run_wine("wineboot", "-i")
        # Without a window manager, Wine's own window management avoids a
        # stall at every window close.
        self._run_wine("reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed", "/d", "N", "/f")
        subprocess.run([WINESERVER, "-p"], env=self.env, check=True)

    def _start_probe(self):
        self._probe = subprocess.Popen([WINE, PROBE, "serve"], env=self.env, stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                       encoding="utf-8", start_new_session=True)

    # -- use -------------------------------------------------------------------

    def probe(self, *args):
        """Runs one probe command; returns (status, output lines)."""
        self._probe.stdin.write("\t".join(str(a) for a in args) + "\n")
        self._probe.stdin.flush()
        lines = []
        while True:
            line = self._probe.stdout.readline()
            if not line:
                raise RuntimeError("the probe ended")
            line = line.rstrip("\n")
            if line.startswith("end\t"):
                return int(line.split("\t")[1]), lines
            lines.append(line)

    def wait_window(self, exe, title, control="", timeout=TIMEOUT):
        """The visible window of program `exe` titled `title` (with a control
        of class `control`, or without one for "!class"): its class, size,
        client size and controls."""
        status, lines = self.probe("wait", exe, title, control, int(timeout * 1000))
        if status != 0:
            raise TimeoutError(f"no window {title!r} {control} of {exe} after {timeout:g}s")
        return parse_window(lines)

    def wait_gone(self, exe, title, control="", timeout=TIMEOUT):
        status, _ = self.probe("gone", exe, title, control, int(timeout * 1000))
        if status != 0:
            raise TimeoutError(f"window {title!r} {control} of {exe} still there after {timeout:g}s")

    def count(self, exe, title, control=""):
        _, lines = self.probe("count", exe, title, control)
        return int(lines[0].split("\t")[1])

    def _act(self, command, exe, title, control, argument=""):
        status, lines = self.probe(command, exe, title, control, argument)
        if status != 0:
            raise AssertionError(f"{command} {argument!r} in {title!r} of {exe}: {lines}")

    def press(self, exe, title, button, control=""):
        self._act("press", exe, title, control, button)

    def close_box(self, exe, title, control=""):
        self._act("close", exe, title, control)

    def type(self, exe, title, text, control=""):
        self._act("type", exe, title, control, text)

    def key(self, exe, title, virtual_key, control=""):
        """Posts a press and release of a virtual key to the window."""
        self._act("key", exe, title, control, virtual_key)

    def post(self, exe, title, message, wparam=0, lparam=0, control=""):
        """Posts a message to the visible window titled `title` of `exe`."""
        self._act("post", exe, title, control, f"{message},{wparam},{lparam}")

    def post_to_class(self, exe, window_class, message, wparam=0, lparam=0):
        """Posts a message to the message-only window of class
        `window_class` of program `exe`."""
        self._act("postclass", exe, window_class, "", f"{message},{wparam},{lparam}")

    def start(self, exe, lang="C.UTF-8", env=None):
        """Starts a Windows program; returns its Popen (its exit code is the program's)."""
        environment = dict(self.env, LANG=lang, **(env or {}))
        name = os.path.basename(exe)
        with open(os.path.join(self.logs, f"{name}-{len(self._procs)}.log"), "w") as log:
            proc = subprocess.Popen([WINE, exe], env=environment, stdout=log, stderr=subprocess.STDOUT,
                                    start_new_session=True)
        self._procs.append(proc)
        return proc

    def local_app_data(self):
        users = os.path.join(self.env["WINEPREFIX"], "drive_c", "users")
        user = next(u for u in os.listdir(users) if u not in ("Public",))
        return os.path.join(users, user, "AppData", "Local")

    def screenshot(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True, capture_output=True)
        return path

    def end_programs(self):
        """Ends every program started here that still runs."""
        for proc in self._procs[1:]:
            _kill_group(proc)

    def close(self):
        if self._probe:
            try:
                self._probe.stdin.close()
                self._probe.wait(timeout=10)
                self._probe.stdout.close()
            except (OSError, subprocess.TimeoutExpired):
                pass
        subprocess.run([WINESERVER, "-k"], env=self.env, capture_output=True)
        for proc in reversed(self._procs):
            _kill_group(proc)
        shutil.rmtree(self.dir, ignore_errors=True)


def _kill_group(proc):
    """Ends a program started here, with its process group, unless it ended."""
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()


def parse_window(lines):
    window = {"controls": []}
    for line in lines:
        fields = line.split("\t")
        if fields[0] == "window":
            window["class"], window["title"] = fields[1], fields[2]
            window["frame"] = tuple(int(v) for v in fields[3].split(","))
        elif fields[0] == "client":
            window["client"] = tuple(int(v) for v in fields[1].split(","))
        elif fields[0] == "control":
            window["controls"].append((fields[1], fields[2] if len(fields) > 2 else ""))
    return window


def texts_of(window, control_class):
    return [text for cls, text in window["controls"] if cls == control_class]


class PlayedPage:
    """The page side of apps run with the test engine as their engine (a
    stand-in for the WebView2 runtime, which Wine does not have): each
    process of such an app logs to engine-<pid>.log in `folder` and reads the
    commands the test appends to engine-<pid>.commands (the command set is
    described in tests/win32/TestEngineLoader.cpp)."""

    ESCAPES = {"\\\\": "\\", "\\t": "\t", "\\r": "\r", "\\n": "\n"}

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)

    def env(self):
        """The environment that makes the test engine play from here."""
        return {"TWK_TEST_ENGINE_DIR": windows_path(self.folder)}

    def processes(self):
        """The Windows process ids of the apps that logged here."""
        return {n[len("engine-"):-len(".log")] for n in os.listdir(self.folder)
                if n.startswith("engine-") and n.endswith(".log")}

    def wait_new_process(self, known=()):
        """The id of a process that logged here and is not in `known`, once
        there is one."""
        fresh = []
        poll(lambda: fresh.extend(self.processes() - set(known)) or fresh, TIMEOUT, "a new engine log")
        return fresh[0]

    @classmethod
    def _fields(cls, line):
        fields = []
        for raw in line.split("\t"):
            out, i = [], 0
            while i < len(raw):
                pair = raw[i:i + 2]
                if pair in cls.ESCAPES:
                    out.append(cls.ESCAPES[pair])
                    i += 2
                else:
                    out.append(raw[i])
                    i += 1
            fields.append("".join(out))
        return fields

    def lines(self, pid):
        """The log of process `pid` so far, each line as its list of fields."""
        with open(os.path.join(self.folder, f"engine-{pid}.log"), encoding="utf-8") as f:
            return [self._fields(line.rstrip("\n")) for line in f if line.endswith("\n")]

    def wait_line(self, pid, *prefix, after=0):
        """The first log line of `pid` from line number `after` on whose first
        fields are `prefix`, and its number, once it is there."""
        found = []

        def seen():
            for number, fields in enumerate(self.lines(pid)[after:], after):
                if fields[:len(prefix)] == list(prefix):
                    found.append((number, fields))
                    return True
            return False
        poll(seen, TIMEOUT, f"engine log line {prefix} of process {pid}")
        return found[0]

    def command(self, pid, *fields):
        """Appends one command for process `pid`; returns the log's length
        before it (to wait for its outcome after that line)."""
        after = len(self.lines(pid))
        with open(os.path.join(self.folder, f"engine-{pid}.commands"), "a", encoding="utf-8", newline="") as f:
            f.write("\t".join(str(v) for v in fields) + "\n")
        return after
