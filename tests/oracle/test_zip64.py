#!/usr/bin/env python3
"""Payloads beyond the classic ZIP limits, packed by twk-pack and read back
by Python's zipfile, Info-ZIP's unzip and twk-pack itself.

Needs the environment of test_pack.py (CTest sets it). Takes a few minutes
and, for a while, 10 GiB of room in the temporary folder.
"""
import hashlib
import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

from test_pack import KEY, PACK, pack, write_project


# The payload and the app holding it, both a little over 5 GiB, with some
# room to spare for everything else.
ROOM_FOR_5_GIB = 11 << 30


def sha256_of_stream(stream, chunk=1 << 20):
    digest = hashlib.sha256()
    while block := stream.read(chunk):
        digest.update(block)
    return digest.hexdigest()


class Zip64Test(unittest.TestCase):
    """Payloads beyond the classic ZIP limits: 100,000 files, and a file of
    5 GiB (sparse on disk, so only the packed app takes room), packed and
    read back by both oracles and by twk-pack."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="twk-oracle-zip64-")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def unzip(self, *args, stdout=subprocess.PIPE):
        """Info-ZIP's unzip on a packed app, checked for its expected
        complaints only: the runtime in front of the payload (exit 1, and for
        ZIP64 the remark that the ZIP64 end record is not where a bare
        archive has it), and Debian's overlap alarm (exit 12) after an entry
        whose flag bit 3 announces a data-descriptor record the payload form
        does not have (see PackedAppTest)."""
        result = subprocess.run(["unzip", *args], stdout=stdout, stderr=subprocess.PIPE)
        if result.returncode == 12:
            self.assertIn(b"overlapped components", result.stderr)
        else:
            self.assertIn(result.returncode, (0, 1), result.stderr)
        return result

    def test_a_project_of_100000_files(self):
        project = os.path.join(self.tmp, "project")
        files = {f"www/d{d:02}/f{i:03}.txt": f"{d}-{i}".encode() for d in range(100) for i in range(1000)}
        files["www/index.html"] = b"<title>many</title>"
        write_project(project, files=files)
        app = os.path.join(self.tmp, "app")
        pack("build", project, "-o", app)
        # Archive order: names in byte order below each folder, folders first.
        expected = ["twk.ini", "twk-webviewjs", "www/"]
        for d in range(100):
            expected += [f"www/d{d:02}/"] + [f"www/d{d:02}/f{i:03}.txt" for i in range(1000)]
        expected.append("www/index.html")
        self.assertEqual(len(expected), 100_104)  # more than the classic 65,535

        self.assertEqual(pack("list", app).stdout.decode().splitlines(), expected)
        with zipfile.ZipFile(app) as z:
            self.assertEqual(z.namelist(), expected)
            sample = expected[3::4999] + expected[-2:]
            for name in sample:
                self.assertEqual(z.read(name, pwd=KEY.encode()), b"" if name.endswith("/") else files[name], name)
        self.assertEqual(self.unzip("-Z1", app).stdout.decode().splitlines(), expected)
        for name in ("www/d99/f999.txt", "www/index.html"):
            self.assertEqual(self.unzip("-p", "-P", KEY, app, name).stdout, files[name], name)
            self.assertEqual(pack("cat", app, name).stdout, files[name], name)
        tested = self.unzip("-t", "-P", KEY, app, "www/d99/f999.txt")
        self.assertIn(b"testing: www/d99/f999.txt", tested.stdout)
        self.assertIn(b"OK", tested.stdout)

    def test_a_file_of_5_gib(self):
        free = shutil.disk_usage(self.tmp).free
        self.assertGreaterEqual(free, ROOM_FOR_5_GIB, f"the temporary folder has {free >> 20} MiB free; packing "
                                f"a 5 GiB file needs {ROOM_FOR_5_GIB >> 20} MiB")
        project = os.path.join(self.tmp, "project")
        write_project(project, files={"www/index.html": b"<title>big</title>", "www/zz-after.txt": b"after"})
        big = os.path.join(project, "www", "big.bin")
        size = 5 << 30
        with open(big, "wb") as f:
            f.truncate(size)  # sparse: only the marks below take room
            for at in (0, (4 << 30) - 3, size - 5):
                f.seek(at)
                f.write(b"mark!")
        with open(big, "rb") as f:
            expected = sha256_of_stream(f)
        app = os.path.join(self.tmp, "app")
        pack("build", project, "-o", app)

        with zipfile.ZipFile(app) as z:
            info = z.getinfo("www/big.bin")
            self.assertEqual((info.file_size, info.compress_size), (size, size + 12))
            self.assertIn(b"\x01\x00", info.extra[:2])  # the ZIP64 extra field
            after = z.getinfo("www/zz-after.txt")
            self.assertGreater(after.header_offset, 1 << 32)
            self.assertEqual(z.read(after, pwd=KEY.encode()), b"after")
        self.assertEqual(pack("cat", app, "www/zz-after.txt").stdout, b"after")
        self.assertEqual(self.unzip("-p", "-P", KEY, app, "www/zz-after.txt").stdout, b"after")
        # The big file streamed through a digest: no reader holds it whole.
        for argv in ([PACK, "cat", app, "www/big.bin"], ["unzip", "-p", "-P", KEY, app, "www/big.bin"]):
            with self.subTest(argv[0]):
                with subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE) as proc:
                    digest = sha256_of_stream(proc.stdout)
                    errors = proc.stderr.read()
                self.assertIn(proc.returncode, (0, 1) if argv[0] == "unzip" else (0,), errors)
                self.assertEqual(digest, expected)


if __name__ == "__main__":
    unittest.main()
