"""The registry calls of packed apps on the user's key store: one scenario
page runs a table of calls and reports every answer through its title."""
import json
import os
import sqlite3
import tempfile
import unittest

from test_webview import ScenarioTest

# (method, arguments, success, result): the calls run in this order on one
# fresh store, each answer compared with the expected one.
CASES = [
    # The required members, checked in their order before anything happens.
    ("writeValue", {}, False, "Missing registry key."),
    ("writeValue", {"name": "n", "value": "v"}, False, "Missing registry key."),
    ("writeValue", {"key": "Software\\E2E"}, False, "Missing value name."),
    ("writeValue", {"key": "Software\\E2E", "name": ""}, False, "Missing value name."),
    ("readValue", {"key": None, "name": "n"}, False, "Missing registry key."),
    ("readValue", {"key": "Software\\E2E"}, False, "Missing value name."),
    ("valueExist", {"name": "n"}, False, "Missing registry key."),
    ("valueExist", {"key": "Software\\E2E"}, False, "Missing value name."),
    ("deleteValue", {"key": ""}, False, "Missing registry key."),
    ("deleteValue", {"key": "Software\\E2E"}, False, "Missing value name."),
    ("keyExist", {}, False, "Missing registry key."),
    ("deleteKey", {"key": ""}, False, "Missing registry key."),
    ("keyExist", {"key": "Software\\E2E"}, True, False),  # no check wrote anything
    # A missing key: empty text and false, not failures.
    ("readValue", {"key": "Software\\E2E\\Nothing", "name": "n"}, True, ""),
    ("valueExist", {"key": "Software\\E2E\\Nothing", "name": "n"}, True, False),
    ("deleteValue", {"key": "Software\\E2E\\Nothing", "name": "n"}, True, False),
    ("deleteKey", {"key": "Software\\E2E\\Nothing"}, True, False),
    # A write creates the key with its parents.
    ("writeValue", {"key": "Software\\E2E\\Deep\\Leaf", "name": "Colour", "value": "blue"}, True, True),
    ("keyExist", {"key": "Software"}, True, True),
    ("keyExist", {"key": "Software\\E2E\\Deep"}, True, True),
    ("readValue", {"key": "Software\\E2E\\Deep\\Leaf", "name": "Colour"}, True, "blue"),
    # A leading separator names the same key; letter case is ignored.
    ("keyExist", {"key": "\\Software\\E2E\\Deep\\Leaf"}, True, True),
    ("readValue", {"key": "\\Software\\E2E\\Deep\\Leaf", "name": "Colour"}, True, "blue"),
    ("readValue", {"key": "SOFTWARE\\e2e\\dEEP\\leaf", "name": "COLOUR"}, True, "blue"),
    ("writeValue", {"key": "software\\E2E\\DEEP\\Leaf", "name": "colour", "value": "red"}, True, True),
    ("readValue", {"key": "Software\\E2E\\Deep\\Leaf", "name": "Colour"}, True, "red"),
    # An omitted value writes the empty string; a number is written as its text.
    ("writeValue", {"key": "Software\\E2E", "name": "Empty"}, True, True),
    ("valueExist", {"key": "Software\\E2E", "name": "Empty"}, True, True),
    ("readValue", {"key": "Software\\E2E", "name": "Empty"}, True, ""),
    ("writeValue", {"key": "Software\\E2E", "name": "Number", "value": 42}, True, True),
    ("readValue", {"key": "Software\\E2E", "name": "Number"}, True, "42"),
    ("writeValue", {"key": "Software\\E2E", "name": "Odd", "value": "say \"hi\" \\ \u00e9\u4e2d"}, True, True),
    ("readValue", {"key": "Software\\E2E", "name": "odd"}, True, "say \"hi\" \\ \u00e9\u4e2d"),
    ("valueExist", {"key": "Software\\E2E", "name": "Missing"}, True, False),
    # Deleting a value.
    ("deleteValue", {"key": "Software\\E2E", "name": "EMPTY"}, True, True),
    ("deleteValue", {"key": "Software\\E2E", "name": "Empty"}, True, False),
    ("valueExist", {"key": "Software\\E2E", "name": "Empty"}, True, False),
    # Deleting a key takes its subtree and nothing beside it.
    ("writeValue", {"key": "Software\\E2E\\Deep\\Leaf\\Deeper", "name": "x", "value": "1"}, True, True),
    ("deleteKey", {"key": "\\software\\e2e\\deep"}, True, True),
    ("keyExist", {"key": "Software\\E2E\\Deep"}, True, False),
    ("keyExist", {"key": "Software\\E2E\\Deep\\Leaf\\Deeper"}, True, False),
    ("readValue", {"key": "Software\\E2E\\Deep\\Leaf", "name": "Colour"}, True, ""),
    ("readValue", {"key": "Software\\E2E", "name": "Number"}, True, "42"),
    ("deleteKey", {"key": "Software\\E2E\\Deep"}, True, False),
    # What the second app reads.
    ("writeValue", {"key": "Software\\Shared", "name": "From", "value": "first app"}, True, True),
]

RUN_CASES = """
  const cases = %s;
  const answers = [];
  for (const [method, args] of cases) {
    try { answers.push([true, await twk.registry[method](args)]); }
    catch (e) { answers.push([false, e]); }
  }
  return answers;"""


class RegistryTest(ScenarioTest):

    def setUp(self):
        super().setUp()
        self.config = tempfile.mkdtemp(prefix="config-", dir=self.work)

    def run_calls(self, name, calls):
        page = RUN_CASES % json.dumps([[method, args] for method, args in calls])
        answers, _, _ = self.run_scenario(name, page, env={"XDG_CONFIG_HOME": self.config})
        self.assertEqual(len(answers), len(calls), answers)
        return answers

    def test_calls_answer_from_the_users_key_store(self):
        answers = self.run_calls("registry", [(method, args) for method, args, _, _ in CASES])
        for (method, args, success, result), answer in zip(CASES, answers):
            with self.subTest(method=method, args=args):
                self.assertEqual(answer, [success, result])

        # The store is the user's one file, closed to others, and every app of
        # the user shares it.
        store = os.path.join(self.config, "tarnwick", "registry.db")
        self.assertEqual(os.stat(store).st_mode & 0o777, 0o600)
        self.assertEqual(os.stat(os.path.dirname(store)).st_mode & 0o777, 0o700)
        with sqlite3.connect(store) as db:
            self.assertIn(("From", "first app"), db.execute("SELECT name, data FROM key_values").fetchall())
        answers = self.run_calls("registry-second", [("readValue", {"key": "software\\shared", "name": "from"})])
        self.assertEqual(answers, [[True, "first app"]])


if __name__ == "__main__":
    unittest.main()
