"""The file and folder dialogs of the bridge on a packed app: the toolkit's
own choosers, modal on the main window, driven through the accessibility bus
and the keyboard. Scenario pages report through their title."""
import json
import os
import re
import unittest

from apps import harness
from test_webview import RESULT, ScenarioTest, scenario


class FileChooserTest(ScenarioTest):
    """Apps that show the toolkit's file choosers, and how a test drives them."""

    def setUp(self):
        super().setUp()
        self.files = os.path.join(self.desktop.dir, "files-" + self.id().rsplit(".", 1)[-1])
        os.makedirs(self.files)

    def file(self, name, data=b"x"):
        path = os.path.join(self.files, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def launch(self, name, body):
        """Starts an app whose start page runs `body`; returns the process and its main window."""
        proc = self.start(self.app(name, {"index.html": scenario(body)}))
        return proc, self.main_window(proc)

    def dialog(self, proc, title, roles=("file chooser",)):
        """The dialog of the app titled exactly `title`, focused and ready for keys."""
        found = self.desktop.wait_for_dialog(title_regex="^" + re.escape(title) + "$", pid=proc.pid,
                                             roles=roles)
        self.desktop.wait_for_active(found.wid)
        return found

    def transient_for(self, wid):
        out = self.desktop._x("xprop", "-id", str(wid), "-notype", "WM_TRANSIENT_FOR", check=False)
        found = re.search(r"window id # (0x[0-9a-fA-F]+)", out)
        return int(found.group(1), 16) if found else None

    def wait_gone(self, dialog):
        def gone():
            try:
                dialog.buttons()
                return False
            except RuntimeError:
                return True
        harness.poll(gone, harness.DEFAULT_TIMEOUT, f"{dialog} to close")

    def type_location(self, dialog, path):
        """Types a path into the chooser's location box, once it has the
        keyboard, and waits until the box holds it."""
        self.desktop.key("ctrl+l")
        harness.poll(dialog.focused_text_entry, harness.DEFAULT_TIMEOUT, "the location box to take the keyboard")
        self.desktop.type_text(path)
        harness.poll(lambda: dialog.focused_text_entry()["text"] == path, harness.DEFAULT_TIMEOUT,
                     f"the location box to hold {path}")

    def accept(self, dialog, button):
        """Presses the dialog's accept button until the dialog closes: the
        chooser checks a typed path before it lets the button act, and a
        press that lands before that check ends does nothing."""
        def pressed_and_gone():
            try:
                dialog.press(button)
            except (RuntimeError, LookupError):
                return True
            try:
                harness.poll(lambda: not dialog.buttons(), 2, f"{dialog} to close")
            except (RuntimeError, LookupError):
                return True
            except TimeoutError:
                return False
            return True
        harness.poll(pressed_and_gone, harness.DEFAULT_TIMEOUT, f"{button} to close {dialog}")

    def result(self, wid):
        return json.loads(self.wait_title(wid, RESULT.pattern).group(1))


class DialogsTest(FileChooserTest):
    # -- open ---------------------------------------------------------------------------

    def test_open_file_gives_the_chosen_path_with_its_title_modal_on_the_main_window(self):
        chosen = self.file("notes.txt")
        proc, wid = self.launch("open-chosen", "return await window.twk.dialogs.openFile("
                                "{title: 'Pick a text', fileTypes: 'Text files|*.txt;All files|*.*'});")
        dialog = self.dialog(proc, "Pick a text")
        self.assertEqual(self.transient_for(dialog.wid), wid)
        self.type_location(dialog, chosen)
        self.accept(dialog, "Open")
        self.assertEqual(self.result(wid), chosen)

    def test_file_types_become_filters_whose_masks_ignore_case(self):
        names = ("a.txt", "B.TXT", "c.JPG", "d.png", "noext")
        for name in names:
            self.file(name)
        # The proposed file is one the first filter shows: the toolkit drops
        # the filter to show a proposed file that it hides.
        cases = (
            ("two", "a.txt", "Text files|*.txt;All files|*.*", ["Text files", "All files"], {"a.txt", "B.TXT"}),
            ("one", "c.JPG", "Images|*.jpg;*.png", ["Images"], {"c.JPG"}),
        )
        for label, proposed, types, filters, listed in cases:
            with self.subTest(fileTypes=types):
                proc, wid = self.launch("filters-" + label, "return await window.twk.dialogs.openFile({fileName: "
                                        + json.dumps(os.path.join(self.files, proposed)) + ", fileTypes: "
                                        + json.dumps(types) + "});")
                dialog = self.dialog(proc, "Open file")

                def shown():
                    return {cell for cell, showing in dialog.named("table cell") if showing and cell in names}
                harness.poll(lambda: shown() == listed, harness.DEFAULT_TIMEOUT,
                             f"the list to show {listed} (it shows {shown()})")
                self.assertEqual([item for item, _ in dialog.named("menu item") if item in
                                  ("Text files", "All files", "Images")], filters)
                dialog.press("Cancel")
                self.assertEqual(self.result(wid), "")
                proc.kill()

    def test_cancel_gives_the_empty_string_and_each_dialog_has_its_default_title(self):
        body = """
          const open = await window.twk.dialogs.openFile({});
          document.title = 'save';
          const save = await window.twk.dialogs.saveFile({});
          document.title = 'folder';
          const folder = await window.twk.dialogs.selFolder({});
          return [open, save, folder];"""
        proc, wid = self.launch("cancel", body)
        for step, title in (("start", "Open file"), ("save", "Save file"), ("folder", "Save file")):
            with self.subTest(step=step):
                self.wait_title(wid, "^" + step + "$")
                dialog = self.dialog(proc, title)
                dialog.press("Cancel")
                self.wait_gone(dialog)
        self.assertEqual(self.result(wid), ["", "", ""])

    # -- save ---------------------------------------------------------------------------

    def test_save_asks_before_replacing_only_when_asked(self):
        for prompt in (True, False):
            with self.subTest(overwritePrompt=prompt):
                existing = self.file(f"existing-{prompt}.txt")
                proc, wid = self.launch(f"save-{str(prompt).lower()}",
                                        "return await window.twk.dialogs.saveFile({fileName: "
                                        + json.dumps(existing) + ", overwritePrompt: "
                                        + json.dumps(prompt) + "});")
                dialog = self.dialog(proc, "Save file")
                dialog.press("Save")
                if prompt:
                    question = self.desktop.wait_for_dialog(pid=proc.pid, roles=("alert", "dialog"))
                    self.assertTrue(any("already exists" in text for text in question.texts()),
                                    question.texts())
                    self.assertNotRegex(self.desktop.window_title(wid), RESULT.pattern)
                    question.press("Replace")
                self.assertEqual(self.result(wid), existing)
                proc.kill()

    # -- folder -------------------------------------------------------------------------

    def test_sel_folder_gives_the_folder_with_one_trailing_slash(self):
        folder = os.path.join(self.files, "picked")
        os.makedirs(folder)
        proc, wid = self.launch("folder", "return await window.twk.dialogs.selFolder({title: 'Pick a folder'});")
        dialog = self.dialog(proc, "Pick a folder")
        self.type_location(dialog, folder + "/")
        dialog.press("Select")
        self.assertEqual(self.result(wid), folder + "/")

    # -- while a dialog is open -------------------------------------------------------

    def test_calls_are_answered_while_a_dialog_is_open_and_a_second_open_leaves_the_first(self):
        chosen = self.file("later.txt")
        body = """
          const first = window.twk.dialogs.openFile({title: 'First'});
          const second = await window.twk.dialogs.openFile({title: 'Second'});
          const hello = await window.twk.hello();
          document.title = 'meanwhile ' + JSON.stringify([second, hello]);
          return {first: await first};"""
        proc, wid = self.launch("second-open", body)
        self.wait_title(wid, re.escape('meanwhile ["","2025.1"]'))
        dialog = self.dialog(proc, "First")
        with self.assertRaises(TimeoutError):
            self.desktop.wait_for_dialog(title_regex="^Second$", pid=proc.pid, timeout=1)
        self.type_location(dialog, chosen)
        self.accept(dialog, "Open")
        self.assertEqual(self.result(wid), {"first": chosen})


if __name__ == "__main__":
    unittest.main()
