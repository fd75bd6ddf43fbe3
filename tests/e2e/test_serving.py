"""How a packed app's files reach its pages: URLs with fragments and escaped
names, the media types sent with them, and large or unservable files. Pages
report through their title (DynamicAppTitle), as in test_webview."""
import hashlib
import os
import unittest

from test_webview import PNG_1PX, ScenarioTest

# (module (func (export "add") (param i32 i32) (result i32) local.get 0 local.get 1 i32.add))
WASM_ADD = bytes.fromhex("0061736d0100000001070160027f7f017f030201000707010361646400000a09010700200020016a0b")

SPRITE = ("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
          "<symbol id='dot' viewBox='0 0 10 10'><circle cx='5' cy='5' r='5'/></symbol>"
          "<use href='#dot' width='10' height='10'/></svg>")


class ServingTest(ScenarioTest):
    def test_fragments_and_escaped_names_find_their_files(self):
        files = {
            "w.js": "postMessage('worker ' + location.hash);",
            "lib.js": "window.libRan = 'lib';",
            "data.txt": "data",
            "icons.svg": SPRITE,
            "workerMain.js": "self.fromMain = 'imported';",
            "w\u00e4.js": "window.umlautRan = 'w\u00e4';",
            "d\u00e9j\u00e0 vu.txt": "accented",
        }
        body = """
          function load(tag, attrs) { return new Promise(function (resolve) {
            const e = document.createElement(tag); Object.assign(e, attrs);
            e.onload = function () { resolve(tag === 'img' ? e.naturalWidth : 'ok'); };
            e.onerror = function () { resolve('error'); }; document.head.appendChild(e); }); }
          function answer(worker) { return new Promise(function (resolve) {
            worker.onmessage = function (m) { resolve(m.data); };
            worker.onerror = function () { resolve('error'); }; }); }
          async function text(url) { try { return await (await fetch(url)).text(); } catch (e) { return 'failed'; } }
          const blob = new Blob(["importScripts('" + new URL('workerMain.js#name', location.href).href +
                                 "'); postMessage(self.fromMain);"], {type: 'text/javascript'});
          return {
            worker: await answer(new Worker('w.js#x')),
            blobWorker: await answer(new Worker(URL.createObjectURL(blob))),
            script: (await load('script', {src: 'lib.js#x'})) + ' ' + window.libRan,
            fetch: await text('data.txt#x'), fetchQuery: await text('data.txt?v=1#x'),
            sprite: await load('img', {src: 'icons.svg#dot'}),
            umlautScript: (await load('script', {src: 'w\\u00e4.js'})) + ' ' + window.umlautRan,
            accented: await text('d\\u00e9j\\u00e0%20vu.txt'), accentedAbs: await text('file:///d\\u00e9j\\u00e0 vu.txt'),
            requested: new URL('w\\u00e4.js', location.href).pathname };"""
        result, _, _ = self.run_scenario("fragments", body, files)
        self.assertEqual(result["requested"], "/w%C3%A4.js")  # the page really asks for an escaped name
        self.assertEqual(result["worker"], "worker #x")
        self.assertEqual(result["blobWorker"], "imported")
        self.assertEqual(result["script"], "ok lib")
        self.assertEqual((result["fetch"], result["fetchQuery"]), ("data", "data"))
        self.assertEqual(result["sprite"], 10)
        self.assertEqual(result["umlautScript"], "ok w\u00e4")
        self.assertEqual((result["accented"], result["accentedAbs"]), ("accented", "accented"))

    def test_media_types_follow_the_systems_registrations(self):
        # A private shared MIME database: the system registers .png and .mp4,
        # the rest come from the runtime's own table.
        data_dirs = os.path.join(self.work, "mime-data")
        os.makedirs(os.path.join(data_dirs, "mime"), exist_ok=True)
        with open(os.path.join(data_dirs, "mime", "globs2"), "w") as f:
            f.write("50:image/png:*.png\n50:video/mp4:*.mp4\n50:text/css:*.css\n")
        files = {"a.png": PNG_1PX, "a.mp4": b"\0\0\0\x18ftypmp42", "add.wasm": WASM_ADD, "a.json": '{"a": 1}',
                 "a.woff2": b"wOF2", "a.css": "body {}", "page.html": "<p>page</p>"}
        body = """
          const types = {};
          for (const name of ['a.png', 'a.mp4', 'add.wasm', 'a.json', 'a.woff2', 'a.css', 'page.html'])
            types[name] = (await fetch(name)).headers.get('Content-Type');
          let streamed;
          try { const m = await WebAssembly.instantiateStreaming(fetch('add.wasm'));
                streamed = m.instance.exports.add(2, 3); } catch (e) { streamed = String(e); }
          return {types: types, streamed: streamed};"""
        result, _, _ = self.run_scenario("mediatypes", body, files, env={"XDG_DATA_DIRS": data_dirs})
        self.assertEqual(result["types"], {
            "a.png": "image/png",
            "a.mp4": "video/mp4",
            "add.wasm": "application/wasm",
            "a.json": "application/json; charset=utf-8",
            "a.woff2": "font/woff2",
            "a.css": "text/css; charset=utf-8",
            "page.html": "text/html; charset=utf-8",
        })
        self.assertEqual(result["streamed"], 5)

    def test_a_file_too_large_to_serve_is_answered_with_an_error_and_serving_goes_on(self):
        huge = os.path.join(self.work, "huge.bin")
        with open(huge, "wb"):
            pass
        os.truncate(huge, 64 << 30)  # sparse: no room taken
        body = """
          async function get(url) { try { const r = await fetch(url); return [r.status, (await r.text()).length]; }
                                    catch (e) { return 'failed'; } }
          return {before: await get('data.txt'), huge: await get('file://%s'), after: await get('data.txt')};""" % huge
        result, proc, _ = self.run_scenario("hugefile", body, {"data.txt": "12345"})
        self.assertEqual(result, {"before": [200, 5], "huge": "failed", "after": [200, 5]})
        self.assertTrue(proc.is_running())

    def test_a_large_payload_asset_arrives_byte_exact(self):
        asset = os.urandom(48 << 20)
        digest = hashlib.sha256(asset).hexdigest()
        body = """
          const body = await (await fetch('big.bin')).arrayBuffer();
          const hash = Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', body)))
                            .map(function (b) { return b.toString(16).padStart(2, '0'); }).join('');
          return {size: body.byteLength, hash: hash};"""
        result, proc, _ = self.run_scenario("bigasset", body, {"big.bin": asset}, timeout=90)
        self.assertEqual(result, {"size": len(asset), "hash": digest})
        self.assertTrue(proc.is_running())


if __name__ == "__main__":
    unittest.main()
