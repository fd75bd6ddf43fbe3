"""Signed Windows apps: `twk-pack build --sign` on Linux with osslsigncode
and a certificate made here by openssl; the signed app verifies, still finds
its payload (the certificate table follows it) and starts under Wine; a
signed runtime is signed again after its icon is rewritten."""
import os
import shutil
import subprocess
import tempfile
import unittest

import winedesk
from test_windows_runtime import pack
from winedesk import WineDesktop

ICON = os.path.join(winedesk.TOP, "resources", "icons", "twk.ico")
PASSWORD = "pfx secret 7"


def run(argv, check=True):
    result = subprocess.run(argv, capture_output=True, text=True, timeout=300)
    if check and result.returncode != 0:
        raise AssertionError(f"{argv} failed: {result.stdout}\n{result.stderr}")
    return result


class SignedAppTest(unittest.TestCase):
    desk = None

    @classmethod
    def setUpClass(cls):
        winedesk.skip_unless_built(winedesk.RUNTIME, winedesk.PROBE, winedesk.PACKER)
        missing = [tool for tool in ("osslsigncode", "openssl") if not shutil.which(tool)]
        if missing:  # a failure, not a skip: scripts/setup-deps installs both
            raise AssertionError(f"not installed: {', '.join(missing)}")
        cls.dir = tempfile.mkdtemp(prefix="twk-sign-")
        cls.cert = os.path.join(cls.dir, "cert.pem")
        key = os.path.join(cls.dir, "key.pem")
        cls.password = os.path.join(cls.dir, "password")
        with open(cls.password, "w") as f:
            f.write(PASSWORD + "\n")
        run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-subj", "/CN=Twk Test Signer",
             "-keyout", key, "-out", cls.cert])
        cls.pfx = os.path.join(cls.dir, "cert.pfx")
        run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cls.cert, "-out", cls.pfx,
             "-passout", "file:" + cls.password])
        cls.sign = ("--sign", cls.pfx, "--sign-password-file", cls.password)

    @classmethod
    def tearDownClass(cls):
        if cls.desk:
            cls.desk.close()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def verify(self, app):
        return run(["osslsigncode", "verify", "-CAfile", self.cert, "-in", app], check=False)

    def listed(self, app):
        return run([winedesk.PACKER, "list", app]).stdout.split()

    def test_signed_app_verifies_lists_its_payload_and_starts(self):
        app = pack(self.dir, "signed", {"ID": "signed-app", "Name": "Signed"}, winedesk.LOADER_PRESENT,
                   rewrite=self.sign)
        verified = self.verify(app)
        self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
        self.assertEqual(self.listed(app)[:2], ["twk.ini", "twk-webviewjs"])

        if not SignedAppTest.desk:
            SignedAppTest.desk = WineDesktop()
        proc = self.desk.start(app)
        self.desk.wait_window("signed.exe", "Signed")
        self.desk.close_box("signed.exe", "Signed")
        winedesk.poll(lambda: proc.poll() is not None, winedesk.TIMEOUT, "the app to end")
        self.assertEqual(proc.returncode, 0)

    def test_a_signed_runtime_is_rewritten_and_signed_again(self):
        runtime = os.path.join(self.dir, "signed-runtime.exe")
        run(["osslsigncode", "sign", "-pkcs12", self.pfx, "-readpass", self.password, "-in", winedesk.RUNTIME,
             "-out", runtime])
        self.assertEqual(self.verify(runtime).returncode, 0)
        cases = [
            # (name, options, signed afterwards)
            ("resigned", ("--icon", ICON) + self.sign, True),
            # Without --sign the old signature is taken away, not left broken.
            ("unsigned", ("--icon", ICON), False),
        ]
        for name, options, signed in cases:
            with self.subTest(name=name):
                out = os.path.join(self.dir, name + ".exe")
                project = os.path.join(self.dir, name + "-project")
                os.makedirs(os.path.join(project, "www"))
                with open(os.path.join(project, "twk.ini"), "w") as f:
                    f.write(f"[App]\nID={name}\nName={name}\nDirName=www\n")
                with open(os.path.join(project, "www", "index.html"), "w") as f:
                    f.write("<!doctype html><title>x</title>")
                run([winedesk.PACKER, "build", project, "-o", out, "--runtime", runtime, *options])
                verified = self.verify(out)
                if signed:
                    self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
                else:
                    self.assertIn("No signature found", verified.stdout + verified.stderr)
                self.assertIn("www/index.html", self.listed(out))

    def test_a_wrong_password_is_refused_clearly_and_leaves_no_app(self):
        wrong = os.path.join(self.dir, "wrong-password")
        with open(wrong, "w") as f:
            f.write("not the password\n")
        folder = os.path.join(self.dir, "wrong")
        os.makedirs(folder)
        project = os.path.join(folder, "project")
        os.makedirs(os.path.join(project, "www"))
        with open(os.path.join(project, "twk.ini"), "w") as f:
            f.write("[App]\nID=wrong\nName=Wrong\nDirName=www\n")
        with open(os.path.join(project, "www", "index.html"), "w") as f:
            f.write("<!doctype html><title>x</title>")
        out = os.path.join(folder, "wrong.exe")
        result = run([winedesk.PACKER, "build", project, "-o", out, "--runtime", winedesk.RUNTIME,
                      "--sign", self.pfx, "--sign-password-file", wrong], check=False)
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot sign the app with " + self.pfx, result.stderr)
        self.assertIn("password", result.stderr)
        self.assertNotIn("not the password", result.stderr)
        self.assertEqual(sorted(os.listdir(folder)), ["project"])


if __name__ == "__main__":
    unittest.main()
