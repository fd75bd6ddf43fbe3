"""The harness itself, proven on a tiny GTK 3 program (fixtures/sample_dialog.py)."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "sample_dialog.py")


class HarnessSelfCheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = harness.Desktop()
        cls.desk.open()
        cls.addClassCleanup(cls.desk.close)

    def start_sample(self, *args):
        proc = self.desk.start([harness.PYTHON, SAMPLE, *args])
        self.addCleanup(proc.kill)
        return proc

    def test_message_dialog_read_and_answered_through_atspi(self):
        proc = self.start_sample("dialog", "Sample question", "Keep the changes?")
        wid = self.desk.wait_for_window(pid=proc.pid)
        self.assertEqual(self.desk.window_title(wid), "Sample question")

        dialog = self.desk.wait_for_dialog(title_regex="^Sample question$", pid=proc.pid)
        self.assertEqual(dialog.title, "Sample question")
        self.assertEqual(dialog.wid, wid)
        self.assertEqual(dialog.name, "Question")  # GTK names message dialogs by type
        self.assertIn(dialog.role, ("alert", "dialog"))
        self.assertEqual(self.desk.find_app(pid=proc.pid)["pid"], proc.pid)
        self.assertIn("Keep the changes?", dialog.texts())
        self.assertEqual(dialog.buttons(), ["Cancel", "Accept"])

        dialog.press("Cancel")
        self.assertEqual(proc.wait(), 2)
        self.assertIn("response=2", proc.stdout())

    def test_typing_into_hidden_entry(self):
        proc = self.start_sample("password", "Password")
        wid = self.desk.wait_for_window(name_regex="^Password$", pid=proc.pid)
        self.desk.wait_for_active(wid)
        win = self.desk.wait_for_dialog(title_regex="^Password$", pid=proc.pid, roles=("frame",))
        entry = harness.poll(win.focused_text_entry, 20, "the entry to have focus")
        self.assertTrue(entry["password"], entry)

        self.desk.type_text("s3cret")
        self.assertEqual(proc.wait(), 0)
        self.assertIn("password accepted", proc.stdout())

    def test_window_manager_close_and_window_facts(self):
        proc = self.start_sample("password", "Close me ✓")
        wid = self.desk.wait_for_window(name_regex="^Close me", pid=proc.pid)
        self.assertEqual(self.desk.window_title(wid), "Close me ✓")
        x, y, w, h = self.desk.window_geometry(wid)
        self.assertEqual((w, h), (320, 80))
        self.assertTrue(0 <= x and x + w <= 1280 and 0 < y and y + h <= 800, (x, y, w, h))
        self.assertNotIn("FULLSCREEN", self.desk.window_state(wid))

        self.desk.close_window(wid)
        self.assertEqual(proc.wait(), 7)
        self.assertIn("closed by the window manager", proc.stdout())

    def test_screenshot(self):
        proc = self.start_sample("dialog", "Shot", "Something to see")
        self.desk.wait_for_window(name_regex="^Shot$", pid=proc.pid)
        path = self.desk.screenshot(os.path.join(self.desk.dir, "shot.png"))
        with open(path, "rb") as f:
            data = f.read()
        self.assertTrue(data.startswith(b"\x89PNG\r\n\x1a\n"))
        self.assertGreater(len(data), 2000)
        colours = int(self.desk._x("identify", "-format", "%k", path))
        self.assertGreater(colours, 10)


if __name__ == "__main__":
    unittest.main()
