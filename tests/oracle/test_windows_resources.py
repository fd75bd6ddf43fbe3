#!/usr/bin/env python3
"""Icon and version rewriting of twk-pack read back by tools nobody here
wrote: Python's pefile, icoutils' wrestool and, under Wine, the system's own
version and icon services called by the probe program.

Needs TWK_PACK, TWK_PROBE (a Windows program carrying the runtime's
resources) and TWK_RUNTIME (the Linux runtime) in the environment.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pe"))
from pe_tables import resources  # noqa: E402

PACK = os.environ["TWK_PACK"]
PROBE = os.environ["TWK_PROBE"]
RUNTIME = os.environ["TWK_RUNTIME"]

INI = "[App]\r\nID=com.example.winres\r\nName=Win Resources\r\nDirName=www\r\nIndexHtml=index.html\r\n"

RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16

FIELDS = [
    ("--company-name", "CompanyName", "Example Corp"),
    ("--file-description", "FileDescription", "Notes, 100% offline"),
    ("--file-version", "FileVersion", "2.5.1.7"),
    ("--internal-name", "InternalName", ""),
    ("--legal-copyright", "LegalCopyright", "\u00a9 2026 Example"),
    ("--legal-trademarks", "LegalTrademarks", ""),
    ("--original-filename", "OriginalFilename", "notes.exe"),
    ("--program-id", "ProgramID", "com.example.notes"),
    ("--product-name", "ProductName", "Notes %s %d"),
    ("--product-version", "ProductVersion", "2.5"),
    ("--comments", "Comments", "x" * 255),
]


def read_ico(data):
    """(header, [(12-byte entry, image bytes)]) of an icon file."""
    _, _, count = struct.unpack_from("<HHH", data, 0)
    images = []
    for i in range(count):
        entry = data[6 + 16 * i: 22 + 16 * i]
        size, offset = struct.unpack_from("<II", entry, 8)
        images.append((entry[:12], data[offset:offset + size]))
    return data[:6], images


class WindowsResourcesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="twk-winres-")
        cls.project = os.path.join(cls.tmp, "project")
        os.makedirs(os.path.join(cls.project, "www"))
        with open(os.path.join(cls.project, "twk.ini"), "w", newline="") as f:
            f.write(INI)
        with open(os.path.join(cls.project, "www", "index.html"), "w") as f:
            f.write("<!doctype html><title>t</title>")
        cls.icon = os.path.join(cls.tmp, "three.ico")
        subprocess.run(["convert", "-size", "16x16", "xc:red", "-size", "32x32", "xc:green",
                        "-size", "48x48", "xc:blue", cls.icon], check=True)
        cls.app = os.path.join(cls.tmp, "app.exe")
        args = [PACK, "build", cls.project, "-o", cls.app, "--runtime", PROBE, "--icon", cls.icon]
        for option, _, value in FIELDS:
            args += [option, value]
        subprocess.run(args, check=True, capture_output=True)
        cls.pe = pefile.PE(cls.app)
        cls.res = resources(cls.pe)
        cls.original = resources(pefile.PE(PROBE))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_icons_100_to_102_and_a_group_of_three_replace_the_old_ones(self):
        old_icons = sorted(k for k in self.original if k[0] == RT_ICON)
        self.assertTrue(old_icons)
        icons = sorted(k for k in self.res if k[0] == RT_ICON)
        self.assertEqual(icons, [(RT_ICON, 100, 1033), (RT_ICON, 101, 1033), (RT_ICON, 102, 1033)])
        groups = [k for k in self.res if k[0] == RT_GROUP_ICON]
        self.assertEqual(groups, [(RT_GROUP_ICON, "MAINICON", 1033)])
        group = self.res[groups[0]]
        self.assertEqual(len(group), 6 + 3 * 14)
        with open(self.icon, "rb") as f:
            _, images = read_ico(f.read())
        for i, (entry, image) in enumerate(images):
            self.assertEqual(group[6 + 14 * i: 18 + 14 * i], entry)
            self.assertEqual(struct.unpack_from("<H", group, 18 + 14 * i)[0], 100 + i)
            self.assertEqual(self.res[(RT_ICON, 100 + i, 1033)], image)

    def test_wrestool_extracts_the_input_images(self):
        out = os.path.join(self.tmp, "extracted.ico")
        subprocess.run(["wrestool", "-x", "--type=14", "--name=MAINICON", "-o", out, self.app], check=True)
        with open(out, "rb") as f:
            extracted = read_ico(f.read())
        with open(self.icon, "rb") as f:
            given = read_ico(f.read())
        self.assertEqual(extracted[1], given[1])

    def test_two_version_resources_placeholders_and_new_values(self):
        versions = sorted(k for k in self.res if k[0] == RT_VERSION)
        self.assertEqual(versions, [(RT_VERSION, 1, 0), (RT_VERSION, 1, 1033)])
        self.assertEqual(self.res[(RT_VERSION, 1, 1033)], self.original[(RT_VERSION, 1, 1033)])
        # pefile parses every version resource in directory order: the
        # neutral language (0) before 1033.
        self.assertEqual(len(self.pe.FileInfo), 2)
        new, own = (self.strings_of(info) for info in self.pe.FileInfo)
        for _, name, value in FIELDS:
            placeholder = "1.0.0.0" if name.endswith("Version") else " " * 255
            self.assertEqual(own[name], placeholder, name)
            self.assertEqual(new[name], value, name)

    def strings_of(self, file_info):
        result = {}
        for info in file_info:
            if info.Key == b"StringFileInfo":
                for table in info.StringTable:
                    self.assertEqual(table.LangID, b"040904E4")
                    for k, v in table.entries.items():
                        result[k.decode()] = v.decode("utf-8")
        return result

    def test_checksum_stays_valid(self):
        self.assertTrue(pefile.PE(PROBE).verify_checksum())
        with open(self.app, "rb") as f:
            data = f.read()
        image_end = max(s.PointerToRawData + s.SizeOfRawData for s in self.pe.sections)
        self.assertLess(image_end, len(data))  # the payload follows
        self.assertTrue(pefile.PE(data=data[:image_end]).verify_checksum())

    def test_the_system_reads_icon_and_version_under_wine(self):
        wine = shutil.which("wine64") or "/usr/lib/wine/wine64"
        env = dict(os.environ, WINEPREFIX=os.path.join(self.tmp, "wine"), WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree=;mshtml=")
        env.pop("DISPLAY", None)
        run = subprocess.run([wine, self.app], capture_output=True, env=env, timeout=600)
        lines = dict(line.split("=", 1) for line in run.stdout.decode("utf-8").splitlines() if "=" in line)
        self.assertEqual(lines.get("icon"), "loaded", run.stdout)
        for _, name, value in FIELDS:
            self.assertEqual(lines.get(name), value, name)

    def test_icon_and_version_options_are_refused_for_a_linux_runtime(self):
        out = os.path.join(self.tmp, "linux-app")
        run = subprocess.run([PACK, "build", self.project, "-o", out, "--runtime", RUNTIME,
                              "--company-name", "X"], capture_output=True)
        self.assertEqual(run.returncode, 1)
        self.assertIn(b"apply only to a Windows runtime", run.stderr)
        self.assertFalse(os.path.exists(out))

    def test_failed_rewrite_leaves_no_app(self):
        out = os.path.join(self.tmp, "bad-app.exe")
        bad = os.path.join(self.tmp, "bad.ico")
        with open(bad, "wb") as f:
            f.write(struct.pack("<HHH", 0, 1, 2))
        run = subprocess.run([PACK, "build", self.project, "-o", out, "--runtime", PROBE, "--icon", bad],
                             capture_output=True)
        self.assertEqual(run.returncode, 1)
        self.assertIn(b"Icon file is invalid", run.stderr)
        self.assertFalse(os.path.exists(out))
        run = subprocess.run([PACK, "build", self.project, "-o", out, "--runtime", PROBE,
                              "--file-version", "1.2.3.4.5"], capture_output=True)
        self.assertIn(b"FileVersion is too long: at most 7 characters", run.stderr)
        self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
