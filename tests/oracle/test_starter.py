#!/usr/bin/env python3
"""The starter project of `twk-pack new`, checked by the TypeScript compiler
(Debian's tsc): its script type-checks against types/twk.d.ts, and a
misspelt bridge call does not; and the project packs as it is.

Needs TWK_PACK and TWK_RUNTIME in the environment (CTest sets them).
"""
import os
import shutil
import subprocess
import tempfile
import unittest

PACK = os.environ["TWK_PACK"]
RUNTIME = os.environ["TWK_RUNTIME"]
TSC = shutil.which("tsc")


class StarterTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="twk-starter-")
        self.addCleanup(shutil.rmtree, self.dir)
        self.project = os.path.join(self.dir, "Notes App")
        subprocess.run([PACK, "new", self.project, "--id", "org.example.notes"], check=True,
                       capture_output=True)

    def tsc(self):
        return subprocess.run([TSC, "--noEmit", "-p", self.project], capture_output=True, text=True)

    def edit_script(self, old, new):
        path = os.path.join(self.project, "www", "app.js")
        with open(path) as f:
            text = f.read()
        self.assertIn(old, text)
        with open(path, "w") as f:
            f.write(text.replace(old, new))

    @unittest.skipUnless(TSC, "tsc (Debian's node-typescript) is not installed")
    def test_the_script_type_checks_and_a_misspelt_bridge_call_does_not(self):
        result = self.tsc()
        self.assertEqual((result.returncode, result.stdout), (0, ""))
        cases = [
            ("twk.folders.getAppDataDir()", "twk.folders.getAppDataDri()", "getAppDataDri"),
            ("twk.hello()", "twk.helo()", "helo"),
            ("twk.isRuntime()", "twk.isRuntime({ loud: true })", "Expected 0 arguments"),
        ]
        for old, new, reported in cases:
            with self.subTest(new):
                self.edit_script(old, new)
                result = self.tsc()
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("www/app.js", result.stdout)
                self.assertIn(reported, result.stdout)
                self.edit_script(new, old)

    def test_the_project_names_the_app_and_packs_as_it_is(self):
        with open(os.path.join(self.project, "twk.ini")) as f:
            ini = f.read()
        self.assertIn("\nID=org.example.notes\n", ini)
        self.assertIn("\nName=Notes App\n", ini)
        with open(os.path.join(self.project, "types", "twk.d.ts")) as f, \
                open(os.path.join(os.path.dirname(__file__), "..", "..", "types", "twk.d.ts")) as g:
            self.assertEqual(f.read(), g.read())
        app = os.path.join(self.dir, "notes")
        subprocess.run([PACK, "build", self.project, "-o", app, "--runtime", RUNTIME], check=True,
                       capture_output=True)
        listed = subprocess.run([PACK, "list", app], check=True, capture_output=True, text=True).stdout.split()
        for entry in ("twk.ini", "www/index.html", "www/app.js", "www/style.css"):
            self.assertIn(entry, listed)

    def test_the_folder_names_the_app_however_its_path_is_written(self):
        for written in ("notes", "notes/", "notes//", "./notes/", "sub/../notes/"):
            with self.subTest(written):
                work = tempfile.mkdtemp(dir=self.dir)
                os.makedirs(os.path.join(work, "sub"))
                result = subprocess.run([PACK, "new", written], cwd=work, capture_output=True, text=True)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(os.path.join(work, "notes", "twk.ini")) as f:
                    ini = f.read()
                self.assertIn("\nID=com.example.notes\n", ini)
                self.assertIn("\nName=notes\n", ini)

    def test_options_that_would_make_an_unusable_project_are_refused_before_writing(self):
        cases = [
            (["--id", "a/b"], "holds a path separator"),
            (["--name", "two\nlines"], "line break"),
        ]
        for options, reason in cases:
            with self.subTest(options):
                target = os.path.join(self.dir, "refused")
                result = subprocess.run([PACK, "new", target, *options], capture_output=True, text=True)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(reason, result.stderr)
                self.assertFalse(os.path.exists(target))


if __name__ == "__main__":
    unittest.main()
