"""The shell calls of the bridge on a packed app: commands through the
shell beside the user interface, programs and documents started without
waiting, the folder of an item opened, and the desktop's window captions.
Scenario pages run a table of cases and report through their title."""
import json
import os
import signal
import unittest
import urllib.parse

import dbus

from apps import write_script
from test_webview import RESULT, ScenarioTest, _serve, harness, scenario

# Settles a bridge promise into {ok: value} or {fail: result}.
SETTLE = "const settle = function (p) { return p.then(function (v) { return {ok: v}; }," \
         " function (e) { return {fail: e}; }); };"


def command_case_page(cases):
    """A page that runs shell.command for every [args] of cases in turn."""
    return SETTLE + "const out = []; for (const args of " + json.dumps(cases) + ")" \
        " out.push(await settle(window.twk.shell.command(args))); return out;"


def mime_default(desktop, handler_id, *types):
    """Makes handler_id the private XDG default application of the types."""
    path = os.path.join(desktop.env["XDG_CONFIG_HOME"], "mimeapps.list")
    with open(path, "w") as f:
        f.write("[Default Applications]\n" + "".join(f"{t}={handler_id}\n" for t in types))


def recording_handler(desktop, folder, name):
    """A .desktop handler in the private XDG data that appends the arguments
    it was started with to a file, one line per start; returns that file."""
    record = os.path.join(folder, name + ".record")
    script = write_script(os.path.join(folder, name + ".sh"),
                          f'printf "%s|" "$@" >> "{record}"; echo >> "{record}"\n')
    apps = os.path.join(desktop.env["XDG_DATA_HOME"], "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, name + ".desktop"), "w") as f:
        f.write(f"[Desktop Entry]\nType=Application\nName={name}\nExec={script} %f\n"
                "MimeType=text/plain;inode/directory;\nNoDisplay=true\n")
    return record


def read_pid(path):
    """The process number a command wrote to path, or None while it has not."""
    try:
        with open(path) as f:
            return int(f.read())
    except (FileNotFoundError, ValueError):
        return None


def process_gone(pid):
    """Whether the process has ended (a zombie has: it only waits to be reaped)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


def child_commands(pid):
    """The shells among the children of the process: its commands under way."""
    children = []
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/children") as f:
            children += f.read().split()
    shells = []
    for child in children:
        try:
            with open(f"/proc/{child}/comm") as f:
                if f.read().strip() == "sh":
                    shells.append(child)
        except FileNotFoundError:
            pass
    return shells


def peak_memory_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise AssertionError(f"no VmHWM for {pid}")


def catcher_script(server, name):
    """Script of a page that reports to the server (its address) what its
    got() receives, as /got?TEXT, and a click, as NAME-click?COUNT (NAME a
    script expression, COUNT how many times got() was called before)."""
    return ("let gotCount = 0;"
            f"function got(text) {{ gotCount++; new Image().src = '{server}/got?' + encodeURIComponent(String(text)); }}"
            "document.addEventListener('mousedown', function () {"
            f" new Image().src = '{server}' + {name} + '-click?' + gotCount; }});")


def read_lines(path):
    try:
        with open(path) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


class ShellTest(ScenarioTest):

    def test_command_captures_output_in_the_working_folder(self):
        folder = os.path.join(self.work, "command-folder")
        os.makedirs(folder)
        cases = [
            # [args, expected settled reply]
            [{}, {"fail": "Missing command"}],
            [{"command": "", "workingDir": folder}, {"fail": "Missing command"}],
            [{"command": "echo hello"}, {"ok": "hello\n"}],
            [{"command": "printf '%s' 'a\"b\\\\c\\n\\t'"}, {"ok": 'a"b\\\\c\\n\\t'}],
            [{"command": "echo to-stderr >&2"}, {"ok": "to-stderr\n"}],
            [{"command": "echo out; echo err >&2; echo out2"}, {"ok": "out\nerr\nout2\n"}],
            [{"command": "twk-no-such-program"}, {"ok": "/bin/sh: 1: twk-no-such-program: not found\n"}],
            [{"command": "pwd", "workingDir": folder}, {"ok": folder + "\n"}],
            [{"command": "true"}, {"ok": ""}],
            # Standard input is the null device: a command reading it ends.
            [{"command": "cat; echo read-all"}, {"ok": "read-all\n"}],
        ]
        # The app's own standard input is a pipe that never ends, as when it
        # is started from a terminal: commands must not inherit it.
        fifo = os.path.join(self.work, "never-ending-input")
        os.mkfifo(fifo)
        app = self.app("command", {"index.html": scenario(command_case_page([c[0] for c in cases]))})
        proc = self.desktop.start(["/bin/sh", "-c", 'exec 3<>"$1"; exec "$0" <&3 3<&-', app, fifo])
        self.procs.append(proc)
        match = self.wait_title(self.main_window(proc), RESULT.pattern, 30)
        result = json.loads(match.group(1))
        for (args, expected), got in zip(cases, result):
            with self.subTest(args=args):
                self.assertEqual(got, expected)

    def test_a_long_command_leaves_other_calls_answered(self):
        # The slow command is under way while the other calls are made; their
        # replies must come before its reply.
        body = SETTLE + """
          const order = [];
          const slow = window.twk.shell.command({command: 'sleep 4; echo slept'})
            .then(function (v) { order.push('slow'); return v; });
          await new Promise(function (r) { setTimeout(r, 300); });
          const hello = await window.twk.hello(); order.push('hello');
          const quick = await window.twk.shell.command({command: 'echo quick'}); order.push('quick');
          return {order: order, hello: hello, quick: quick, slow: await slow};"""
        result, _, _ = self.run_scenario("long-command", body, timeout=40)
        self.assertEqual(result, {"order": ["hello", "quick", "slow"], "hello": "2025.1",
                                  "quick": "quick\n", "slow": "slept\n"})

    def test_a_command_printing_past_the_limit_is_ended_and_its_call_fails(self):
        # The command prints 60 MB, waits for the other call, then prints
        # 100 MB more (past the limit of 64 MiB) and would sleep on: the other
        # call must answer while it runs, and the command must be ended.
        folder = os.path.join(self.work, "past-the-limit-folder")
        os.makedirs(folder)
        printer = ('echo $$ > printer.pid; head -c 60000000 /dev/zero | tr "\\0" a;'
                   ' while [ ! -e go ]; do sleep 0.05; done; head -c 100000000 /dev/zero; exec sleep 300')
        body = SETTLE + f"""
          const big = settle(window.twk.shell.command({{command: {json.dumps(printer)}, workingDir: {json.dumps(folder)}}}));
          const other = await window.twk.shell.command({{command: 'touch go; echo other', workingDir: {json.dumps(folder)}}});
          return {{other: other, big: await big}};"""
        result, proc, _ = self.run_scenario("past-the-limit", body, timeout=60)
        self.assertEqual(result, {"other": "other\n",
                                  "big": {"fail": "The command printed more than 64 MiB and was ended"}})
        printer_pid = read_pid(os.path.join(folder, "printer.pid"))
        harness.poll(lambda: process_gone(printer_pid), 20, "the command to be ended")
        # The app held at most the limit's worth of output (the whole output,
        # or `yes`, would take far more).
        self.assertLess(peak_memory_kib(proc.pid), 512 * 1024)
        self.assertTrue(proc.is_running())

    def test_a_running_command_ends_with_the_app(self):
        # The shell and a program it started in the background, both still
        # running when the app ends, however it ends.
        command = "sleep 300 & echo $! > sleeper.pid; echo $$ > shell.pid; wait"
        for ending in ("closed", "killed"):
            with self.subTest(ending=ending):
                folder = os.path.join(self.work, "ends-with-the-app-folder-" + ending)
                os.makedirs(folder)
                body = (f"window.twk.shell.command({{command: {json.dumps(command)},"
                        f" workingDir: {json.dumps(folder)}}}); return 'started';")
                result, proc, wid = self.run_scenario("ends-with-the-app-" + ending, body)
                self.assertEqual(result, "started")
                pids = harness.poll(lambda: [read_pid(os.path.join(folder, name + ".pid"))
                                             for name in ("shell", "sleeper")]
                                    if all(read_pid(os.path.join(folder, name + ".pid"))
                                           for name in ("shell", "sleeper")) else None,
                                    20, "the command to start")
                self.assertFalse(any(process_gone(pid) for pid in pids))
                if ending == "closed":
                    self.desktop.close_window(wid)
                else:
                    os.kill(proc.pid, signal.SIGKILL)
                proc.wait()
                harness.poll(lambda: all(process_gone(pid) for pid in pids), 20,
                             f"the command's processes {pids} to end with the app")

    def test_replies_reach_only_the_document_that_made_the_calls(self):
        # The app page starts many commands that end at different times and
        # at once navigates away, so that replies arrive around the
        # navigation: neither a foreign page (defining its own delivery
        # functions) nor another app page may receive any of them.
        calls = 40
        foreign_page = ("<!doctype html><title>foreign</title><script>" + catcher_script("", "location.pathname") +
                        "window.chrome = {webview: {__twkDeliver: got, postMessage: got,"
                        " addEventListener: function () {}}}; window.twkDeliverReply = got;</script>").encode()
        server = _serve(foreign_page)
        base = f"http://127.0.0.1:{server.server_address[1]}"
        try:
            for target, runs in (("foreign", 5), ("app", 3)):
                for run in range(runs):
                    with self.subTest(target=target, run=run):
                        self.race_replies_against_navigation(server, base, target, f"{target}-{run}", calls)
        finally:
            server.shutdown()
            server.server_close()

    def race_replies_against_navigation(self, server, base, target, name, calls):
        folder = os.path.join(self.work, "race-folder-" + name)
        os.makedirs(folder)
        commands = [f"sleep 0.{i * 12:03d}; echo SECRET-{i}; touch done-{i}" for i in range(calls)]
        away = f"{base}/{name}" if target == "foreign" else "file:///other.html"
        start_page = ("<!doctype html><title>start</title><script>window.addEventListener('load', function () {"
                      f" for (const command of {json.dumps(commands)})"
                      f"  window.twk.shell.command({{command: command, workingDir: {json.dumps(folder)}}});"
                      f" location.href = {json.dumps(away)}; }});</script>")
        other_page = ("<!doctype html><title>other</title><script>" + catcher_script(base, f"'/{name}'") +
                      "window.chrome.webview.addEventListener('message', function (e) { got(JSON.stringify(e.data)); });"
                      f"new Image().src = '{base}/{name}';</script>")
        got_before = len([p for p in server.paths if p.startswith("/got")])
        proc = self.start(self.app("race-" + name, {"index.html": start_page, "other.html": other_page}))
        wid = self.main_window(proc)
        harness.poll(lambda: "/" + name in server.paths, 30, f"the {target} page to load")
        harness.poll(lambda: all(os.path.exists(os.path.join(folder, f"done-{i}")) for i in range(calls))
                     and not child_commands(proc.pid), 30, "every command to end")
        # A click reaches the page after everything the runtime sent it
        # before: once the page has seen it, every reply has been delivered.
        x, y, w, h = self.desktop.window_geometry(wid)
        self.desktop.click(wid, w // 2, h // 2)
        clicked = harness.poll(lambda: [p for p in server.paths if p.startswith(f"/{name}-click?")], 20,
                               "the click in the page")
        got = [p for p in server.paths if p.startswith("/got")][got_before:]
        self.assertEqual((clicked, got), ([f"/{name}-click?0"], []))
        proc.kill()

    def test_execute_and_explore(self):
        folder = os.path.join(self.work, "execute-files")
        os.makedirs(folder)
        record = recording_handler(self.desktop, folder, "twk-test-viewer")
        mime_default(self.desktop, "twk-test-viewer.desktop", "text/plain", "inode/directory")
        document = os.path.join(folder, "notes.txt")
        with open(document, "w") as f:
            f.write("a document\n")
        program_record = os.path.join(folder, "program.record")
        program = write_script(os.path.join(folder, "program.sh"),
                               f'printf "%s|" "$@" > "{program_record}.part"; mv "{program_record}.part" "{program_record}"\n')
        missing = os.path.join(folder, "missing.txt")
        calls = [
            ["execute", {}],
            ["execute", {"arguments": "x"}],
            ["explore", {}],
            ["execute", {"filePath": document}],
            ["execute", {"filePath": program, "arguments": "'one two' three \"fo\\\"ur\""}],
            ["execute", {"filePath": missing}],
            ["explore", {"filePath": document}],
            ["explore", {"filePath": missing}],
        ]
        body = SETTLE + "const out = []; for (const c of " + json.dumps(calls) + ")" \
            " out.push(await settle(window.twk.shell[c[0]](c[1]))); return out;"
        result, _, _ = self.run_scenario("execute", body)
        # The system's message alone, without the path before it.
        missing_text = {"fail": "No such file or directory"}
        self.assertEqual(result, [{"fail": "Missing filePath"}, {"fail": "Missing filePath"},
                                  {"fail": "Missing filePath"}, {"ok": True}, {"ok": True},
                                  missing_text, {"ok": True}, missing_text])
        # The document went to its registered handler, the folder of the
        # explored item too (no file manager on this bus), the program got
        # its arguments split as a shell splits them.
        harness.poll(lambda: len(read_lines(record)) >= 2, 20, "the handler to be started twice")
        self.assertEqual(sorted(read_lines(record)), sorted([document + "|", folder + "|"]))
        harness.poll(lambda: os.path.exists(program_record), 20, "the program to start")
        self.assertEqual(read_lines(program_record), ['one two|three|fo"ur|'])

    def mock_file_manager(self, code=""):
        """A file manager on the test's session bus whose ShowItems runs `code`."""
        name, path = "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1"
        address = self.desktop.env["DBUS_SESSION_BUS_ADDRESS"]
        self.procs.append(self.desktop.start(["/usr/bin/python3", "-m", "dbusmock", "--session", name, path, name]))
        bus = dbus.bus.BusConnection(address)
        harness.poll(lambda: bus.name_has_owner(name), 20, "the mock file manager on the bus")
        manager = bus.get_object(name, path)
        manager.AddMethod(name, "ShowItems", "ass", "", code, dbus_interface="org.freedesktop.DBus.Mock")
        return manager

    def test_explore_asks_the_file_manager_on_the_bus(self):
        folder = os.path.join(self.work, "explore-files")
        os.makedirs(folder)
        record = recording_handler(self.desktop, folder, "twk-test-folders")
        mime_default(self.desktop, "twk-test-folders.desktop", "inode/directory")
        item = os.path.join(folder, "item with blanks.txt")
        open(item, "w").close()
        manager = self.mock_file_manager()
        result, _, _ = self.run_scenario("explore-manager",
                                         "return await window.twk.shell.explore({filePath: %s});" % json.dumps(item))
        self.assertIs(result, True)
        calls = manager.GetMethodCalls("ShowItems", dbus_interface="org.freedesktop.DBus.Mock")
        self.assertEqual([[list(map(str, args[0])), str(args[1])] for _, args in calls],
                         [[["file://" + urllib.parse.quote(item)], ""]])
        self.assertEqual(read_lines(record), [])

    def test_a_slow_file_manager_leaves_other_calls_answered(self):
        # The file manager takes seconds to answer (as one being started
        # for the request does); a call made meanwhile is answered first.
        item = os.path.join(self.work, "slow-explore.txt")
        open(item, "w").close()
        manager = self.mock_file_manager("import time; time.sleep(3)")
        body = """
          const order = [];
          const slow = window.twk.shell.explore({filePath: %s})
            .then(function (v) { order.push('explore'); return v; });
          const hello = await window.twk.hello(); order.push('hello');
          return {order: order, hello: hello, explore: await slow};""" % json.dumps(item)
        result, _, _ = self.run_scenario("slow-explore", body, timeout=40)
        self.assertEqual(len(manager.GetMethodCalls("ShowItems", dbus_interface="org.freedesktop.DBus.Mock")), 1)
        self.assertEqual(result, {"order": ["hello", "explore"], "hello": "2025.1", "explore": True})

    def test_windows_lists_the_apps_own_window(self):
        # The caption reaches the window manager after the page sets it: the
        # page asks until it is listed or 15 s have passed.
        body = """document.title = 'Own caption'; let list = [];
          for (const end = Date.now() + 15000; Date.now() < end;) {
            list = await window.twk.shell.windows(); if (list.includes('Own caption')) break;
            await new Promise(function (r) { setTimeout(r, 100); }); }
          return list;"""
        result, _, wid = self.run_scenario("windows", body)
        self.assertIsInstance(result, list)
        self.assertIn("Own caption", result)
        self.assertTrue(all(isinstance(t, str) and t.strip() for t in result))


if __name__ == "__main__":
    unittest.main()
