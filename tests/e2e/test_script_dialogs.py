"""The page's script dialogs on a packed app: alert, confirm, prompt and the
question before leaving a page show the app's name as their heading, modal
on the main window, and their answers reach the page."""
import json
import re
import unittest

from apps import harness
from test_webview import RESULT, ScenarioTest, scenario

DIALOG_ROLES = ("alert", "dialog")


class ScriptDialogsTest(ScenarioTest):

    def app_name(self, name):
        return "Test App org.e2e." + name

    def dialog(self, proc, name):
        """The next script dialog of the app, headed by the app's name."""
        found = self.desktop.wait_for_dialog(title_regex="^" + re.escape(self.app_name(name)) + "$", pid=proc.pid,
                                             roles=DIALOG_ROLES)
        self.desktop.wait_for_active(found.wid)
        return found

    def wait_gone(self, dialog):
        """Waits until the dialog's own window is gone (the next dialog may
        look the same)."""
        harness.poll(lambda: dialog.wid not in self.desktop.client_windows(), harness.DEFAULT_TIMEOUT,
                     f"{dialog} to close")

    def answer(self, proc, name, message, button, typed=None):
        """Answers the dialog showing `message`, once it is there, with
        `button`; `typed` replaces the prompt's text first."""
        dialog = self.dialog(proc, name)
        self.assertIn(message, dialog.texts())
        if typed is not None:
            harness.poll(dialog.focused_text_entry, harness.DEFAULT_TIMEOUT, "the text box to take the keyboard")
            self.desktop.key("ctrl+a")
            self.desktop.type_text(typed)
            harness.poll(lambda: dialog.focused_text_entry()["text"] == typed, harness.DEFAULT_TIMEOUT,
                         f"the text box to hold {typed!r}")
        dialog.press(button)
        self.wait_gone(dialog)
        return dialog

    def test_alert_confirm_and_prompt_are_headed_by_the_app_name_and_answer_the_page(self):
        body = """
          const answers = [];
          alert('Plain news');
          answers.push(confirm('Accept this?'));
          answers.push(confirm('Refuse this?'));
          answers.push(prompt('Your colour?', 'blue'));
          answers.push(prompt('Kept colour?', 'red'));
          answers.push(prompt('Dropped colour?', 'grey'));
          return answers;"""
        proc = self.start(self.app("script-dialogs", {"index.html": scenario(body)}))
        wid = self.main_window(proc)
        dialog = self.dialog(proc, "script-dialogs")
        self.assertEqual(self.desktop._x("xprop", "-id", str(dialog.wid), "-notype", "WM_TRANSIENT_FOR",
                                         check=False).split("#")[-1].strip(), hex(wid))
        # The prompt shows its default text, which the user may keep or replace.
        steps = (("Plain news", "OK", None), ("Accept this?", "OK", None), ("Refuse this?", "Cancel", None),
                 ("Your colour?", "OK", "green"), ("Kept colour?", "OK", None), ("Dropped colour?", "Cancel", None))
        for message, button, typed in steps:
            with self.subTest(message=message):
                self.answer(proc, "script-dialogs", message, button, typed)
        self.assertEqual(json.loads(self.wait_title(wid, RESULT.pattern).group(1)),
                         [True, False, "green", "red", None])

    def test_the_question_before_leaving_a_page_is_headed_by_the_app_name(self):
        # The engine asks only on a page the user has touched: the test
        # clicks it, the click starts the navigation.
        page = ("<!doctype html><title>guarded</title><body style='height:100vh'><script>"
                "window.addEventListener('beforeunload', function (e) { e.preventDefault(); e.returnValue = 'x'; });"
                "document.addEventListener('click', function () { location.href = 'next.html'; });"
                "</script></body>")
        proc = self.start(self.app("leave", {"index.html": page, "next.html": "<title>next</title>"}))
        wid = self.main_window(proc)
        self.wait_title(wid, "^guarded$")
        for button, title in (("Stay on Page", "^guarded$"), ("Leave Page", "^next$")):
            with self.subTest(button=button):
                self.desktop.click(wid, 100, 100)
                dialog = self.dialog(proc, "leave")
                dialog.press(button)
                self.wait_gone(dialog)
                self.wait_title(wid, title)


if __name__ == "__main__":
    unittest.main()
