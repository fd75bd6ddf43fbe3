"""A real web app from npm, packed as its package ships it: the code editor
monaco-editor (its min/ build: an AMD loader, language services in web
workers started from blob URLs, an icon font). The editor must work, not
only show: text typed into it reaches its TypeScript worker, whose
diagnostics come back as markers."""
import json
import os
import re
import tarfile
import unittest

import subprocess

from apps import BUILD, DesktopTest, harness, ini_text, write_project, PACKER, RUNTIME

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "npm",
                       "monaco-editor-0.52.2-min.tar.xz")

# The app's own page: the editor over the whole window, and a title that
# reports the markers the workers set, the icon font's state and the count
# of workers started.
INDEX = """<!doctype html>
<html><head><meta charset="utf-8"><title>loading</title>
<style>html, body, #editor { margin: 0; width: 100%; height: 100%; overflow: hidden; }</style>
</head><body><div id="editor"></div>
<script src="vs/loader.js"></script>
<script>
  let workers = 0;
  const NativeWorker = window.Worker;
  window.Worker = function (url, options) { workers++; return new NativeWorker(url, options); };
  // Workers start from blob URLs, where relative module paths mean nothing:
  // the loader gets the absolute location of the editor's files.
  require.config({ paths: { vs: new URL('vs', location.href).href } });
  require(['vs/editor/editor.main'], function () {
    const model = monaco.editor.createModel('let count: number = "one";\\n',
                                            'typescript', monaco.Uri.parse('file:///main.ts'));
    const editor = monaco.editor.create(document.getElementById('editor'), { model: model,
                                        automaticLayout: true, minimap: { enabled: false } });
    function report() {
      const font = Array.from(document.fonts).find(function (f) { return /codicon/.test(f.family); });
      document.title = 'R:' + JSON.stringify({
        markers: monaco.editor.getModelMarkers({ resource: model.uri }).map(function (m) { return m.message; }),
        text: model.getValue(), font: font ? font.status : 'none', workers: workers });
    }
    monaco.editor.onDidChangeMarkers(report);
    model.onDidChangeContent(report);
    document.fonts.load('16px codicon').then(report, report);
    editor.focus();
    report();
  });
</script></body></html>
"""

RESULT = re.compile(r"^R:(.*)$")


class NpmAppTest(DesktopTest):
    def packed_editor(self):
        project = os.path.join(self.work, "editor-project")
        write_project(project, ini_text("org.e2e.editor", DynamicAppTitle="1", Width="1000", Height="600"),
                      {"index.html": INDEX})
        with tarfile.open(FIXTURE) as archive:
            members = [m for m in archive.getmembers() if m.name.startswith("package/min/")]
            for m in members:
                m.name = "www/" + m.name[len("package/min/"):]
            archive.extractall(project, members)
        out = os.path.join(self.work, "editor")
        subprocess.run([PACKER, "build", project, "-o", out, "--runtime", RUNTIME], check=True,
                       capture_output=True)
        return out

    def state(self, wid, accept, what, timeout=60):
        seen = []

        def current():
            seen[:] = [self.desktop.window_title(wid)]
            match = RESULT.search(seen[0])
            if not match:
                return None
            value = json.loads(match.group(1))
            return value if accept(value) else None
        try:
            return harness.poll(current, timeout, what)
        except TimeoutError as error:
            raise AssertionError(f"{error}; the page last reported {seen[0]!r}") from None

    def test_the_editor_runs_its_typescript_worker(self):
        proc = self.start(self.packed_editor())
        wid = self.desktop.wait_for_window(pid=proc.pid)
        # The page came up and the worker found the error in the first line.
        first = self.state(wid, lambda v: any("not assignable to type 'number'" in m for m in v["markers"]),
                           "the TypeScript worker's diagnostic of the first line")
        self.assertGreaterEqual(first["workers"], 1)
        self.assertEqual(first["font"], "loaded")
        # Typed text reaches the editor and then the worker.
        self.desktop.wait_for_active(wid)
        self.desktop.click(wid, 400, 200)
        self.desktop.key("ctrl+End")
        self.desktop.type_text("const label: string = 42;")
        typed = self.state(wid, lambda v: "const label: string = 42;" in v["text"], "the typed line in the model")
        self.assertIn("const label: string = 42;", typed["text"])
        after = self.state(wid, lambda v: any("not assignable to type 'string'" in m for m in v["markers"]),
                           "the worker's diagnostic of the typed line")
        self.assertTrue(any("not assignable to type 'number'" in m for m in after["markers"]))
        self.assertTrue(proc.is_running())
        # Left in the build folder for a person to look at.
        shots = os.path.join(BUILD, "e2e-screenshots")
        os.makedirs(shots, exist_ok=True)
        self.desktop.screenshot(os.path.join(shots, "npm-editor.png"))


if __name__ == "__main__":
    unittest.main()
