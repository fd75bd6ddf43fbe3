#!/usr/bin/env python3
"""twk-pack against Python's zipfile and Info-ZIP zip/unzip.

Needs TWK_PACK, TWK_RUNTIME, TWK_ENCODED_ARCHIVE_KEY and TWK_ARCHIVE_KEY_WORD
in the environment (CTest sets them).
"""
import hashlib
import io
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from archive_key import decode_archive_key  # noqa: E402

PACK = os.environ["TWK_PACK"]
RUNTIME = os.environ["TWK_RUNTIME"]


KEY = decode_archive_key(os.environ["TWK_ENCODED_ARCHIVE_KEY"], os.environ["TWK_ARCHIVE_KEY_WORD"])

INI = "[App]\r\nID=com.example.oracle\r\nName=Oracle Test\r\nDirName=www\r\nIndexHtml=index.html\r\n"

FILES = {
    "www/index.html": b"<!doctype html><title>t</title><script src='js/app.js'></script>",
    "www/js/app.js": b"console.log('hi');\n" * 50,
    "www/img/empty.png": b"",
    "www/img/noise.bin": os.urandom(300_000),
    "www/a b/with space.txt": b"spaces in names",
    "www/deep/er/est/leaf.css": b"body{}",
}

# A project of fixed bytes, and the SHA-256 of its payload as packed with
# SOURCE_DATE_EPOCH=1700000000, its entries' bytes decrypted: the key the
# build was given is the only part of the payload the digest leaves out.
FIXED_FILES = {
    "www/index.html": b"<!doctype html><title>fixed</title>",
    "www/js/app.js": b"console.log('fixed');\n" * 40,
    "www/img/empty.png": b"",
    "www/img/pattern.bin": bytes(range(256)) * 1200,
    "www/a b/with space.txt": b"spaces in names",
    "www/deep/er/est/leaf.css": b"body{}",
}
FIXED_PAYLOAD_SHA256 = "40648eb46d43dccf21e9096fa71ae073972c4dc2f732cda5ace2ea79a2d29be6"


def pack(*args, check=True):
    return subprocess.run([PACK, *args], capture_output=True, check=check)


def write_project(root, ini=INI, files=FILES, page_script=None):
    os.makedirs(root, exist_ok=True)
    with open(os.path.join(root, "twk.ini"), "w", newline="") as f:
        f.write(ini)
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    if page_script is not None:
        with open(os.path.join(root, "twk-webviewjs"), "wb") as f:
            f.write(page_script)


class ZipCipher:
    """The traditional ZIP cipher, for archives whose encryption header a
    test chooses itself."""

    def __init__(self, password):
        self.keys = [0x12345678, 0x23456789, 0x34567890]
        for c in password.encode():
            self._update(c)

    @staticmethod
    def _crc_step(crc, byte):
        return ~zlib.crc32(bytes([byte]), ~crc & 0xFFFFFFFF) & 0xFFFFFFFF

    def _update(self, plain):
        k0, k1, k2 = self.keys
        k0 = self._crc_step(k0, plain)
        k1 = ((k1 + (k0 & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        k2 = self._crc_step(k2, k1 >> 24)
        self.keys = [k0, k1, k2]

    def _stream_byte(self):
        t = (self.keys[2] | 2) & 0xFFFF
        return ((t * (t ^ 1)) >> 8) & 0xFF

    def encrypt(self, data):
        out = bytearray()
        for c in data:
            out.append(c ^ self._stream_byte())
            self._update(c)
        return bytes(out)

    def decrypt(self, data):
        out = bytearray()
        for c in data:
            plain = c ^ self._stream_byte()
            out.append(plain)
            self._update(plain)
        return bytes(out)


def decrypted_entries(archive, password):
    """The archive with each encrypted entry's bytes (its encryption header
    and data) decrypted in place; every other byte as it was."""
    out = bytearray(archive)
    with zipfile.ZipFile(io.BytesIO(archive)) as z:
        for info in z.infolist():
            if not info.flag_bits & 1:
                continue
            name_size, extra_size = struct.unpack_from("<HH", archive, info.header_offset + 26)
            start = info.header_offset + 30 + name_size + extra_size
            end = start + info.compress_size
            out[start:end] = ZipCipher(password).decrypt(archive[start:end])
    return bytes(out)

def header_passing_check_under(password, reader_key, check_byte):
    """An encryption header, encrypted with `password`, whose last byte
    decrypts to `check_byte` under `reader_key` too: the one-in-256 chance
    match of a wrong key, made on purpose. Returns the encrypted header and
    the cipher that goes on with the data after it."""
    for n in range(1 << 16):
        plain = n.to_bytes(2, "little") + bytes(9) + bytes([check_byte])
        cipher = ZipCipher(password)
        encrypted = cipher.encrypt(plain)
        if ZipCipher(reader_key).decrypt(encrypted)[-1] == check_byte:
            return encrypted, cipher
    raise AssertionError("no header matches the check byte under both keys")


def encrypted_zip(entries, password, reader_key):
    """A ZIP archive of (name, data, method) entries encrypted with
    `password`, each header made to pass the check byte under `reader_key`."""
    body, central = b"", b""
    for name, data, method in entries:
        crc = zlib.crc32(data)
        if method == zipfile.ZIP_DEFLATED:
            packer = zlib.compressobj(9, zlib.DEFLATED, -15)
            stored = packer.compress(data) + packer.flush()
        else:
            stored = data
        header, cipher = header_passing_check_under(password, reader_key, crc >> 24)
        payload = header + cipher.encrypt(stored)
        # version needed, flags (encrypted), method, time, date, CRC-32, sizes, name length
        fields = struct.pack("<HHHHHIIIH", 20, 1, method, 0, 0x21, crc, len(payload), len(data), len(name))
        central += (b"PK\x01\x02" + struct.pack("<H", 20) + fields + struct.pack("<HHHHII", 0, 0, 0, 0, 0, len(body))
                    + name.encode())
        body += b"PK\x03\x04" + fields + struct.pack("<H", 0) + name.encode() + payload
    end = struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, len(entries), len(entries), len(central), len(body), 0)
    return body + central + end


class PackedAppTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="twk-oracle-")
        cls.project = os.path.join(cls.tmp, "project")
        write_project(cls.project, page_script=b"window.extra = 1;")
        cls.app = os.path.join(cls.tmp, "app")
        pack("build", cls.project, "-o", cls.app)
        with open(RUNTIME, "rb") as f:
            cls.runtime_size = len(f.read())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def expected_entries(self):
        return {"twk.ini": INI.encode(), "twk-webviewjs": b"window.extra = 1;", **FILES}

    def test_python_zipfile_decrypts_every_entry(self):
        with zipfile.ZipFile(self.app) as z:
            for name, data in self.expected_entries().items():
                self.assertEqual(z.read(name, pwd=KEY.encode()), data, name)
            folders = [i.filename for i in z.infolist() if i.is_dir()]
            self.assertIn("www/", folders)
            self.assertIn("www/deep/er/", folders)

    def test_entries_have_the_payload_form(self):
        with zipfile.ZipFile(self.app) as z:
            self.assertEqual(z.comment, b"")
            for info in z.infolist():
                self.assertEqual(info.flag_bits, 0x0009, info.filename)
                self.assertEqual(info.compress_type, zipfile.ZIP_STORED, info.filename)
                self.assertEqual((info.create_version, info.create_system, info.extract_version), (20, 0, 20))
                self.assertEqual(info.extra, b"", info.filename)
                self.assertEqual(info.comment, b"", info.filename)
                self.assertEqual(info.compress_size, info.file_size + 12, info.filename)
                self.assertFalse(info.filename.startswith("/"))
        # The payload begins right where the runtime copy ends.
        with open(self.app, "rb") as f:
            f.seek(self.runtime_size)
            self.assertEqual(f.read(4), b"PK\x03\x04")

    def test_local_headers_carry_real_crc_and_sizes(self):
        with open(self.app, "rb") as f:
            data = f.read()
        with zipfile.ZipFile(self.app) as z:
            for info in z.infolist():
                at = info.header_offset   # zipfile counts it from the start of the file
                self.assertGreaterEqual(at, self.runtime_size)
                self.assertEqual(data[at:at + 4], b"PK\x03\x04")
                crc, csize, usize = (int.from_bytes(data[at + o:at + o + 4], "little") for o in (14, 18, 22))
                self.assertEqual((crc, csize, usize), (info.CRC, info.compress_size, info.file_size), info.filename)
                # No data-descriptor record behind the data.
                end = at + 30 + len(info.orig_filename.encode("cp437")) + csize
                self.assertIn(data[end:end + 4], (b"PK\x03\x04", b"PK\x01\x02"))

    def test_info_zip_unzip_decrypts_every_entry(self):
        # unzip warns about the runtime's bytes in front of the archive (exit 1).
        # Debian's unzip also raises its overlap alarm (exit 12) after reading
        # an entry followed by no data-descriptor record although flag bit 3
        # announces one; the payload form is fixed that way, so the alarm is
        # accepted, but only that alarm, and the bytes must be right.
        for name, data in self.expected_entries().items():
            result = subprocess.run(["unzip", "-p", "-P", KEY, self.app, name], capture_output=True)
            if result.returncode == 12:
                self.assertIn(b"overlapped components", result.stderr, name)
            else:
                self.assertIn(result.returncode, (0, 1), result.stderr)
            self.assertEqual(result.stdout, data, name)

    def test_a_wrong_key_is_refused_by_unzip(self):
        result = subprocess.run(["unzip", "-p", "-P", "wrong", self.app, "twk.ini"], capture_output=True)
        self.assertNotEqual(result.stdout, INI.encode())

    def test_list_and_cat_read_back_in_archive_order(self):
        names = pack("list", self.app).stdout.decode().splitlines()
        with zipfile.ZipFile(self.app) as z:
            self.assertEqual(names, [i.filename for i in z.infolist()])
        self.assertEqual(names[:3], ["twk.ini", "twk-webviewjs", "www/"])
        for name, data in self.expected_entries().items():
            self.assertEqual(pack("cat", self.app, name).stdout, data, name)
        self.assertEqual(pack("cat", self.app, "TWK.INI").stdout, INI.encode())

    def test_builds_are_reproducible(self):
        again = os.path.join(self.tmp, "again")
        pack("build", self.project, "-o", again)
        with open(self.app, "rb") as a, open(again, "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_an_app_needing_no_zip64_keeps_the_payload_bytes_it_always_had(self):
        # The payload of a fixed project and time as the packer wrote it
        # before it knew ZIP64 (the digest was taken from that packer's
        # output, decrypted alike).
        project = os.path.join(self.tmp, "fixed")
        write_project(project, files=FIXED_FILES, page_script=b"window.fixed = 1;")
        out = os.path.join(self.tmp, "fixed-app")
        subprocess.run([PACK, "build", project, "-o", out], check=True, capture_output=True,
                       env=dict(os.environ, SOURCE_DATE_EPOCH="1700000000"))
        with open(out, "rb") as f:
            payload = f.read()[self.runtime_size:]
        self.assertEqual(hashlib.sha256(decrypted_entries(payload, KEY)).hexdigest(), FIXED_PAYLOAD_SHA256)

    def test_packed_app_keeps_the_runtime_executable(self):
        self.assertTrue(os.stat(self.app).st_mode & stat.S_IXUSR)


class ForeignArchiveTest(unittest.TestCase):
    """Archives written by Info-ZIP zip, appended to a runtime copy."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="twk-oracle-")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def app_from_zip(self, *zip_args):
        write_project(os.path.join(self.tmp, "src"))
        archive = os.path.join(self.tmp, "foreign.zip")
        subprocess.run(["zip", "-q", "-r", *zip_args, archive, "twk.ini", "www"],
                       cwd=os.path.join(self.tmp, "src"), check=True)
        app = os.path.join(self.tmp, "app")
        with open(app, "wb") as out, open(RUNTIME, "rb") as rt, open(archive, "rb") as z:
            out.write(rt.read())
            out.write(z.read())
        return app, archive

    def test_deflated_encrypted_zip_is_read(self):
        app, archive = self.app_from_zip("-9", "-P", KEY)
        with zipfile.ZipFile(archive) as z:
            self.assertTrue(any(i.compress_type == zipfile.ZIP_DEFLATED for i in z.infolist()))
            expected = [i.filename for i in z.infolist()]
        self.assertEqual(pack("list", app).stdout.decode().splitlines(), expected)
        for name, data in FILES.items():
            self.assertEqual(pack("cat", app, name).stdout, data, name)
        self.assertEqual(pack("cat", app, "twk.ini").stdout, INI.encode())

    def test_stored_encrypted_zip_is_read(self):
        app, _ = self.app_from_zip("-0", "-P", KEY)
        self.assertEqual(pack("cat", app, "www/img/noise.bin").stdout, FILES["www/img/noise.bin"])

    def test_zip64_records_of_info_zip_are_read(self):
        # -fz: offsets in ZIP64 extra fields, the ZIP64 end record and locator.
        app, archive = self.app_from_zip("-fz", "-P", KEY)
        with open(archive, "rb") as f:
            self.assertIn(b"PK\x06\x06", f.read())
        with zipfile.ZipFile(archive) as z:
            expected = [i.filename for i in z.infolist()]
        self.assertEqual(pack("list", app).stdout.decode().splitlines(), expected)
        for name, data in FILES.items():
            self.assertEqual(pack("cat", app, name).stdout, data, name)

    def test_other_key_fails_with_a_clear_error(self):
        app, _ = self.app_from_zip("-P", "some other password")
        result = pack("cat", app, "twk.ini", check=False)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(b"wrong password", result.stderr)
        self.assertEqual(result.stdout, b"")

    def test_other_key_that_passes_the_check_byte_still_names_the_key(self):
        # Each header is chosen so that the archive key decrypts its check
        # byte right: the data behind it then decrypts to noise.
        entries = [("twk.ini", INI.encode(), zipfile.ZIP_STORED),
                   ("www/index.html", FILES["www/js/app.js"], zipfile.ZIP_DEFLATED)]
        archive = encrypted_zip(entries, "some other password", KEY)
        with zipfile.ZipFile(io.BytesIO(archive)) as z:  # the archive itself is sound
            self.assertEqual(z.read("www/index.html", pwd=b"some other password"), FILES["www/js/app.js"])
        app = os.path.join(self.tmp, "app")
        with open(app, "wb") as out, open(RUNTIME, "rb") as rt:
            out.write(rt.read() + archive)
        for name, _, _ in entries:
            with self.subTest(name):
                result = pack("cat", app, name, check=False)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(f"ZIP entry '{name}'".encode(), result.stderr)
                self.assertIn(b"(wrong password or damaged data)", result.stderr)
                self.assertEqual(result.stdout, b"")


class PackerErrorTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="twk-oracle-")
        self.out = os.path.join(self.tmp, "out", "app")
        os.makedirs(os.path.dirname(self.out))

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def assert_build_fails(self, project, message, *extra):
        result = pack("build", project, "-o", self.out, *extra, check=False)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(message, result.stderr.decode())
        # Nothing half-written is left behind.
        self.assertEqual(os.listdir(os.path.dirname(self.out)), [])

    def test_project_errors(self):
        cases = [
            ("missing twk.ini", None, {}, "no twk.ini in project folder"),
            ("missing content folder", INI, {}, "content folder 'www' named by DirName is missing"),
            ("empty ID", INI.replace("ID=com.example.oracle", "ID="), FILES, "key ID in section [App] is missing or empty"),
            ("missing Name", INI.replace("Name=Oracle Test\r\n", ""), FILES, "key Name in section [App] is missing or empty"),
            ("empty DirName", INI.replace("DirName=www", "DirName ="), FILES, "key DirName in section [App] is missing or empty"),
            ("ID with a path", INI.replace("ID=com.example.oracle", "ID=../home"), FILES,
             "key ID in section [App] ('../home') holds a path separator"),
            ("ID with a backslash", INI.replace("ID=com.example.oracle", "ID=a\\b"), FILES, "holds a path separator"),
            ("ID with a NUL byte", INI.replace("ID=com.example.oracle", "ID=a\0b"), FILES,
             "key ID in section [App] ('a\\x00b') holds a NUL character"),
            ("ID dot-dot", INI.replace("ID=com.example.oracle", "ID=.."), FILES, "is '.' or '..'"),
            ("ID too long", INI.replace("ID=com.example.oracle", "ID=" + "x" * 256), FILES,
             "key ID in section [App] is 256 bytes long"),
            ("DirName outside", INI.replace("DirName=www", "DirName=../www"), FILES,
             "key DirName in section [App] ('../www') has a '.' or '..' part"),
            ("DirName with a trailing slash", INI.replace("DirName=www", "DirName=www/"), FILES,
             "key DirName in section [App] ('www/') has an empty part"),
            ("DirName from the current folder", INI.replace("DirName=www", "DirName=./www"), FILES,
             "key DirName in section [App] ('./www') has a '.' or '..' part"),
            ("DirName absolute", INI.replace("DirName=www", "DirName=/tmp"), FILES, "is an absolute path"),
            ("engine arguments too long", INI + "WebviewArguments=--" + "a" * 139998 + "\r\n", FILES,
             "twk.ini: key WebviewArguments in section [App] is 140000 bytes long; the web engine can be passed at "
             "most 16384 bytes"),
        ]
        for label, ini, files, message in cases:
            with self.subTest(label):
                project = os.path.join(self.tmp, label.replace(" ", "-"))
                os.makedirs(project)
                if ini is not None:
                    write_project(project, ini=ini, files=files)
                self.assert_build_fails(project, message)

    def test_utf32_configuration_is_refused_with_its_encoding_named(self):
        for encoding, name in (("utf-32-le", "little-endian"), ("utf-32-be", "big-endian")):
            with self.subTest(encoding):
                project = os.path.join(self.tmp, encoding)
                write_project(project)
                with open(os.path.join(project, "twk.ini"), "wb") as f:
                    f.write("\ufeff".encode(encoding) + INI.encode(encoding))
                self.assert_build_fails(project, f"twk.ini is UTF-32 {name} text, which cannot be read")

    def test_unreadable_file(self):
        project = os.path.join(self.tmp, "p")
        write_project(project)
        os.symlink(os.path.join(self.tmp, "nowhere"), os.path.join(project, "www", "dangling.txt"))
        self.assert_build_fails(project, "dangling.txt")

    def test_symbolic_links_leading_outside_the_project_are_refused_by_name(self):
        outside = os.path.join(self.tmp, "outside")
        write_project(outside)  # a twk.ini and a www folder outside the project
        cases = [
            ("file", "www/passwd", "/etc/passwd"),
            ("folder", "www/etc", "/etc/ssl"),
            ("relative", "www/up", "../../outside/www/index.html"),
            ("content folder", "www", os.path.join(outside, "www")),
            ("configuration", "twk.ini", os.path.join(outside, "twk.ini")),
            ("page script", "twk-webviewjs", os.path.join(outside, "twk.ini")),
        ]
        for label, link, target in cases:
            with self.subTest(label):
                project = os.path.join(self.tmp, "p-" + label.replace(" ", "-"))
                write_project(project)
                path = os.path.join(project, link)
                if os.path.isdir(path) and not os.path.islink(path):
                    shutil.rmtree(path)
                elif os.path.exists(path):
                    os.remove(path)
                os.symlink(target, path)
                result = pack("build", project, "-o", self.out, check=False)
                self.assertEqual(result.returncode, 1, result.stderr)
                message = result.stderr.decode()
                self.assertIn("symbolic link " + os.path.join(project, link), message)
                self.assertIn("leads outside the project folder", message)
                self.assertEqual(os.listdir(os.path.dirname(self.out)), [])

    def test_symbolic_links_inside_the_project_are_packed_as_what_they_name(self):
        project = os.path.join(self.tmp, "p")
        write_project(project, ini=INI.replace("DirName=www", "DirName=site"), files={
            "www/index.html": b"<title>index</title>", "common/lib.js": b"// shared", "common/sub/x.txt": b"x"})
        os.symlink("www", os.path.join(project, "site"))
        os.symlink("index.html", os.path.join(project, "www", "alias.html"))
        os.symlink("../common", os.path.join(project, "www", "shared"))
        pack("build", project, "-o", self.out)
        names = pack("list", self.out).stdout.decode().splitlines()
        self.assertEqual(names, ["twk.ini", "twk-webviewjs", "site/", "site/alias.html", "site/index.html",
                                 "site/shared/", "site/shared/lib.js", "site/shared/sub/", "site/shared/sub/x.txt"])
        self.assertEqual(pack("cat", self.out, "site/alias.html").stdout, b"<title>index</title>")
        self.assertEqual(pack("cat", self.out, "site/shared/sub/x.txt").stdout, b"x")

    def test_runtime_that_already_carries_a_payload(self):
        project = os.path.join(self.tmp, "p")
        write_project(project)
        first = os.path.join(self.tmp, "first")
        pack("build", project, "-o", first)
        self.assert_build_fails(project, "already carries a payload", "--runtime", first)

    def test_runtime_that_is_no_executable(self):
        project = os.path.join(self.tmp, "p")
        write_project(project)
        text = os.path.join(self.tmp, "not-a-runtime")
        with open(text, "w") as f:
            f.write("just text")
        self.assert_build_fails(project, "is not a usable executable", "--runtime", text)

    def test_installer_and_loader_entries(self):
        project = os.path.join(self.tmp, "p")
        write_project(project)
        installer = os.path.join(self.tmp, "setup.exe")
        loader = os.path.join(self.tmp, "loader.dll")
        for path, data in ((installer, b"MZ installer"), (loader, b"MZ loader")):
            with open(path, "wb") as f:
                f.write(data)
        pack("build", project, "-o", self.out, "--installer", installer, "--loader", loader)
        self.assertEqual(pack("cat", self.out, "WebView2Installer.exe").stdout, b"MZ installer")
        self.assertEqual(pack("cat", self.out, "WebView2LoaderWin64.dll").stdout, b"MZ loader")
        # Without a page script of its own the app carries an empty one.
        self.assertEqual(pack("cat", self.out, "twk-webviewjs").stdout, b"")

    def test_list_and_cat_errors(self):
        project = os.path.join(self.tmp, "p")
        write_project(project)
        app = os.path.join(self.tmp, "app")
        pack("build", project, "-o", app)
        with open(app, "rb") as f:
            whole = f.read()
        damaged = os.path.join(self.tmp, "damaged")
        with open(damaged, "wb") as f:
            f.write(whole[:-30])
        not_zip = os.path.join(self.tmp, "not-zip")
        with open(not_zip, "wb") as f, open(RUNTIME, "rb") as rt:
            f.write(rt.read() + b"this is no archive at all" * 10)
        cases = [
            (("cat", app, "www/missing.html"), "no entry 'www/missing.html'"),
            (("list", RUNTIME), "carries no payload"),
            (("cat", RUNTIME, "twk.ini"), "carries no payload"),
            (("list", damaged), "damaged payload"),
            (("list", not_zip), "damaged payload"),
            (("list", os.path.join(self.tmp, "missing")), "missing"),
        ]
        for args, message in cases:
            with self.subTest(args=args[0] + " " + os.path.basename(args[1])):
                result = pack(*args, check=False)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr.decode())
                self.assertEqual(result.stdout, b"")

    def test_usage_errors(self):
        for args in ([], ["build"], ["build", "p"], ["list"], ["cat", "a"], ["frobnicate"]):
            with self.subTest(args=args):
                result = pack(*args, check=False)
                self.assertEqual(result.returncode, 2)
                self.assertIn(b"usage:", result.stderr)


if __name__ == "__main__":
    unittest.main()
