"""Downloads of a packed app: every download asks with the toolkit's save
dialog, which opens in the user's download folder with the suggested name;
the file is saved only where the user chooses, and a cancelled download
leaves nothing behind."""
import os
import unittest

from apps import harness
from test_dialogs import FileChooserTest
from test_webview import scenario

# A blob the page makes, an app file with `download`, and an app file the
# engine cannot show, opened as the page's next address.
BLOB_LINK = """
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob(['made by the page'], {type: 'text/plain'}));
  a.download = 'notes.txt';
  document.body.appendChild(a);
  a.click();
  return 'asked';"""
APP_FILE_LINK = """
  const a = document.createElement('a');
  a.href = 'data/report.csv';
  a.download = 'report.csv';
  document.body.appendChild(a);
  a.click();
  return 'asked';"""
UNSHOWABLE = """
  setTimeout(function () { location.href = 'archive.bin'; }, 0);
  return 'asked';"""
# archive.bin is larger than the pieces the runtime saves an app file in.
APP_FILES = {"data/report.csv": "a,b\n1,2\n", "archive.bin": bytes(range(256)) * 10000 + b"end"}
SAVE_TITLE = "Save file"


class DownloadsTest(FileChooserTest):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The user's download folder, as the XDG user folders name it.
        home = cls.desktop.env["HOME"]
        cls.downloads = os.path.join(home, "Fetched")
        os.makedirs(cls.downloads)
        with open(os.path.join(cls.desktop.env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Fetched"\n')

    def saved(self, path, content):
        def written():
            try:
                with open(path, "rb") as f:
                    return f.read() == content
            except FileNotFoundError:
                return False
        harness.poll(written, harness.DEFAULT_TIMEOUT, f"{path} to hold the download")

    def type_name(self, dialog, path):
        """Replaces the proposed name in the save dialog's name box by a
        full path, once the box has the keyboard."""
        harness.poll(dialog.focused_text_entry, harness.DEFAULT_TIMEOUT, "the name box to take the keyboard")
        self.desktop.key("ctrl+a")
        self.desktop.type_text(path)
        harness.poll(lambda: dialog.focused_text_entry()["text"] == path, harness.DEFAULT_TIMEOUT,
                     f"the name box to hold {path}")

    def files_named(self, name):
        """Every file under the home folder whose name starts with `name`
        (a partial download included)."""
        return [os.path.join(folder, found) for folder, _, files in os.walk(self.desktop.env["HOME"])
                for found in files if found.startswith(name)]

    def test_each_kind_of_download_asks_and_is_saved_where_chosen(self):
        # The suggested name in the download folder as the dialog proposes
        # it, and a path the user types instead.
        chosen = os.path.join(self.files, "chosen-report.csv")
        cases = (
            ("blob", BLOB_LINK, None, os.path.join(self.downloads, "notes.txt"), b"made by the page"),
            ("appfile", APP_FILE_LINK, chosen, chosen, APP_FILES["data/report.csv"].encode()),
            ("unshowable", UNSHOWABLE, None, os.path.join(self.downloads, "archive.bin"), APP_FILES["archive.bin"]),
        )
        for label, body, typed, where, content in cases:
            with self.subTest(download=label):
                proc = self.start(self.app("download-" + label, dict(APP_FILES, **{"index.html": scenario(body)})))
                wid = self.main_window(proc)
                dialog = self.dialog(proc, SAVE_TITLE)
                self.assertEqual(self.transient_for(dialog.wid), wid)
                self.assertFalse(os.path.exists(where))
                if typed:
                    self.type_name(dialog, typed)
                self.accept(dialog, "Save")
                self.saved(where, content)
                proc.kill()

    def test_a_cancelled_download_leaves_nothing_and_the_next_one_is_asked_for(self):
        # After the cancel the page asks again for a file of another name:
        # once that one is saved, the first has had every chance to appear.
        body = """
          function download(name) {
            const a = document.createElement('a');
            a.href = URL.createObjectURL(new Blob(['content of ' + name]));
            a.download = name;
            document.body.appendChild(a);
            a.click();
          }
          document.addEventListener('mousedown', function () { download('second.txt'); });
          download('refused.txt');
          return 'asked';"""
        proc, wid = self.launch("download-cancel", body)
        dialog = self.dialog(proc, SAVE_TITLE)
        dialog.press("Cancel")
        self.wait_gone(dialog)
        self.desktop.wait_for_active(wid)
        self.desktop.click(wid, 100, 100)
        dialog = self.dialog(proc, SAVE_TITLE)
        self.accept(dialog, "Save")
        self.saved(os.path.join(self.downloads, "second.txt"), b"content of second.txt")
        self.assertEqual(self.files_named("refused"), [])


if __name__ == "__main__":
    unittest.main()
