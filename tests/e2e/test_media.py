"""Audio and video from a packed app's payload, and byte ranges of app
files. The media are made by ffmpeg when the tests start: short clips at a
low resolution, so that decoding costs little. Pages report through their
title (DynamicAppTitle), as in test_webview."""
import hashlib
import os
import subprocess
import tempfile
import unittest

from test_webview import ScenarioTest

CLIP_SECONDS = 10
TONE = ["-f", "lavfi", "-i", f"sine=frequency=440:duration={CLIP_SECONDS}"]
PICTURE = ["-f", "lavfi", "-i", f"testsrc=size=64x48:rate=10:duration={CLIP_SECONDS}"]

# Name, ffmpeg arguments (inputs and codecs), and whether the file has video.
MEDIA = [
    ("vp8.webm", PICTURE + TONE + ["-c:v", "libvpx", "-b:v", "50k", "-c:a", "libvorbis"], True),
    ("vp9.webm", PICTURE + TONE + ["-c:v", "libvpx-vp9", "-b:v", "50k", "-c:a", "libopus"], True),
    ("h264.mp4", PICTURE + TONE + ["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                   "-c:a", "aac"], True),
    ("vorbis.ogg", TONE + ["-c:a", "libvorbis"], False),
    ("opus.opus", TONE + ["-c:a", "libopus"], False),
    ("tone.wav", TONE + ["-c:a", "pcm_s16le"], False),
    ("tone.mp3", TONE + ["-c:a", "libmp3lame"], False),
    ("short.ogg", ["-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "libvorbis"], False),
]

# Helpers of the scenario pages: an element's first event of a kind (or
# its error), and the wait until it plays past a time.
PAGE_HELPERS = """
  function until(el, kind) { return new Promise(function (resolve) {
    el.addEventListener(kind, function () { resolve(kind); }, {once: true});
    el.addEventListener('error', function () { resolve('error ' + (el.error ? el.error.code : '?')); },
                        {once: true}); }); }
  function playsPast(el, time) { return new Promise(function (resolve) {
    el.addEventListener('timeupdate', function check() {
      if (el.currentTime > time) { el.removeEventListener('timeupdate', check); resolve(true); } }); }); }
"""


def make_media(folder):
    files = {}
    for name, arguments, _ in MEDIA:
        path = os.path.join(folder, name)
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *arguments, "-t", str(CLIP_SECONDS), path],
                       check=True, timeout=120)
        with open(path, "rb") as f:
            files[name] = f.read()
    return files


class MediaTest(ScenarioTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        with tempfile.TemporaryDirectory(dir=cls.work) as folder:
            cls.media = make_media(folder)

    def test_videos_play_and_seek_from_the_payload(self):
        videos = [name for name, _, video in MEDIA if video]
        body = PAGE_HELPERS + """
          const results = {};
          for (const name of %s) {
            const v = document.createElement('video'); v.muted = true; v.src = name;
            document.body.appendChild(v);
            const loaded = await until(v, 'loadedmetadata');
            if (loaded !== 'loadedmetadata') { results[name] = {loaded: loaded}; continue; }
            v.currentTime = 7;
            const seeked = await until(v, 'seeked');
            const seekedAt = v.currentTime;
            await v.play();
            await playsPast(v, 7.2);
            results[name] = {loaded: loaded, duration: Math.round(v.duration), seeked: seeked,
                             seekedAt: Math.round(seekedAt), playedPast: v.currentTime, src: v.currentSrc};
            v.pause(); v.remove();
          }
          return {results: results, location: location.href};""" % videos
        result, _, _ = self.run_scenario("videos", body, self.media, timeout=60)
        for name in videos:
            with self.subTest(name):
                video = result["results"][name]
                self.assertEqual(video["loaded"], "loadedmetadata")
                self.assertEqual((video["duration"], video["seeked"], video["seekedAt"]), (10, "seeked", 7))
                self.assertGreater(video["playedPast"], 7.2)
                self.assertEqual(video["src"], "twk:///" + name)  # the page's own address, not the transport's
        self.assertEqual(result["location"], "twk:///index.html")

    def test_audio_plays_in_every_form_a_page_asks_for_it(self):
        audios = [name for name, _, video in MEDIA if not video and name != "short.ogg"]
        body = PAGE_HELPERS + """
          const results = {};
          for (const name of %s) {
            const a = new Audio(name); a.muted = true;
            results[name] = await until(a, 'canplaythrough');
          }
          // Markup, and a list of sources of which the first is not there.
          document.body.insertAdjacentHTML('beforeend',
            '<audio id="markup" muted src="vorbis.ogg"></audio>' +
            '<audio id="list" muted><source src="missing.ogg" type="audio/ogg">' +
            '<source src="tone.mp3" type="audio/mpeg"></audio>');
          const markup = document.getElementById('markup'), list = document.getElementById('list');
          results.markup = await until(markup, 'canplaythrough');
          // Errors of a source list come from its last source element.
          results.list = await Promise.race([until(list, 'canplaythrough'), new Promise(function (resolve) {
            list.lastElementChild.addEventListener('error', function () { resolve('error'); }); })]);
          results.listSource = list.currentSrc;
          // A one-second clip that loops comes round to its start.
          const loop = new Audio('short.ogg'); loop.muted = true; loop.loop = true;
          await loop.play();
          await playsPast(loop, 0.5);
          results.looped = await new Promise(function (resolve) {
            loop.addEventListener('timeupdate', function check() {
              if (loop.currentTime < 0.5) { loop.removeEventListener('timeupdate', check); resolve(true); } }); });
          loop.pause();
          return results;""" % audios
        result, _, _ = self.run_scenario("audio", body, self.media, timeout=60)
        for name in audios + ["markup", "list"]:
            with self.subTest(name):
                self.assertEqual(result[name], "canplaythrough")
        self.assertEqual(result["listSource"], "twk:///tone.mp3")
        self.assertTrue(result["looped"])

    def test_media_of_the_app_stays_out_of_reach_of_other_pages(self):
        # The transport's origin is only reachable from an app document: a
        # guessed one fails like any unknown host, the app file is never read.
        body = PAGE_HELPERS + """
          const guess = 'https://00000000000000000000000000000000.twk-media.invalid/vorbis.ogg';
          let fetched; try { await fetch(guess); fetched = 'read'; } catch (e) { fetched = 'failed'; }
          const a = new Audio(guess); a.muted = true;
          return {fetched: fetched, audio: await until(a, 'canplaythrough')};"""
        result, _, _ = self.run_scenario("guess", body, self.media, timeout=60)
        self.assertEqual(result["fetched"], "failed")
        self.assertTrue(result["audio"].startswith("error"), result["audio"])

    def test_the_media_framework_starts_with_the_first_media_not_with_the_app(self):
        # GStreamer writes its plugin registry into the cache folder as it
        # starts; each run gets a cache folder of its own.
        cases = [("quiet", "return 'no media';", "no media", False),
                 ("sound", PAGE_HELPERS + """
                    const a = new Audio('short.ogg'); a.muted = true;
                    return await until(a, 'canplaythrough');""", "canplaythrough", True)]
        for name, body, answer, started in cases:
            with self.subTest(name):
                cache = tempfile.mkdtemp(dir=self.work)
                result, proc, _ = self.run_scenario(name, body, {"short.ogg": self.media["short.ogg"]},
                                                    env={"XDG_CACHE_HOME": cache}, timeout=60)
                self.assertEqual(result, answer)
                registry = os.path.join(cache, "gstreamer-1.0")
                self.assertEqual(os.path.isdir(registry) and bool(os.listdir(registry)), started)


def short_digest(data):
    """The first 4 bytes of the SHA-256 (the title that carries the answers is short)."""
    return hashlib.sha256(data).hexdigest()[:8]


class RangeTest(ScenarioTest):
    # Longer than several cipher checkpoints (256 KiB apart), with bytes
    # that differ from one offset to the next.
    BLOB = hashlib.shake_256(b"range").digest(1_300_000)

    def test_ranges_answer_206_with_exact_bytes_and_416_where_nothing_is_there(self):
        size = len(self.BLOB)
        ranges = ["bytes=5-9", "bytes=1000000-", "bytes=-7", "bytes=1299990-2000000", "bytes=-2000000",
                  "bytes=700000-700003", "bytes=20-29", "BYTES = 3 - 4",
                  "bytes=-0", f"bytes={size}-", f"bytes={size + 5}-{size + 9}",
                  "bytes=9-5", "bytes=0-1,5-6", "items=0-3"]
        body = """
          const answers = {};
          for (const range of %s) {
            const r = await fetch('blob.webm', {headers: {Range: range}});
            const bytes = new Uint8Array(await r.arrayBuffer());
            const digest = Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes)))
                                .slice(0, 4).map(function (b) { return b.toString(16).padStart(2, '0'); }).join('');
            answers[range] = [r.status, r.headers.get('Content-Range'), bytes.length, digest];
          }
          return answers;""" % ranges
        result, _, _ = self.run_scenario("ranges", body, {"blob.webm": self.BLOB})

        def part(first, last):
            piece = self.BLOB[first:last + 1]
            return [206, f"bytes {first}-{last}/{size}", len(piece), short_digest(piece)]
        whole = [200, None, size, short_digest(self.BLOB)]
        unsatisfiable = [416, f"bytes */{size}", 0, short_digest(b"")]
        expected = {
            "bytes=5-9": part(5, 9), "bytes=1000000-": part(1000000, size - 1), "bytes=-7": part(size - 7, size - 1),
            "bytes=1299990-2000000": part(1299990, size - 1), "bytes=-2000000": part(0, size - 1),
            "bytes=700000-700003": part(700000, 700003), "bytes=20-29": part(20, 29), "BYTES = 3 - 4": part(3, 4),
            "bytes=-0": unsatisfiable, f"bytes={size}-": unsatisfiable, f"bytes={size + 5}-{size + 9}": unsatisfiable,
            # Malformed, several ranges, another unit: the whole file.
            "bytes=9-5": whole, "bytes=0-1,5-6": whole, "items=0-3": whole,
        }
        for header, answer in expected.items():
            with self.subTest(header):
                self.assertEqual(result[header], answer)


if __name__ == "__main__":
    unittest.main()
