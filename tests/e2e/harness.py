"""End-to-end GUI test harness.

A `Desktop` is a private, throw-away X session: Xvfb, a D-Bus session bus, the
accessibility bus (activated through that session bus) and openbox, all living
in one temporary folder and all torn down on exit. Programs started with
`Desktop.start` see only that session. Windows are inspected and driven through
the X server (xprop, xwininfo, xdotool, wmctrl); widgets through AT-SPI.

AT-SPI binds to one accessibility bus per process, once, so pyatspi is never
imported here: each Desktop runs this file as a small query server
(`--atspi-server`) with the Desktop's environment and talks to it in JSON lines.

The query server always runs under /usr/bin/python3, the interpreter that has
pyatspi; tests/e2e/run uses it for the tests too.

Set TWK_E2E_KEEP=1 to keep a desktop's folder (logs, captured output).
"""
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PYTHON = "/usr/bin/python3"
DEFAULT_TIMEOUT = 20.0
DIALOG_ROLES = ("alert", "dialog", "file chooser")
DEFAULT_PACKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "bin",
                              "twk-pack")

_DBUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

# New windows get focus and are placed as usual; no key bindings, so every key
# reaches the application; a click focuses and raises.
_OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy><center>yes</center></placement>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
  <mouse>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
  </mouse>
</openbox_config>
"""

_DROPPED_VARS = ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
                 "AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE", "GTK_A11Y", "SESSION_MANAGER",
                 "LC_ALL", "LANGUAGE", "GTK_MODULES", "GTK_THEME")


def poll(fn, timeout, what, interval=0.05):
    """Calls fn until it returns something truthy; returns that. TimeoutError otherwise."""
    deadline = time.monotonic() + timeout
    while True:
        result = fn()
        if result:
            return result
        if time.monotonic() >= deadline:
            raise TimeoutError(f"timed out after {timeout:g}s waiting for {what}")
        time.sleep(interval)
        interval = min(interval * 1.5, 0.25)


def _read_line_from_fd(fd, timeout, what):
    """One line written by a child to a pipe (Xvfb -displayfd, dbus --print-address)."""
    data = b""
    deadline = time.monotonic() + timeout
    while b"\n" not in data:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise TimeoutError(f"timed out waiting for {what}")
        chunk = os.read(fd, 4096)
        if not chunk:
            raise RuntimeError(f"{what}: the process exited early")
        data += chunk
    return data.decode().strip()


class Proc:
    """A program started in its own process group, stdout/stderr in files."""

    def __init__(self, argv, env, cwd, log_dir, name, **popen_args):
        self.argv = [str(a) for a in argv]
        self.stdout_path = os.path.join(log_dir, name + ".out")
        self.stderr_path = os.path.join(log_dir, name + ".err")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.popen = subprocess.Popen(self.argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                          stdout=out, stderr=err, start_new_session=True,
                                          **popen_args)
        self.pid = self.popen.pid

    def wait(self, timeout=DEFAULT_TIMEOUT):
        """The exit code (negative: killed by that signal). TimeoutError if still running."""
        try:
            return self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutError(f"{self.argv[0]} (pid {self.pid}) still running "
                               f"after {timeout:g}s") from None

    def is_running(self):
        return self.popen.poll() is None

    def kill(self):
        """Kills the whole process group, including anything the program spawned."""
        try:
            os.killpg(self.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        try:
            self.popen.wait(5)
        except subprocess.TimeoutExpired:
            pass

    def stdout(self):
        with open(self.stdout_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()


class A11yWindow:
    """A top-level window (usually a dialog) as AT-SPI sees it. Queries are live.

    `title` is the title the window manager shows (read from X); `name` is the
    accessible name, which GTK sets to e.g. "Question" for a message dialog.
    """

    def __init__(self, desktop, info):
        self._desktop = desktop
        self._info = info
        self.title = info["title"]
        self.name = info["name"]
        self.role = info["role"]
        self.pid = info["pid"]
        self.wid = info["wid"]

    def _query(self, get, **args):
        return self._desktop._ask("window", get=get, **self._info, **args)

    def texts(self):
        """Texts of all labels inside (not those of buttons), in tree order."""
        return self._query("texts")

    def buttons(self):
        """Names of the visible push buttons, left to right on screen."""
        return self._query("buttons")

    def press(self, button_name):
        """Runs the "click" action of the button with that name."""
        self._query("press", button=button_name)

    def focused_text_entry(self):
        """{"role", "name", "text", "password"} of the focused text entry, or None."""
        return self._query("entry")

    def activate(self, role, name):
        """Runs the "click" action of the first accessible of that role and
        name inside (a menu item, say), shown or not."""
        self._query("activate", of_role=role, target=name)

    def named(self, role):
        """[name, showing] of every named accessible of that role inside, in tree order."""
        return self._query("named", of_role=role)

    def __repr__(self):
        return f"<A11yWindow {self.role} {self.title!r} pid={self.pid}>"


class Desktop:
    """Context manager: a private X desktop with WM, session bus and accessibility bus."""

    def __init__(self, width=1280, height=800, lang="C.UTF-8"):
        self.size = (width, height)
        self.lang = lang
        self.dir = None
        self.env = None
        self._procs = []
        self._atspi = None
        self._counter = 0
        self._wm = None

    def __enter__(self):
        self.open()
        return self

    def __exit__(self, exc_type, exc, tb):
        if exc_type is not None:
            self.dump_logs()
        self.close()
        return False

    # -- life cycle ----------------------------------------------------------

    def open(self):
        self.dir = tempfile.mkdtemp(prefix="twk-e2e-")
        try:
            self._open()
        except BaseException:
            self.dump_logs()
            self.close()
            raise

    def _open(self):
        d = self.dir
        self.log_dir = os.path.join(d, "logs")
        paths = {k: os.path.join(d, k.lower()) for k in ("HOME", "XDG_DATA_HOME",
                 "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR")}
        for p in [self.log_dir, *paths.values()]:
            os.makedirs(p, mode=0o700)
        env = {k: v for k, v in os.environ.items() if k not in _DROPPED_VARS}
        env.update(paths)
        env.update(LANG=self.lang, GDK_BACKEND="x11", GSETTINGS_BACKEND="memory",
                   TWK_E2E_DESKTOP=d)  # marks every process of this desktop, for teardown
        self.env = env

        r, w = os.pipe()
        try:
            self._spawn("xvfb", ["Xvfb", "-displayfd", str(w), "-screen", "0",
                                 "%dx%dx24" % self.size, "-nolisten", "tcp", "-noreset"],
                        pass_fds=(w,))
            os.close(w)
            w = None
            env["DISPLAY"] = ":" + _read_line_from_fd(r, DEFAULT_TIMEOUT, "Xvfb's display number")
        finally:
            os.close(r)
            if w is not None:
                os.close(w)

        config = os.path.join(d, "session-bus.conf")
        with open(config, "w") as f:
            f.write(_DBUS_CONFIG.format(socket=os.path.join(d, "bus")))
        r, w = os.pipe()
        try:
            self._spawn("dbus", ["dbus-daemon", "--nofork", "--config-file=" + config,
                                 "--print-address=%d" % w], pass_fds=(w,))
            os.close(w)
            w = None
            env["DBUS_SESSION_BUS_ADDRESS"] = _read_line_from_fd(r, DEFAULT_TIMEOUT,
                                                                 "the session bus address")
        finally:
            os.close(r)
            if w is not None:
                os.close(w)

        # Bring up the accessibility bus and its registry now, so that the first
        # application does not race their activation.
        def a11y_ready():
            out = self._x("dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                          "/org/a11y/bus", "org.a11y.Bus.GetAddress", check=False)
            m = re.search(r'string "([^"]+)"', out)
            if not m:
                return None
            ping = subprocess.run(
                ["dbus-send", "--bus=" + m.group(1), "--print-reply",
                 "--dest=org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                 "org.freedesktop.DBus.Peer.Ping"], env=env, capture_output=True, timeout=30)
            return ping.returncode == 0
        poll(a11y_ready, DEFAULT_TIMEOUT, "the accessibility bus and registry")

        rc = os.path.join(d, "openbox-rc.xml")
        with open(rc, "w") as f:
            f.write(_OPENBOX_RC)
        self._wm = self._spawn("openbox", ["openbox", "--sm-disable", "--config-file", rc])
        poll(lambda: "window id" in self._x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                             check=False),
             DEFAULT_TIMEOUT, "openbox to manage the screen")

    def window_manager_running(self):
        return self._wm.is_running()

    def close(self):
        """Kills everything this desktop started and removes its folder."""
        if self._atspi is not None:
            try:
                self._atspi.stdin.close()
            except OSError:
                pass
        for proc in reversed(self._procs):
            proc.kill()
        self._procs = []
        if self._atspi is not None:
            self._atspi.kill()
            self._atspi.wait()
            self._atspi.stdout.close()
            self._atspi = None
        if self.dir is None:
            return
        # Whatever escaped its process group (bus-activated services, daemons
        # that re-parent) still carries the marker in its environment.
        marker = ("TWK_E2E_DESKTOP=" + self.dir).encode()
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if marker in f.read().split(b"\0"):
                        os.kill(int(pid), signal.SIGKILL)
            except OSError:
                pass
        if os.environ.get("TWK_E2E_KEEP"):
            print(f"e2e: kept {self.dir}", file=sys.stderr)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)
        self.dir = None

    def dump_logs(self, lines=30):
        """Prints the tail of every captured stderr (useful after a failure)."""
        for proc in self._procs:
            try:
                tail = proc.stderr().splitlines()[-lines:]
            except OSError:
                continue
            if tail:
                print(f"--- {proc.stderr_path}", *tail, sep="\n", file=sys.stderr)

    # -- processes -----------------------------------------------------------

    def _spawn(self, name, argv, env=None, cwd=None, **popen_args):
        self._counter += 1
        proc = Proc(argv, env or self.env, cwd, self.log_dir, f"{self._counter:02d}-{name}",
                    **popen_args)
        self._procs.append(proc)
        return proc

    def start(self, argv, env_overrides=None, cwd=None):
        """Starts a program in this desktop. env_overrides values of None unset a variable."""
        env = dict(self.env)
        for k, v in (env_overrides or {}).items():
            if v is None:
                env.pop(k, None)
            else:
                env[k] = str(v)
        return self._spawn(os.path.basename(str(argv[0])), argv, env=env, cwd=cwd)

    def _x(self, *argv, check=True):
        r = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=30)
        if check and r.returncode != 0:
            raise RuntimeError(f"{' '.join(argv)} failed ({r.returncode}): {r.stderr.strip()}")
        return r.stdout

    # -- windows (X) ---------------------------------------------------------

    def client_windows(self):
        """Top-level windows the window manager manages, oldest first."""
        out = self._x("xprop", "-root", "-notype", "_NET_CLIENT_LIST", check=False)
        return [int(h, 16) for h in re.findall(r"0x[0-9a-fA-F]+", out)]

    def window_pid(self, wid):
        m = re.search(r"=\s*(\d+)", self._x("xprop", "-id", str(wid), "-notype", "_NET_WM_PID",
                                            check=False))
        return int(m.group(1)) if m else None

    def window_title(self, wid):
        return self._x("xdotool", "getwindowname", str(wid)).rstrip("\n")

    def _wininfo(self, wid):
        return self._x("xwininfo", "-id", str(wid))

    def window_geometry(self, wid):
        """(x, y, width, height) of the client area, in root coordinates."""
        info = self._wininfo(wid)
        get = lambda label: int(re.search(label + r":\s*(-?\d+)", info).group(1))  # noqa: E731
        return (get("Absolute upper-left X"), get("Absolute upper-left Y"),
                get("Width"), get("Height"))

    def window_state(self, wid):
        """_NET_WM_STATE without its prefix, e.g. {"MAXIMIZED_VERT", "FULLSCREEN"}."""
        out = self._x("xprop", "-id", str(wid), "-notype", "_NET_WM_STATE", check=False)
        return set(re.findall(r"_NET_WM_STATE_(\w+)", out))

    def active_window(self):
        out = self._x("xdotool", "getactivewindow", check=False).strip()
        return int(out) if out.isdigit() else None

    def wait_for_window(self, name_regex=None, pid=None, timeout=DEFAULT_TIMEOUT):
        """The newest mapped, managed window matching title regex and/or _NET_WM_PID."""
        def find():
            for wid in reversed(self.client_windows()):
                try:
                    if pid is not None and self.window_pid(wid) != pid:
                        continue
                    if name_regex is not None and not re.search(name_regex,
                                                                self.window_title(wid)):
                        continue
                    if "IsViewable" in self._wininfo(wid):
                        return wid
                except RuntimeError:  # the window went away meanwhile
                    continue
            return None
        return poll(find, timeout, f"a window (name={name_regex!r}, pid={pid})")

    def wait_for_active(self, wid, timeout=DEFAULT_TIMEOUT):
        poll(lambda: self.active_window() == wid, timeout, f"window {wid} to get focus")

    def close_window(self, wid):
        """Asks the window manager to close the window (as its close button would)."""
        self._x("wmctrl", "-i", "-c", "0x%x" % wid)

    def type_text(self, text, delay_ms=20):
        """Types into the focused window: a key press and release per character."""
        self._x("xdotool", "type", "--delay", str(delay_ms), "--", text)

    def key(self, *keysyms):
        """Presses and releases keys or combinations in the focused window, e.g. "ctrl+q"."""
        self._x("xdotool", "key", "--delay", "20", "--", *keysyms)

    def click(self, wid, x, y, button=1):
        """Clicks at (x, y) relative to the window's client area."""
        # Coming from elsewhere, the pointer enters and moves over the target
        # first, as a user's would; a pointer already resting there (left by
        # an earlier click) would give the page a click without any motion.
        self._x("xdotool", "mousemove", "5", "5")
        self._x("xdotool", "mousemove", "--window", str(wid), str(x - 1), str(y - 1),
                "mousemove", "--window", str(wid), str(x), str(y), "click", str(button))

    def screenshot(self, path):
        self._x("import", "-window", "root", str(path))
        return path

    def screenshot_when_painted(self, wid, path, background, timeout=DEFAULT_TIMEOUT):
        """A screenshot taken once the web view has painted over the window's
        own background colour at the middle of the window (a page can be
        loaded, and readable through AT-SPI, before its first frame shows)."""
        x, y, w, h = self.window_geometry(wid)
        poll(lambda: pixel(self.screenshot(path), x + w // 2, y + h // 2) != tuple(background), timeout,
             "the page painted in the window")
        return path

    # -- accessibility (AT-SPI) ------------------------------------------------

    def _ask(self, op, timeout=30, **args):
        if self._atspi is None:
            with open(os.path.join(self.log_dir, "atspi-server.err"), "wb") as err:
                self._atspi = subprocess.Popen(
                    [PYTHON, os.path.abspath(__file__), "--atspi-server"], env=self.env,
                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0,
                    stderr=err, start_new_session=True)
        self._atspi.stdin.write((json.dumps(dict(args, op=op)) + "\n").encode())
        if not select.select([self._atspi.stdout], [], [], timeout)[0]:
            raise TimeoutError(f"AT-SPI query {op} got no answer in {timeout}s")
        line = self._atspi.stdout.readline()
        if not line:
            raise RuntimeError("the AT-SPI query server died; see logs/atspi-server.err")
        reply = json.loads(line)
        if "error" in reply:
            raise RuntimeError(f"AT-SPI {op}: {reply['error']}")
        return reply["ok"]

    def document_text(self, pid):
        """The text of the web page shown by the process (its first web
        document, as the accessibility tree gives it), or None."""
        return self._ask("document_text", pid=pid)

    def find_app(self, pid=None, name=None):
        """{"name", "pid"} of an application registered with AT-SPI, or None."""
        return self._ask("find_app", pid=pid, name=name)

    def _x_window_of(self, info):
        """The X window of an accessible top-level: same process, same rectangle
        (AT-SPI reports the frame's rectangle, X the client's)."""
        for wid in self.client_windows():
            try:
                if self.window_pid(wid) != info["pid"]:
                    continue
                x, y, w, h = self.window_geometry(wid)
                out = self._x("xprop", "-id", str(wid), "-notype", "_NET_FRAME_EXTENTS",
                              check=False)
                left, right, top, bottom = (list(map(int, re.findall(r"\d+", out)))
                                            + [0, 0, 0, 0])[:4]
                if info["extents"] in ([x, y, w, h], [x - left, y - top, w + left + right,
                                                      h + top + bottom]):
                    return wid
            except RuntimeError:  # the window went away meanwhile
                continue
        return None

    def wait_for_dialog(self, timeout=DEFAULT_TIMEOUT, title_regex=None, pid=None,
                        roles=DIALOG_ROLES):
        """The first showing top-level of one of these roles, already managed on
        screen, whose X window title matches."""
        last_error = [None]

        def find():
            try:
                for info in self._ask("windows", pid=pid, roles=list(roles)):
                    info["wid"] = self._x_window_of(info)
                    if info["wid"] is None:
                        # Not managed on screen yet (its accessible name is
                        # only the message type): look again.
                        continue
                    info["title"] = self.window_title(info["wid"])
                    if title_regex is None or re.search(title_regex, info["title"]):
                        return A11yWindow(self, info)
            except RuntimeError as e:  # e.g. a window vanishing mid-walk; try again
                last_error[0] = e
            return None
        try:
            return poll(find, timeout, f"a {'/'.join(roles)} titled {title_regex!r}")
        except TimeoutError as e:
            raise TimeoutError(f"{e} (last error: {last_error[0]})") from None


def pack_app(project_dir, out_path, runtime, packer=None):
    """Packs a project folder into an executable with the project's packer."""
    packer = packer or os.environ.get("TWK_PACK") or DEFAULT_PACKER
    r = subprocess.run([packer, "build", str(project_dir), "-o", str(out_path),
                        "--runtime", str(runtime)], capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise RuntimeError(f"twk-pack failed ({r.returncode}):\n{r.stdout}{r.stderr}")
    return out_path


# -- the AT-SPI query server (runs in its own process) ------------------------

def _serve_atspi():
    import pyatspi
    from gi.repository import GLib

    def children(acc):
        for i in range(acc.childCount):
            child = acc.getChildAtIndex(i)
            if child is not None:
                yield child

    def walk(acc, inside_button=False):
        yield acc, inside_button
        inside_button = inside_button or acc.getRole() == pyatspi.ROLE_PUSH_BUTTON
        for child in children(acc):
            yield from walk(child, inside_button)

    def showing(acc):
        return acc.getState().contains(pyatspi.STATE_SHOWING)

    def apps(pid=None, name=None):
        for app in children(pyatspi.Registry.getDesktop(0)):
            if (pid is None or app.get_process_id() == pid) and (name is None or app.name == name):
                yield app

    def find_app(q):
        for app in apps(q.get("pid"), q.get("name")):
            return {"name": app.name, "pid": app.get_process_id()}
        return None

    def windows(q):
        found = []
        for app in apps(q.get("pid")):
            for index, win in enumerate(children(app)):
                if win.getRoleName() in q["roles"] and showing(win):
                    found.append({"pid": app.get_process_id(), "index": index,
                                  "role": win.getRoleName(), "name": win.name,
                                  "extents": list(win.queryComponent().getExtents(
                                      pyatspi.DESKTOP_COORDS))})
        return found

    def window(q):
        for app in apps(q["pid"]):
            wins = list(children(app))
            # The same child as before if it is still there, else one like it.
            if q["index"] < len(wins):
                wins.insert(0, wins[q["index"]])
            for win in wins:
                if win.getRoleName() == q["role"] and win.name == q["name"] and showing(win):
                    return answer(q, app, win)
        raise LookupError(f"the {q['role']} {q['name']!r} of pid {q['pid']} is gone")

    def buttons(win):
        found = []
        for i, (acc, _) in enumerate(walk(win)):
            if acc.getRole() == pyatspi.ROLE_PUSH_BUTTON and showing(acc):
                x, y = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)[:2]
                found.append((x, y, i, acc))
        return [acc for *_, acc in sorted(found, key=lambda t: t[:3])]

    def click(acc):
        action = acc.queryAction()
        # Toolkit buttons and menu items call it "click" (a button's "press"
        # only pushes it down), the web engine's buttons "press".
        names_of = [action.getName(i) for i in range(action.nActions)]
        for wanted in ("click", "press"):
            if wanted in names_of:
                return action.doAction(names_of.index(wanted))
        raise LookupError(f"{acc.getRoleName()} {acc.name!r} has no click action")

    def answer(q, app, win):
        get = q["get"]
        if get == "texts":
            return [acc.name for acc, in_button in walk(win)
                    if acc.getRole() == pyatspi.ROLE_LABEL and not in_button and acc.name]
        if get == "buttons":
            return [b.name for b in buttons(win)]
        if get == "press":
            names = []
            for b in buttons(win):
                names.append(b.name)
                if b.name == q["button"]:
                    return click(b)
            raise LookupError(f"no button {q['button']!r}; buttons: {names}")
        if get == "activate":
            for acc, _ in walk(win):
                if acc.getRoleName() == q["of_role"] and acc.name == q["target"]:
                    return click(acc)
            raise LookupError(f"no {q['of_role']} {q['target']!r}")
        if get == "entry":
            for acc, _ in walk(win):
                role = acc.getRoleName()
                if (role in ("text", "password text", "entry")
                        and acc.getState().contains(pyatspi.STATE_FOCUSED)):
                    return {"role": role, "name": acc.name,
                            "text": acc.queryText().getText(0, -1),
                            "password": role == "password text"}
            return None
        if get == "named":
            return [[acc.name, showing(acc)] for acc, _ in walk(win)
                    if acc.getRoleName() == q["of_role"] and acc.name]
        raise ValueError(f"unknown query {get!r}")

    def document_text(q):
        try:
            for app in apps(q["pid"]):
                for acc, _ in walk(app):
                    if acc.getRoleName() == "document web":
                        texts = []
                        for part, _ in walk(acc):
                            try:
                                text = part.queryText().getText(0, -1).replace("\ufffc", "").strip()
                            except NotImplementedError:
                                continue
                            if text:
                                texts.append(text)
                        return "\n".join(texts)
        except GLib.Error as e:
            # A page that is being replaced drops its accessible objects while
            # they are read: no text yet, as before the page was there.
            if "atspi_error" in str(e):
                return None
            raise
        return None

    ops = {"find_app": find_app, "windows": windows, "window": window, "document_text": document_text}
    for line in sys.stdin:
        q = json.loads(line)
        try:
            reply = {"ok": ops[q["op"]](q)}
        except Exception as e:  # reported to the caller, the server carries on
            reply = {"error": f"{type(e).__name__}: {e}"}
        sys.stdout.write(json.dumps(reply) + "\n")
        sys.stdout.flush()


def pixel(png, x, y):
    """The (red, green, blue) of one pixel of a PNG file."""
    out = subprocess.run(["convert", png, "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                         capture_output=True, text=True, check=True).stdout
    values = out.splitlines()[1].split("(")[1].split(")")[0].split(",")
    return tuple(int(float(v)) for v in values[:3])


if __name__ == "__main__" and sys.argv[1:] == ["--atspi-server"]:
    _serve_atspi()

