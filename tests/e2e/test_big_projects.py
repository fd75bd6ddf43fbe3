"""Projects beyond the classic ZIP limits served by the runtime: a payload of
100,000 files, whose entry count only its ZIP64 end record holds. Pages
report through their title (DynamicAppTitle), as in test_webview."""
import unittest

from test_webview import ScenarioTest


class BigProjectTest(ScenarioTest):
    def test_a_page_fetches_the_last_of_100000_files(self):
        files = {f"d{d:02}/f{i:03}.txt": f"{d}-{i}" for d in range(100) for i in range(1000)}
        files["zz-last.txt"] = "the last entry"  # after index.html in archive order
        body = """
          async function text(url) { try { const r = await fetch(url); return [r.status, await r.text()]; }
                                     catch (e) { return 'failed'; } }
          return {last: await text('zz-last.txt'), middle: await text('d57/f321.txt'),
                  missing: await text('d57/f1000.txt')};"""
        result, proc, _ = self.run_scenario("manyfiles", body, files, timeout=60)
        self.assertEqual(result["last"], [200, "the last entry"])
        self.assertEqual(result["middle"], [200, "57-321"])
        self.assertEqual(result["missing"], "failed")
        self.assertTrue(proc.is_running())


if __name__ == "__main__":
    unittest.main()
