"""The page's file, folder and base64 calls on a packed app: each scenario
page runs a table of calls through window.twk and reports every outcome; the
test then checks the answers and the exact bytes on disk. Relative paths of
the page resolve in the app's folder, the folder of the packed executable."""
import json
import os
import subprocess

from apps import DesktopTest, PACKER, RUNTIME, TOP, harness
from test_webview import ScenarioTest

BOM = b"\xef\xbb\xbf"
DEMO = os.path.join(TOP, "examples", "demo")

# Runs a table of calls in the page: each entry is [label, group, method,
# args]; the value is {label: {"ok": result} or {"err": failure text}}.
# After the table, a call that must get no reply is proven silent by a later
# call's reply arriving first (the bridge answers in the order it is asked).
RUN_TABLE = """
  async function settle(p) { try { return {ok: await p}; } catch (e) { return {err: e}; } }
  async function runTable(table) {
    const out = {};
    for (const [label, group, method, args] of table)
      out[label] = await settle(group ? window.twk[group][method](args) : window.twk[method](args));
    return out;
  }
  async function silent(group, method, args) {
    let settled = false;
    window.twk[group][method](args).then(function () { settled = true; }, function () { settled = true; });
    await window.twk.hello();
    await window.twk.hello();
    return !settled;
  }
"""


def table_body(table, extra=""):
    """A scenario body running `table`; `extra` is script run after it that
    adds members to `out`."""
    return RUN_TABLE + "const out = await runTable(" + json.dumps(table) + ");" + extra + "return out;"


class FilesTest(ScenarioTest):

    def setUp(self):
        super().setUp()
        self.app_dir = self.work + "/"

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def read(self, *parts):
        with open(self.path(*parts), "rb") as f:
            return f.read()

    def make_files(self, names, text=b"x"):
        for name in names:
            os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)
            with open(self.path(name), "wb") as f:
                f.write(text)

    def ok(self, results, label):
        self.assertIn("ok", results[label], f"{label}: {results[label]}")
        return results[label]["ok"]

    def err(self, results, label):
        self.assertIn("err", results[label], f"{label}: {results[label]}")
        return results[label]["err"]

    # -- files.writeTextFile -------------------------------------------------

    def test_write_text_file_bytes_on_disk(self):
        absolute = self.path("wt-abs", "in", "abs.txt")
        table = [
            ["lf", "files", "writeTextFile", {"filePath": "wt/new/deep/lf.txt", "contents": "a\nb"}],
            ["crlf", "files", "writeTextFile", {"filePath": "wt/crlf.txt", "contents": "a\r\nb"}],
            ["cr", "files", "writeTextFile", {"filePath": "wt/cr.txt", "contents": "a\rb"}],
            ["mixed", "files", "writeTextFile", {"filePath": "wt/mixed.txt", "contents": "1\r\n\r\n2\n\r3\n"}],
            ["nul", "files", "writeTextFile", {"filePath": "wt/nul.txt", "contents": "a\u0000b\nc"}],
            ["none", "files", "writeTextFile", {"filePath": "wt/none.txt"}],
            ["nullContents", "files", "writeTextFile", {"filePath": "wt/null.txt", "contents": None}],
            ["unicode", "files", "writeTextFile", {"filePath": "wt/u.txt", "contents": "\u00e4\u20ac\U0001f600"}],
            ["replace", "files", "writeTextFile", {"filePath": "wt/replace.txt", "contents": "new"}],
            ["absolute", "files", "writeTextFile", {"filePath": absolute, "contents": "abs"}],
            ["number", "files", "writeTextFile", {"filePath": "wt/number.txt", "contents": 2.5}],
            ["intoFolder", "files", "writeTextFile", {"filePath": "wt", "contents": "x"}],
        ]
        self.make_files(["wt/replace.txt"], b"a much longer old content")
        results, _, _ = self.run_scenario("writetext", table_body(table))

        for label in ("lf", "crlf", "cr", "mixed", "nul", "none", "nullContents", "unicode", "replace",
                      "absolute", "number"):
            self.assertIs(self.ok(results, label), True, label)
        self.assertEqual(self.read("wt", "new", "deep", "lf.txt"), bytes.fromhex("EFBBBF610D0A620D0A"))
        self.assertEqual(self.read("wt", "crlf.txt"), BOM + b"a\r\nb\r\n")
        self.assertEqual(self.read("wt", "cr.txt"), BOM + b"a\r\nb\r\n")
        self.assertEqual(self.read("wt", "mixed.txt"), BOM + b"1\r\n\r\n2\r\n\r\n3\r\n")
        self.assertEqual(self.read("wt", "nul.txt"), BOM + b"a\r\n")
        self.assertEqual(self.read("wt", "none.txt"), BOM)
        self.assertEqual(self.read("wt", "null.txt"), BOM)
        self.assertEqual(self.read("wt", "u.txt"), BOM + "\u00e4\u20ac\U0001f600\r\n".encode())
        self.assertEqual(self.read("wt", "replace.txt"), BOM + b"new\r\n")
        self.assertEqual(self.read("wt-abs", "in", "abs.txt"), BOM + b"abs\r\n")
        self.assertEqual(self.read("wt", "number.txt"), BOM + b"2.5\r\n")  # a number gives its text
        # Writing onto a folder fails with the system's reason and the path.
        self.assertRegex(self.err(results, "intoFolder"), r'^Cannot create file ".*/wt"\. Is a directory$')

    def test_large_messages_round_trip_exactly(self):
        # A text of several MiB with every kind of line break, escapes and
        # characters beyond ASCII is written exactly, breaks as CR LF; a
        # listing of thousands of such names comes back whole, and is written
        # back for the check.
        pieces = ["line \u00e4\u20ac\U0001f600 \"q\" \\ \t", "\n", "x" * 70000, "\r\n", "\r", "\r\n\n",
                  "end\u0001"]
        repeats = 110
        names = ["n \u00e4 \u20ac \U0001f600 'q' \"q\" \\ %04d.txt" % i for i in range(3000)]
        self.make_files(["many/" + name for name in names], b"")
        body = """
          const pieces = """ + json.dumps(pieces) + """;
          const text = pieces.join('').repeat(""" + str(repeats) + """);
          const wrote = await window.twk.files.writeTextFile({filePath: 'big/text.txt', contents: text});
          const listed = await window.twk.folders.listFiles({dirPath: 'many', fileMask: '*.txt', allDirs: false});
          const back = await window.twk.files.writeTextFile({filePath: 'big/listed.txt',
                                                             contents: JSON.stringify(listed)});
          return {wrote: wrote, listed: listed.length, back: back, length: text.length};"""
        result, _, _ = self.run_scenario("bigmessages", body, timeout=60)

        contents = "".join(pieces) * repeats
        self.assertEqual(result, {"wrote": True, "listed": len(names), "back": True,
                                  "length": len(contents.encode("utf-16-le")) // 2})
        expected = contents.replace("\r\n", "\n").replace("\r", "\n").replace("\n", "\r\n") + "\r\n"
        self.assertTrue(self.read("big", "text.txt") == BOM + expected.encode(), "the large text differs")
        listed = self.read("big", "listed.txt")
        self.assertTrue(listed.startswith(BOM) and listed.endswith(b"\r\n"))
        self.assertEqual(sorted(json.loads(listed[len(BOM):-2].decode())),
                         sorted(self.path("many", name) for name in names))

    def test_long_messages_keep_the_characters_that_straddle_their_part_ends(self):
        # Long messages travel in parts of 2**20 UTF-16 units to the runtime
        # and 2**20 bytes back. The emoji runs differ in the parity of their
        # surrogate pairs' places, so the part ends of one of them fall
        # inside pairs whatever the length of the call's head. Replies carry
        # emoji as escapes but characters below U+20AC as they are: the run
        # of three-byte ones spans three ends of reply parts, which then fall
        # on different places within a character. The text goes out twice
        # (a file written, a value stored) and comes back once.
        config = os.path.join(self.work, "config-parts")
        os.makedirs(config)
        emoji, three = 786432, 1258291
        body = """
          const run = '\\u{1F600}'.repeat(%d);
          const text = run + 'a' + run + '\\u0905'.repeat(%d) + 'z';
          const wrote = await twk.files.writeTextFile({filePath: 'split/text.txt', contents: text});
          const stored = await twk.registry.writeValue({key: 'Software\\\\E2E', name: 'Long', value: text});
          const read = await twk.registry.readValue({key: 'Software\\\\E2E', name: 'Long'});
          return {wrote: wrote, stored: stored, same: read === text, length: read.length};""" % (emoji, three)
        result, _, _ = self.run_scenario("parts", body, env={"XDG_CONFIG_HOME": config}, timeout=90)

        text = "\U0001f600" * emoji + "a" + "\U0001f600" * emoji + "\u0905" * three + "z"
        self.assertEqual(result, {"wrote": True, "stored": True, "same": True, "length": 4 * emoji + three + 2})
        self.assertTrue(self.read("split", "text.txt") == BOM + text.encode() + b"\r\n", "the written text differs")

    # -- single-path calls -----------------------------------------------------

    def test_exists_create_delete(self):
        self.make_files(["fx/file.txt", "fx/tree/a/b/c.txt", "fx/tree/d.txt", "fx/gone.txt"])
        os.makedirs(self.path("fx", "folder"))
        os.symlink(self.path("fx", "file.txt"), self.path("fx", "link-file"))
        os.symlink(self.path("fx", "folder"), self.path("fx", "link-folder"))
        os.symlink(self.path("fx", "nowhere"), self.path("fx", "dangling"))
        os.symlink(self.path("fx", "file.txt"), self.path("fx", "tree", "link-out"))
        self.make_files(["fx/held/keep.txt"])
        os.symlink(self.path("fx", "held"), self.path("fx", "link-held"))
        absolute_file = self.path("fx", "file.txt")
        table = []
        for name in ("file.txt", "folder", "link-file", "link-folder", "dangling", "missing"):
            table.append(["file:" + name, "files", "fileExists", {"filePath": "fx/" + name}])
            table.append(["dir:" + name, "folders", "dirExists", {"dirPath": "fx/" + name}])
        table += [
            ["file:absolute", "files", "fileExists", {"filePath": absolute_file}],
            ["dir:absolute", "folders", "dirExists", {"dirPath": self.path("fx")}],
            ["create:existing", "folders", "createDir", {"dirPath": "fx/folder"}],
            ["create:new", "folders", "createDir", {"dirPath": "fx/new"}],
            ["create:noParent", "folders", "createDir", {"dirPath": "fx/no/parent"}],
            ["create:onFile", "folders", "createDir", {"dirPath": "fx/file.txt"}],
            ["deleteDir:tree", "folders", "deleteDir", {"dirPath": "fx/tree"}],
            ["deleteDir:missing", "folders", "deleteDir", {"dirPath": "fx/tree"}],
            ["deleteDir:file", "folders", "deleteDir", {"dirPath": "fx/file.txt"}],
            ["deleteFile:file", "files", "deleteFile", {"filePath": "fx/gone.txt"}],
            ["deleteFile:again", "files", "deleteFile", {"filePath": "fx/gone.txt"}],
            ["deleteFile:folder", "files", "deleteFile", {"filePath": "fx/folder"}],
            # A trailing separator names the link's target: neither call reaches through.
            ["deleteDir:linkSlash", "folders", "deleteDir", {"dirPath": self.path("fx", "link-held") + "/"}],
            ["deleteFile:linkSlash", "files", "deleteFile", {"filePath": self.path("fx", "link-held") + "/"}],
        ]
        results, _, _ = self.run_scenario("exists", table_body(table))

        expected = {  # name: (fileExists, dirExists)
            "file.txt": (True, False), "folder": (False, True), "link-file": (True, False),
            "link-folder": (False, True), "dangling": (False, False), "missing": (False, False),
            "absolute": (True, True)}
        for name, (is_file, is_dir) in expected.items():
            self.assertIs(self.ok(results, "file:" + name), is_file, name)
            self.assertIs(self.ok(results, "dir:" + name), is_dir, name)
        self.assertIs(self.ok(results, "create:existing"), True)
        self.assertIs(self.ok(results, "create:new"), True)
        self.assertTrue(os.path.isdir(self.path("fx", "new")))
        self.assertIs(self.ok(results, "create:noParent"), False)
        self.assertFalse(os.path.exists(self.path("fx", "no")))
        self.assertIs(self.ok(results, "create:onFile"), False)
        self.assertIs(self.ok(results, "deleteDir:tree"), True)
        self.assertFalse(os.path.exists(self.path("fx", "tree")))
        self.assertTrue(os.path.isfile(self.path("fx", "file.txt")))  # the link inside was not followed
        self.assertIs(self.ok(results, "deleteDir:missing"), False)
        self.assertIs(self.ok(results, "deleteDir:file"), False)
        self.assertIs(self.ok(results, "deleteFile:file"), True)
        self.assertFalse(os.path.exists(self.path("fx", "gone.txt")))
        self.assertIs(self.ok(results, "deleteFile:again"), False)
        self.assertIs(self.ok(results, "deleteFile:folder"), False)
        self.assertTrue(os.path.isdir(self.path("fx", "folder")))
        for label in ("deleteDir:linkSlash", "deleteFile:linkSlash"):
            self.assertIs(self.ok(results, label), False, label)
        self.assertTrue(os.path.islink(self.path("fx", "link-held")))
        self.assertTrue(os.path.isfile(self.path("fx", "held", "keep.txt")))

    # -- folders.listFiles -------------------------------------------------------

    def test_list_files(self):
        top = ["L/a.txt", "L/B.TXT", "L/c.log", 'L/say "hi".txt', "L/.hidden.txt"]
        deep = ["L/sub/d.txt", "L/sub/deeper/e.Txt", "L/sub/f.log"]
        self.make_files(top + deep)
        os.makedirs(self.path("L", "folder.txt"))
        os.makedirs(self.path("L", "empty"))
        table = [
            ["top", "folders", "listFiles", {"dirPath": "L", "fileMask": "*.txt", "allDirs": False}],
            ["deepJson", "folders", "listFiles", {"dirPath": "L", "fileMask": "*.TXT", "allDirs": True}],
            ["deepText", "folders", "listFiles", {"dirPath": "L/", "fileMask": "*.txt", "allDirs": "TRUE"}],
            ["otherText", "folders", "listFiles", {"dirPath": "L", "fileMask": "*.txt", "allDirs": "yes"}],
            ["question", "folders", "listFiles", {"dirPath": "L", "fileMask": "?.LOG", "allDirs": "true"}],
            ["all", "folders", "listFiles", {"dirPath": "L/sub", "fileMask": "*", "allDirs": False}],
            ["none", "folders", "listFiles", {"dirPath": "L", "fileMask": "*.none", "allDirs": True}],
            ["empty", "folders", "listFiles", {"dirPath": "L/empty", "fileMask": "*", "allDirs": True}],
            ["absolute", "folders", "listFiles", {"dirPath": self.path("L", "sub", "deeper"), "fileMask": "e.*",
                                                  "allDirs": False}],
            ["missingFolder", "folders", "listFiles", {"dirPath": "L/missing", "fileMask": "*", "allDirs": False}],
            ["onFile", "folders", "listFiles", {"dirPath": "L/a.txt", "fileMask": "*", "allDirs": False}],
        ]
        # Window titles are short: the page reports paths under the app folder
        # as "@/" and the rest of the path.
        extra = """
          const appDir = """ + json.dumps(self.app_dir) + """;
          for (const label in out)
            if (Array.isArray(out[label].ok))
              out[label].ok = out[label].ok.map(p => p.startsWith(appDir) ? '@/' + p.slice(appDir.length) : p);
          out.slashMaskSilent = await silent('folders', 'listFiles', {dirPath: 'L', fileMask: 'a/b', allDirs: false});
          out.blankMaskSilent = await silent('folders', 'listFiles', {dirPath: 'L', fileMask: '  ', allDirs: false});
        """
        results, proc, _ = self.run_scenario("listfiles", table_body(table, extra))

        def full(names):
            return sorted("@/" + n for n in names)

        txt_top = ["L/a.txt", "L/B.TXT", 'L/say "hi".txt', "L/.hidden.txt"]
        txt_deep = ["L/sub/d.txt", "L/sub/deeper/e.Txt"]
        self.assertEqual(sorted(self.ok(results, "top")), full(txt_top))
        self.assertEqual(sorted(self.ok(results, "deepJson")), full(txt_top + txt_deep))
        self.assertEqual(sorted(self.ok(results, "deepText")), full(txt_top + txt_deep))
        self.assertEqual(sorted(self.ok(results, "otherText")), full(txt_top))
        self.assertEqual(sorted(self.ok(results, "question")), full(["L/c.log", "L/sub/f.log"]))
        self.assertEqual(sorted(self.ok(results, "all")), full(["L/sub/d.txt", "L/sub/f.log"]))
        self.assertEqual(self.ok(results, "none"), [])
        self.assertEqual(self.ok(results, "empty"), [])
        self.assertEqual(self.ok(results, "absolute"), ["@/L/sub/deeper/e.Txt"])
        self.assertEqual(self.err(results, "missingFolder"), "The specified folder does not exist.")
        self.assertEqual(self.err(results, "onFile"), "The specified folder does not exist.")
        # A mask no file name can match gets no reply at all; the runtime
        # says why on its standard error.
        self.assertIs(results["slashMaskSilent"], True)
        self.assertIs(results["blankMaskSilent"], True)
        log = proc.stderr()
        self.assertIn('folders.listFiles failed: The file mask "a/b" holds a character that file names cannot hold',
                      log)
        self.assertIn('folders.listFiles failed: The file mask "  " is blank', log)

    # -- files.extractFile and base64.decodeToFile ------------------------------------

    def test_extract_file_and_decode_to_file(self):
        keep = self.path("ex", "keep.txt")
        self.make_files(["ex/keep.txt"], b"precious")
        target = self.path("ex", "out.bin")
        missing_target = self.path("ex", "never.txt")
        payload = bytes(range(256)) * 3
        table = [
            ["noSeparator", "files", "extractFile", {"sourceFile": "data/x.bin", "targetFile": keep}],
            ["found", "files", "extractFile", {"sourceFile": "/data/x.bin", "targetFile": target}],
            ["caseless", "files", "extractFile", {"sourceFile": "/DATA/X.BIN", "targetFile": target + "2"}],
            ["notFound", "files", "extractFile", {"sourceFile": "/data/none", "targetFile": missing_target}],
            ["b64", "base64", "decodeToFile", {"filePath": "b64/new/abc.bin", "contents": "YWJj"}],
            ["b64partial", "base64", "decodeToFile", {"filePath": "b64/partial.bin", "contents": "YWJjZA"}],
            ["b64pad1", "base64", "decodeToFile", {"filePath": "b64/pad1.bin", "contents": "YWI="}],
            ["b64pad2", "base64", "decodeToFile", {"filePath": "b64/pad2.bin", "contents": "YQ=="}],
            ["b64wrapped", "base64", "decodeToFile", {"filePath": "b64/wrapped.bin", "contents": "YW Jj\r\nZG Vm\n"}],
            ["b64empty", "base64", "decodeToFile", {"filePath": "b64/empty.bin"}],
            ["b64bad", "base64", "decodeToFile", {"filePath": "b64/bad.bin", "contents": "YWJj!ZA=="}],
            ["b64badPad", "base64", "decodeToFile", {"filePath": "b64/badpad.bin", "contents": "YQ==YWJj"}],
            ["b64absolute", "base64", "decodeToFile", {"filePath": self.path("b64abs.bin"), "contents": "eHl6"}],
        ]
        unwritable = self.path("ex", "no-such-folder", "x.bin")
        extra = """
          out.uncreatableTargetSilent = await silent('files', 'extractFile',
              {sourceFile: '/data/x.bin', targetFile: """ + json.dumps(unwritable) + """});
        """
        results, proc, _ = self.run_scenario("extract", table_body(table, extra), files={"data/x.bin": payload})

        self.assertEqual(self.err(results, "noSeparator"), "File not found")
        self.assertEqual(self.read("ex", "keep.txt"), b"precious")  # not emptied by the failed look-up
        self.assertIs(self.ok(results, "found"), True)
        self.assertEqual(self.read("ex", "out.bin"), payload)
        self.assertIs(self.ok(results, "caseless"), True)
        self.assertEqual(self.read("ex", "out.bin2"), payload)
        self.assertEqual(self.err(results, "notFound"), "File not found")
        self.assertFalse(os.path.exists(missing_target))
        # A target that cannot be created ends the call without a reply.
        self.assertIs(results["uncreatableTargetSilent"], True)
        self.assertIn('files.extractFile failed: Cannot create file "%s". No such file or directory' % unwritable,
                      proc.stderr())

        for label, name, data in [("b64", "new/abc.bin", b"abc"), ("b64partial", "partial.bin", b"abc"),
                                  ("b64pad1", "pad1.bin", b"ab"), ("b64pad2", "pad2.bin", b"a"),
                                  ("b64wrapped", "wrapped.bin", b"abcdef"), ("b64empty", "empty.bin", b"")]:
            self.assertIs(self.ok(results, label), True, label)
            self.assertEqual(self.read("b64", *name.split("/")), data, label)
        self.assertIs(self.ok(results, "b64absolute"), True)
        self.assertEqual(self.read("b64abs.bin"), b"xyz")
        self.assertEqual(self.err(results, "b64bad"),
                         'Invalid Base64 text: U+0021 "!" at position 5 is not in the Base64 alphabet')
        self.assertEqual(self.err(results, "b64badPad"), 'Invalid Base64 text: the pad character "=" at '
                         'position 3 is not at the end of the last group of four')
        self.assertFalse(os.path.exists(self.path("b64", "bad.bin")))
        self.assertFalse(os.path.exists(self.path("b64", "badpad.bin")))

    # -- missing members ----------------------------------------------------------

    def test_missing_member_failures(self):
        cases = [  # label, group, method, args, failure text
            ("fileExists", "files", "fileExists", {}, "Missing filePath"),
            ("deleteFile", "files", "deleteFile", {"filePath": ""}, "Missing filePath"),
            ("writeTextFile", "files", "writeTextFile", {"filePath": None, "contents": "x"}, "Missing filePath"),
            ("extractSource", "files", "extractFile", {"targetFile": "t"}, "Missing sourceFile"),
            ("extractTarget", "files", "extractFile", {"sourceFile": "/index.html"}, "Missing targetFile"),
            ("extractBoth", "files", "extractFile", {}, "Missing sourceFile"),
            ("dirExists", "folders", "dirExists", {}, "Missing dirPath"),
            ("createDir", "folders", "createDir", {"dirPath": ""}, "Missing dirPath"),
            ("deleteDir", "folders", "deleteDir", {"dirPath": None}, "Missing dirPath"),
            ("listDir", "folders", "listFiles", {"fileMask": "*", "allDirs": True}, "Missing dirPath"),
            ("listMask", "folders", "listFiles", {"dirPath": "x", "allDirs": True}, "Missing fileMask"),
            ("listAllDirs", "folders", "listFiles", {"dirPath": "x", "fileMask": "*"}, "Missing allDirs"),
            ("listAllDirsEmpty", "folders", "listFiles", {"dirPath": "x", "fileMask": "*", "allDirs": ""},
             "Missing allDirs"),
            ("decode", "base64", "decodeToFile", {"contents": "YWJj"}, "Missing filePath"),
        ]
        table = [[label, group, method, args] for label, group, method, args, _ in cases]
        results, _, _ = self.run_scenario("missing", table_body(table))
        for label, _, _, _, text in cases:
            self.assertEqual(results[label], {"err": text}, label)

    # -- arguments the bridge cannot use --------------------------------------------

    def test_arguments_the_bridge_cannot_use_are_answered_and_touch_nothing(self):
        """A NUL in a path, a lone surrogate, an object where text belongs, no
        arguments object and a message above the bridge's size limit: each
        promise settles with a failure naming the member (or the limit), and
        nothing is created, written or deleted."""
        self.make_files(["args/np", "args/keep/file.txt"], b"precious")
        before = sorted(os.walk(self.path("args")))
        nul = "holds a NUL character, which no path or argument can hold"
        lone = "holds text that is not valid Unicode (a lone surrogate)"
        cases = [  # label, group, method, args, member, problem
            ("writeNulAbsolute", "files", "writeTextFile", {"filePath": self.path("args", "np\u0000x.txt"), "contents": "x"},
             "filePath", nul),
            ("writeNulNewFolder", "files", "writeTextFile", {"filePath": "args/new/np\u0000x.txt", "contents": "x"},
             "filePath", nul),
            ("existsNul", "files", "fileExists", {"filePath": "args/np\u0000x"}, "filePath", nul),
            ("deleteFileNul", "files", "deleteFile", {"filePath": "args/np\u0000x"}, "filePath", nul),
            ("extractTargetNul", "files", "extractFile", {"sourceFile": "/index.html", "targetFile":
                                                          self.path("args", "np\u0000x")}, "targetFile", nul),
            ("dirExistsNul", "folders", "dirExists", {"dirPath": "args/keep\u0000x"}, "dirPath", nul),
            ("createDirNul", "folders", "createDir", {"dirPath": "args/new\u0000x"}, "dirPath", nul),
            ("deleteDirNul", "folders", "deleteDir", {"dirPath": "args/keep\u0000x"}, "dirPath", nul),
            ("listNul", "folders", "listFiles", {"dirPath": "args/keep\u0000x", "fileMask": "*", "allDirs": True},
             "dirPath", nul),
            ("decodeNul", "base64", "decodeToFile", {"filePath": "args/new/np\u0000x", "contents": "YQ=="},
             "filePath", nul),
            ("executeNul", "shell", "execute", {"filePath": "true\u0000x"}, "filePath", nul),
            ("exploreNul", "shell", "explore", {"filePath": self.path("args", "np\u0000x")}, "filePath", nul),
            ("openDialogNul", "dialogs", "openFile", {"fileName": "a\u0000b.txt"}, "fileName", nul),
            ("writeHigh", "files", "writeTextFile", {"filePath": "args/new/a\ud800.txt", "contents": "x"},
             "filePath", lone),
            ("writeLow", "files", "writeTextFile", {"filePath": "args/new/a\udc00.txt", "contents": "x"},
             "filePath", lone),
            ("contentsLone", "files", "writeTextFile", {"filePath": "args/new/c.txt", "contents": "a\ud83d"},
             "contents", lone),
            ("createDirLone", "folders", "createDir", {"dirPath": "args/new\udfff"}, "dirPath", lone),
            ("pathObject", "files", "writeTextFile", {"filePath": {"path": "args/new/o.txt"}, "contents": "x"},
             "filePath", "holds no text"),
            ("pathArray", "folders", "createDir", {"dirPath": ["args/new"]}, "dirPath", "holds no text"),
            ("contentsObject", "base64", "decodeToFile", {"filePath": "args/new/b.bin", "contents": {"a": "YQ=="}},
             "contents", "holds no text"),
        ]
        table = [[label, group, method, args] for label, group, method, args, _, _ in cases]
        expected = {label: {"err": "The member %s %s" % (member, problem)} for label, _, _, _, member, problem in cases}
        expected["noArgs"] = expected["textArgs"] = {"err": "The call's data is not an object"}
        big = 64 * 1024 * 1024 + 100
        expected["oversize"] = {"err": "The message of files.writeTextFile is %d bytes long, more than the bridge's "
                                       "limit of 67108864 bytes (64 MiB)" % (big + len('{"id":30003,"uuid":"",'
                                       '"data":{"filePath":"args/new/big.txt","contents":""}}') + 36)}
        # The title has room for the outcomes that differ from those expected only.
        extra = """
          out.noArgs = await settle(window.twk.files.fileExists());
          out.textArgs = await settle(window.twk.folders.createDir('args/new'));
          out.oversize = await settle(window.twk.files.writeTextFile(
              {filePath: 'args/new/big.txt', contents: 'x'.repeat(""" + str(big) + """)}));
          const expected = """ + json.dumps(expected) + """;
          for (const label in out)
            if (JSON.stringify(out[label]) === JSON.stringify(expected[label]))
              out[label] = 'as expected';
        """
        results, _, _ = self.run_scenario("badargs", table_body(table, extra), timeout=60)

        self.assertEqual(results, {label: "as expected" for label in expected})
        self.assertEqual(sorted(os.walk(self.path("args"))), before)
        self.assertEqual(self.read("args", "np"), b"precious")


    # -- folder getters ------------------------------------------------------------

    def test_folder_getters(self):
        config = self.desktop.env["XDG_CONFIG_HOME"]
        home = self.desktop.env["HOME"]
        with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DESKTOP_DIR="$HOME/Arbeitsfl\u00e4che"\nXDG_DOCUMENTS_DIR="$HOME/Dokumente/"\n')
        try:
            table = [[name, "folders", name, {}] for name in (
                "getTempDir", "getUserDocumentsDir", "getUserDesktopDir", "getAppExecutableDir", "getAppDataDir")]
            results, _, _ = self.run_scenario("getters", table_body(table), env={"TMPDIR": "/var/tmp//"})
        finally:
            os.remove(os.path.join(config, "user-dirs.dirs"))
        self.assertEqual(self.ok(results, "getTempDir"), "/var/tmp/")
        self.assertEqual(self.ok(results, "getUserDocumentsDir"), home + "/Dokumente/")
        self.assertEqual(self.ok(results, "getUserDesktopDir"), home + "/Arbeitsfl\u00e4che/")
        self.assertEqual(self.ok(results, "getAppExecutableDir"), self.app_dir)
        self.assertEqual(self.ok(results, "getAppDataDir"), config + "/")


class DemoFilesTest(DesktopTest):
    """The Files card of the demo app: save a note, see it listed, read it back."""

    def test_demo_saves_lists_and_reads_back_a_note(self):
        app = os.path.join(self.work, "demo")
        subprocess.run([PACKER, "build", DEMO, "-o", app, "--runtime", RUNTIME], check=True, capture_output=True)
        proc = self.start(app)
        self.desktop.wait_for_window(pid=proc.pid)
        text = lambda: self.desktop.document_text(proc.pid) or ""
        harness.poll(lambda: "0 notes" in text(), 30, "the demo's empty notes list")

        window = self.desktop.wait_for_dialog(pid=proc.pid, roles=("frame",))
        window.press("Save note")
        harness.poll(lambda: "byte-order mark" in text(), 30, "the saved note read back")

        notes = os.path.join(self.desktop.env["XDG_CONFIG_HOME"], "org.tarnwick.demo", "notes")
        names = os.listdir(notes)
        self.assertEqual(len(names), 1, names)
        with open(os.path.join(notes, names[0]), "rb") as f:
            content = f.read()
        self.assertEqual(content, BOM + b"Written by the Tarnwick demo.\r\nEach line ends with CR LF on disk.\r\n")
        shown = text().split("\n")
        self.assertIn("Saved " + os.path.join(notes, names[0]), shown)
        self.assertIn(names[0], shown)  # the listed note
        self.assertIn(names[0] + " \u2014 %d bytes, UTF-8 with byte-order mark" % len(content), shown)
        self.assertIn("Each line ends with CR LF on disk.\u21b5", shown)
