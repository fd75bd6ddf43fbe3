"""Packed apps for the end-to-end tests: projects written to a folder and
packed with the build's packer, or archives made with Info-ZIP and appended
to a runtime copy, for payloads the packer itself refuses to make."""
import os
import shutil
import subprocess
import sys
import unittest

import harness

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from archive_key import build_archive_key  # noqa: E402

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.abspath(os.environ.get("TWK_BUILD_DIR", os.path.join(TOP, "build")))
RUNTIME = os.path.join(BUILD, "bin", "twk-runtime")
PACKER = os.path.join(BUILD, "bin", "twk-pack")

INDEX = "<!doctype html><title>Start</title><h1>Hello</h1>"


def archive_key():
    """The archive key of this build."""
    return build_archive_key(BUILD)


def ini_text(app_id, **keys):
    """twk.ini with ID, Name and DirName=www unless overridden; None drops a key."""
    values = {"ID": app_id, "Name": "Test App " + app_id, "DirName": "www"}
    values.update(keys)
    lines = ["[App]"] + [f"{k}={v}" for k, v in values.items() if v is not None]
    return "\r\n".join(lines) + "\r\n"


def write_project(folder, ini, files=None, extra=None):
    """A project folder: twk.ini (text, or bytes as they are; none when ini
    is None) and www/ with the files."""
    os.makedirs(os.path.join(folder, "www"), exist_ok=True)
    if ini is not None:
        with open(os.path.join(folder, "twk.ini"), "wb") as f:
            f.write(ini if isinstance(ini, bytes) else ini.encode())
    for name, data in dict({"index.html": INDEX}, **(files or {})).items():
        path = os.path.join(folder, "www", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)
    for name, data in (extra or {}).items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)
    return folder


def packed_app(workdir, name, ini, files=None, installer=None):
    """Packs a project with the build's packer; returns the app's path."""
    project = write_project(os.path.join(workdir, name + "-project"), ini, files)
    out = os.path.join(workdir, name)
    args = [PACKER, "build", project, "-o", out, "--runtime", RUNTIME]
    if installer:
        args += ["--installer", installer]
    subprocess.run(args, check=True, capture_output=True)
    return out


def zipped_app(workdir, name, ini, password):
    """A runtime copy carrying an Info-ZIP archive (encrypted with password)."""
    project = write_project(os.path.join(workdir, name + "-project"), ini)
    archive = os.path.join(workdir, name + ".zip")
    members = ["www"] + (["twk.ini"] if ini is not None else [])
    subprocess.run(["zip", "-q", "-r", "-0", "-P", password, archive, *members], cwd=project, check=True)
    out = os.path.join(workdir, name)
    with open(out, "wb") as app, open(RUNTIME, "rb") as runtime, open(archive, "rb") as payload:
        shutil.copyfileobj(runtime, app)
        shutil.copyfileobj(payload, app)
    os.chmod(out, 0o755)
    return out


def plain_runtime(workdir):
    """A copy of the runtime without payload."""
    out = os.path.join(workdir, "plain-runtime")
    shutil.copy2(RUNTIME, out)
    return out


def write_script(path, body):
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body)
    os.chmod(path, 0o755)
    return path


class DesktopTest(unittest.TestCase):
    """Tests sharing one private desktop; every process a test starts (or
    adopts with `adopt`) is ended after it."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = harness.Desktop()
        cls.desktop.open()
        cls.work = os.path.join(cls.desktop.dir, "apps")
        os.makedirs(cls.work)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def setUp(self):
        self.procs = []

    def tearDown(self):
        for proc in self.procs:
            proc.kill()

    def start(self, app, *args, **env):
        proc = self.desktop.start([app, *args], env_overrides=env)
        self.procs.append(proc)
        return proc

    def adopt(self, pid):
        """A process the test did not start itself (a new instance of an app)."""
        self.procs.append(_ForeignProcess(pid))


class _ForeignProcess:
    def __init__(self, pid):
        self.pid = pid

    def kill(self):
        try:
            os.kill(self.pid, 9)
        except (ProcessLookupError, TypeError):
            pass


__all__ = ["DesktopTest", "harness", "archive_key", "ini_text", "write_project", "packed_app", "zipped_app",
           "plain_runtime", "write_script", "RUNTIME", "PACKER", "BUILD"]
