"""The icon and version rewrites of the Windows build (the system's resource
services, run under Wine) and of the Linux build (our own section rewriter)
applied to the same input: both store the same resources, keep every byte
outside the resource section, and the system reads both files alike. Then
the failures, on both paths, with the executable byte-identical after each.

The two files are not compared whole: Wine lays out the resource section its
own way (data aligned to 4 bytes, the virtual size rounded to the section
alignment, the checksum left as it was), so what is compared is everything
a reader of the file can see."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import pefile

import winedesk

sys.path.insert(0, os.path.join(winedesk.TOP, "tests", "pe"))
from pe_tables import resources  # noqa: E402

WIN_TOOL = os.path.join(winedesk.WIN_BUILD, "bin", "twk-exeres-tool.exe")
LINUX_TOOL = os.path.join(winedesk.LINUX_BUILD, "bin", "twk-exeres-tool")
PROBE = os.path.join(winedesk.WIN_BUILD, "bin", "twk-resource-probe.exe")

# One value per version field, in the order the tools take them: non-ASCII,
# a percent sign, empty values and a value filling its whole slot.
VALUES = {
    "CompanyName": "Example Corp", "FileDescription": "Notes, 100% offline", "FileVersion": "2.5.1.7",
    "InternalName": "", "LegalCopyright": "\u00a9 2026 \u00c9xample", "LegalTrademarks": "",
    "OriginalFilename": "notes.exe", "ProgramID": "com.example.notes", "ProductName": "Notes %s %d",
    "ProductVersion": "2.5", "Comments": "x" * 255,
}

IMAGE_DIRECTORY_ENTRY_RESOURCE = 2
IMAGE_DIRECTORY_ENTRY_BASERELOC = 5


def masked_headers(pe, data):
    """The headers with the fields a resource rewrite changes set to zero:
    checksum, image size, initialized data size, the resource and base
    relocation directories, and the section table entries of the resource
    section and of every section behind it."""
    end = pe.OPTIONAL_HEADER.SizeOfHeaders
    headers = bytearray(data[:end])

    def zero(offset, size):
        headers[offset:offset + size] = bytes(size)

    opt = pe.OPTIONAL_HEADER
    zero(opt.get_field_absolute_offset("CheckSum"), 4)
    zero(opt.get_field_absolute_offset("SizeOfImage"), 4)
    zero(opt.get_field_absolute_offset("SizeOfInitializedData"), 4)
    for index in (IMAGE_DIRECTORY_ENTRY_RESOURCE, IMAGE_DIRECTORY_ENTRY_BASERELOC):
        zero(opt.DATA_DIRECTORY[index].get_file_offset(), 8)
    rsrc = resource_section(pe)
    for section in pe.sections:
        if section.VirtualAddress >= rsrc.VirtualAddress:
            zero(section.get_file_offset() + 8, 16)  # VirtualSize ... PointerToRawData
    return bytes(headers)


def resource_section(pe):
    rva = pe.OPTIONAL_HEADER.DATA_DIRECTORY[IMAGE_DIRECTORY_ENTRY_RESOURCE].VirtualAddress
    return next(s for s in pe.sections if s.VirtualAddress == rva)


def sections_besides_resources(pe):
    """Name, virtual size and raw bytes of every other section; their
    addresses for those before the resource section."""
    rsrc = resource_section(pe)
    return [(s.Name, s.Misc_VirtualSize, s.get_data(),
             (s.VirtualAddress, s.PointerToRawData) if s.VirtualAddress < rsrc.VirtualAddress else None)
            for s in pe.sections if s is not rsrc]


def make_icon(path):
    """A three-image icon file: 16, 32 and 48 pixels."""
    subprocess.run(["convert", "-size", "16x16", "xc:red", "-size", "32x32", "xc:green",
                    "-size", "48x48", "xc:blue", path], check=True)


class Wine:
    """A private Wine prefix for console programs (no display needed)."""

    def __init__(self, folder):
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env.update(WINEPREFIX=os.path.join(folder, "prefix"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree=;mshtml=", HOME=folder, XDG_RUNTIME_DIR=folder,
                        XDG_CONFIG_HOME=os.path.join(folder, ".config"),
                        XDG_DATA_HOME=os.path.join(folder, ".local"), XDG_CACHE_HOME=os.path.join(folder, ".cache"))
        # One server for every program of the test, so that each starts in a
        # fraction of the time, then the prefix and its services. Neither
        # holds the output pipes of the programs run later.
        os.makedirs(self.env["WINEPREFIX"])
        quiet = dict(env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        subprocess.run([winedesk.WINESERVER, "-p"], **quiet)
        subprocess.run([winedesk.WINE, "wineboot", "-i"], timeout=winedesk.TIMEOUT * 4, **quiet)

    def run(self, *args):
        return subprocess.run([winedesk.WINE, *args], capture_output=True, env=self.env, timeout=winedesk.TIMEOUT * 4)

    def close(self):
        subprocess.run([winedesk.WINESERVER, "-k"], env=self.env, capture_output=True)
        subprocess.run([winedesk.WINESERVER, "-w"], env=self.env, capture_output=True)


class ResourcePathsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        winedesk.skip_unless_built(WIN_TOOL, LINUX_TOOL, PROBE)
        cls.tmp = tempfile.mkdtemp(prefix="twk-respaths-")
        cls.wine = Wine(cls.tmp)
        cls.icon = os.path.join(cls.tmp, "three.ico")
        make_icon(cls.icon)
        cls.files = {}
        for side in ("windows", "linux"):
            exe = os.path.join(cls.tmp, side + ".exe")
            shutil.copyfile(PROBE, exe)
            cls.rewrite(side, "icon", exe, cls.icon)
            cls.rewrite(side, "version", exe, *VALUES.values())
            cls.files[side] = exe

    @classmethod
    def tearDownClass(cls):
        cls.wine.close()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    @classmethod
    def tool(cls, side, *args):
        """(exit code, printed line) of one side's tool."""
        if side == "windows":
            run = cls.wine.run(WIN_TOOL, *[winedesk.windows_path(a) if os.path.isabs(a) else a for a in args])
        else:
            run = subprocess.run([LINUX_TOOL, *args], capture_output=True)
        return run.returncode, run.stdout.decode("utf-8").strip()

    @classmethod
    def rewrite(cls, side, *args):
        code, line = cls.tool(side, *args)
        if code != 0:
            raise AssertionError(f"{side} {args[0]}: {line}")

    def pe(self, side):
        with open(self.files[side], "rb") as f:
            data = f.read()
        return pefile.PE(data=data), data

    def probe(self, *args):
        run = self.wine.run(PROBE, *args)
        self.assertEqual(run.returncode, 0, run.stdout)
        return run.stdout.decode("utf-8").splitlines()

    def test_both_store_the_same_resources(self):
        windows, linux = (resources(self.pe(side)[0], code_pages=True) for side in ("windows", "linux"))
        # The rewrite happened: three new icons and the neutral version copy.
        self.assertEqual(sorted(k for k in linux if k[0] == pefile.RESOURCE_TYPE["RT_ICON"]),
                         [(3, 100, 1033), (3, 101, 1033), (3, 102, 1033)])
        self.assertIn((16, 1, 0), linux)
        self.assertEqual(windows.keys(), linux.keys())
        for key in linux:
            self.assertEqual(windows[key], linux[key], key)

    def test_bytes_outside_the_resource_section_are_the_same(self):
        (windows, windows_data), (linux, linux_data) = self.pe("windows"), self.pe("linux")
        self.assertEqual(masked_headers(windows, windows_data), masked_headers(linux, linux_data))
        self.assertEqual(sections_besides_resources(windows), sections_besides_resources(linux))
        with open(PROBE, "rb") as f:
            original = pefile.PE(data=f.read())
        self.assertEqual(sections_besides_resources(linux), sections_besides_resources(original))
        # The fields each side had to change agree with its own layout.
        for pe in (windows, linux):
            last = max(pe.sections, key=lambda s: s.VirtualAddress)
            align = pe.OPTIONAL_HEADER.SectionAlignment
            self.assertEqual(pe.OPTIONAL_HEADER.SizeOfImage,
                             (last.VirtualAddress + last.Misc_VirtualSize + align - 1) // align * align)
            reloc = next(s for s in pe.sections if s.Name.rstrip(b"\0") == b".reloc")
            self.assertEqual(pe.OPTIONAL_HEADER.DATA_DIRECTORY[IMAGE_DIRECTORY_ENTRY_BASERELOC].VirtualAddress,
                             reloc.VirtualAddress)
        self.assertTrue(linux.verify_checksum())

    def test_the_system_reads_both_alike(self):
        listings = {side: self.probe("--resources", winedesk.windows_path(path))
                    for side, path in self.files.items()}
        self.assertEqual(listings["windows"], listings["linux"])
        # What the system's find/load/lock services give is what the file holds.
        expected = sorted(f"resource={t}/{n}/{lang}={data.hex()}"
                          for (t, n, lang), data in resources(self.pe("linux")[0]).items())
        self.assertEqual(sorted(listings["linux"]), expected)
        for side, path in self.files.items():
            run = self.wine.run(path)
            lines = dict(line.split("=", 1) for line in run.stdout.decode("utf-8").splitlines() if "=" in line)
            self.assertEqual(lines.get("icon"), "loaded", side)
            self.assertEqual({k: lines.get(k) for k in VALUES}, VALUES, side)

    # -- failures ---------------------------------------------------------------

    def failure_cases(self, folder):
        """(name, executable, tool arguments, expected message)."""
        probe = os.path.join(folder, "probe.exe")
        shutil.copyfile(PROBE, probe)
        no_group = os.path.join(folder, "no-group.exe")
        with open(PROBE, "rb") as f:
            data = f.read()
        # The group's name in the resource directory spelt otherwise.
        rsrc = resource_section(pefile.PE(data=data))
        start, end = rsrc.PointerToRawData, rsrc.PointerToRawData + rsrc.SizeOfRawData
        name = "MAINICON".encode("utf-16-le")
        self.assertEqual(data[start:end].count(name), 1)
        with open(no_group, "wb") as f:
            f.write(data[:start] + data[start:end].replace(name, "MAINICOX".encode("utf-16-le")) + data[end:])
        text = os.path.join(folder, "text.exe")
        with open(text, "wb") as f:
            f.write(b"MZ but nothing else of an executable")
        invalid = os.path.join(folder, "invalid.ico")
        with open(invalid, "wb") as f:
            f.write(struct.pack("<HHH", 0, 1, 2))
        too_large = os.path.join(folder, "large.ico")
        with open(too_large, "wb") as f:
            f.write(struct.pack("<HHH", 0, 1, 0) + bytes(1048576 - 6 + 1))
        versions = list(VALUES.values())
        long_version = versions[:2] + ["1.2.3.4.5"] + versions[3:]
        return [
            ("icon file too large", probe, ["icon", probe, too_large], "error: Icon file is too large"),
            ("icon file invalid", probe, ["icon", probe, invalid], "error: Icon file is invalid"),
            ("no MAINICON group", no_group, ["icon", no_group, self.icon], "error: FindResource failed (1)"),
            ("not an executable", text, ["icon", text, self.icon], "error: BeginUpdateResource failed (1)"),
            ("value longer than its slot", probe, ["version", probe, *long_version],
             "error: FileVersion is too long: at most 7 characters fit its slot, 9 given"),
            ("no version information", text, ["version", text, *versions], "not stored"),
        ]

    def test_failures_name_their_step_and_leave_the_file_unchanged(self):
        for side in ("windows", "linux"):
            folder = os.path.join(self.tmp, "failures-" + side)
            os.makedirs(folder)
            for name, exe, args, message in self.failure_cases(folder):
                with self.subTest(side=side, case=name):
                    with open(exe, "rb") as f:
                        before = f.read()
                    code, line = self.tool(side, *args)
                    self.assertEqual(line, message)
                    self.assertEqual(code, 1 if line.startswith("error:") else 0)
                    with open(exe, "rb") as f:
                        self.assertTrue(f.read() == before, "the executable changed")


if __name__ == "__main__":
    unittest.main()
