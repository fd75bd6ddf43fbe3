"""The fuzz run's sandbox (scripts/fuzz-sandbox.sh) with the real bubblewrap:
kept where namespaces can be made, and dropped with one line where they
cannot. The refusal is real too: a user namespace whose limit of further user
namespaces is used up, where bubblewrap fails as in a container that refuses
them."""
import os
import shutil
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "fuzz-sandbox.sh")
MESSAGE = "fuzz: bubblewrap cannot make namespaces here; the targets run without the sandbox"

# Two sandboxed commands after one probe: the first writes into the writable
# folder and tries the read-only one, the second ends with status 3.
RUN = r'''
. "$1"
fuzz_sandbox_probe
fuzz_sandboxed --ro-bind / / --dev /dev --tmpfs /tmp --bind "$2" "$2" --unshare-all --chdir /tmp -- \
    sh -c 'echo ran; pwd > "$0/cwd"; touch "$0/in"; touch "$1/out" 2>/dev/null || true' "$2" "$3"
echo "first: $?"
fuzz_sandboxed --ro-bind / / --unshare-all -- sh -c 'exit 3' || echo "second: $?"
'''

# A user namespace mapping this user to root, whose limit of user namespaces
# leaves room for one more: the inner one, where the same user is an ordinary
# one (1000). There bubblewrap needs a user namespace of its own and cannot
# make it.
REFUSING = ("echo 1 > /proc/sys/user/max_user_namespaces && "
            "exec unshare --user --map-user=1000 --map-group=1000 \"$@\"")


def bwrap_works(prefix=()):
    try:
        return subprocess.run([*prefix, "bwrap", "--ro-bind", "/", "/", "true"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=60).returncode == 0
    except FileNotFoundError:
        return False


class FuzzSandboxTest(unittest.TestCase):

    def setUp(self):
        # Installed with the other dependencies of the test run.
        self.assertIsNotNone(shutil.which("bwrap"), "bubblewrap is not installed")
        self.writable = tempfile.mkdtemp(prefix="twk-fuzz-w-")
        self.other = tempfile.mkdtemp(prefix="twk-fuzz-r-")
        self.addCleanup(shutil.rmtree, self.writable)
        self.addCleanup(shutil.rmtree, self.other)

    def run_script(self, prefix=()):
        result = subprocess.run([*prefix, "sh", "-c", RUN, "sh", SCRIPT, self.writable, self.other],
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.splitlines()

    def refusing_prefix(self):
        return ("unshare", "--user", "--map-root-user", "sh", "-c", REFUSING, "sh")

    def assert_sandboxed(self, lines):
        self.assertEqual(lines, ["ran", "first: 0", "second: 3"])
        self.assertTrue(os.path.exists(os.path.join(self.writable, "in")))
        self.assertFalse(os.path.exists(os.path.join(self.other, "out")), "the rest stays read-only")
        with open(os.path.join(self.writable, "cwd")) as f:
            self.assertEqual(f.read().strip(), "/tmp")

    def assert_unsandboxed(self, lines):
        self.assertEqual(lines, [MESSAGE, "ran", "first: 0", "second: 3"])
        self.assertTrue(os.path.exists(os.path.join(self.writable, "in")))
        # Not in the caller's folder: in a temporary one of its own, removed after.
        with open(os.path.join(self.writable, "cwd")) as f:
            cwd = f.read().strip()
        self.assertNotEqual(cwd, os.getcwd())
        self.assertFalse(os.path.exists(cwd))

    def test_keeps_the_sandbox_where_namespaces_can_be_made(self):
        # On a machine that refuses namespaces the run itself shows the
        # other way; either way the script's choice is judged.
        if bwrap_works():
            self.assert_sandboxed(self.run_script())
        else:
            self.assert_unsandboxed(self.run_script())

    def test_runs_without_the_sandbox_and_says_so_once_where_namespaces_are_refused(self):
        prefix = ()
        if bwrap_works():
            # Where namespaces can be made, one that refuses further ones can
            # be made too, and bubblewrap fails inside it.
            prefix = self.refusing_prefix()
            self.assertEqual(subprocess.run([*prefix, "true"]).returncode, 0, "the refusing namespace")
            self.assertFalse(bwrap_works(prefix), "bubblewrap inside the refusing namespace")
        self.assert_unsandboxed(self.run_script(prefix))

if __name__ == "__main__":
    unittest.main()
