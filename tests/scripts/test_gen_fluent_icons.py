"""The icon generator's handling of the SVG files and the package licence."""
import importlib.util
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
GEN = os.path.join(HERE, "..", "..", "scripts", "gen_fluent_icons.py")
spec = importlib.util.spec_from_file_location("gen", GEN)
gen = importlib.util.module_from_spec(spec)
spec.loader.exec_module(gen)


class PrepareSvg(unittest.TestCase):
    def test_fill_added_to_the_root(self):
        out = gen.prepare_svg('<svg width="16" viewBox="0 0 16 16"><path d="M0 0"/></svg>', "x")
        self.assertEqual(out, '<svg width="16" viewBox="0 0 16 16" fill="#212121"><path d="M0 0"/></svg>')

    def test_root_fill_none_becomes_the_monochrome_fill(self):
        out = gen.prepare_svg('<svg fill="none"><path d="M0 0"/></svg>', "x")
        self.assertEqual(out, '<svg fill="#212121"><path d="M0 0"/></svg>')

    def test_defs_moved_before_first_use(self):
        svg = ('<svg viewBox="0 0 16 16"><path clip-path="url(#c)" d="M0 0"/>'
               '<defs><clipPath id="c"><rect width="16" height="16"/></clipPath></defs></svg>')
        out = gen.prepare_svg(svg, "x")
        self.assertTrue(out.startswith('<svg viewBox="0 0 16 16" fill="#212121"><defs>'), out)
        self.assertLess(out.index("<defs>"), out.index("<path"))
        self.assertEqual(out.count("<defs>"), 1)

    def test_coloured_assets_are_refused(self):
        for svg in ('<svg><path fill="#ff0000" d="M0 0"/></svg>', '<svg fill="#212121"><path/></svg>',
                    '<svg><path fill="url(#g)"/><defs><linearGradient id="g"/></defs></svg>'):
            with self.assertRaises(SystemExit):
                gen.prepare_svg(svg, "x")

    def test_not_an_svg(self):
        with self.assertRaises(SystemExit):
            gen.prepare_svg("<html></html>", "x")


class PictureLayers(unittest.TestCase):
    def layer(self, text, spec_suffix="", size=32):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "a.svg")
            with open(path, "w") as f:
                f.write(text)
            return gen.layer_svg(path + spec_suffix, size)

    def test_monochrome_layer_takes_its_colour_and_the_picture_size(self):
        out = self.layer('<svg width="24" height="24" fill="none" viewBox="0 0 24 24"><path d="M0 0"/></svg>',
                         ":#a66a00")
        self.assertEqual(out, '<svg fill="#A66A00" viewBox="0 0 24 24" width="32" height="32"><path d="M0 0"/></svg>')

    def test_colour_asset_is_kept_as_it_is(self):
        svg = ('<svg width="32" height="32" fill="none" viewBox="0 0 32 32"><path fill="url(#g)" d="M0 0"/>'
               '<defs><linearGradient id="g"><stop stop-color="#70777d"/></linearGradient></defs></svg>')
        out = self.layer(svg, size=16)
        self.assertTrue(out.startswith('<svg fill="none" viewBox="0 0 32 32" width="16" height="16"><path fill="url(#g)"'),
                        out)

    def test_refused_layers(self):
        cases = [
            ('<svg viewBox="0 0 16 16"><path d="M0 0"/></svg>', ""),  # monochrome without a colour
            ('<svg viewBox="0 0 16 16"><path d="M0 0"/></svg>', ":red"),  # not #RRGGBB
            ('<svg><path fill="#ff0000" d="M0 0"/></svg>', ""),  # no viewBox to scale by
        ]
        for text, suffix in cases:
            with self.subTest(text=text, suffix=suffix), self.assertRaises(SystemExit):
                self.layer(text, suffix)


class Licence(unittest.TestCase):
    def write_package(self, folder, licence):
        with open(os.path.join(folder, "package.json"), "w") as f:
            json.dump({"name": "@fluentui/svg-icons", "version": "9.9.9", "license": licence,
                       "description": "Icons", "repository": {"url": "https://example.org/icons.git"}}, f)

    def test_mit_text_and_notice(self):
        with tempfile.TemporaryDirectory() as d:
            self.write_package(d, "MIT")
            licence, notice = gen.licence_texts(os.path.join(d, "package.json"))
        self.assertTrue(licence.startswith("MIT License"))
        self.assertIn("@fluentui/svg-icons 9.9.9, licence MIT", notice)

    def test_other_licence_stops_the_build(self):
        with tempfile.TemporaryDirectory() as d:
            self.write_package(d, "GPL-3.0")
            with self.assertRaises(SystemExit):
                gen.licence_texts(os.path.join(d, "package.json"))


class Embed(unittest.TestCase):
    def test_missing_icon_and_wrong_count_fail(self):
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "list.txt"), "w") as f:
                f.write("# comment\nicons/a_16_regular.svg\n")
            with open(os.path.join(d, "package.json"), "w") as f:
                json.dump({"name": "p", "version": "1", "license": "MIT"}, f)
            base = [sys.executable, GEN, "embed", "--src", d, "--list", os.path.join(d, "list.txt"),
                    "--out", os.path.join(d, "out.cpp")]
            self.assertNotEqual(subprocess.run(base + ["--count", "2"], capture_output=True).returncode, 0)
            self.assertNotEqual(subprocess.run(base + ["--count", "1"], capture_output=True).returncode, 0)
            with open(os.path.join(d, "a_16_regular.svg"), "w") as f:
                f.write('<svg viewBox="0 0 16 16"><path d="M0 0"/></svg>')
            subprocess.run(base + ["--count", "1"], check=True)
            with open(os.path.join(d, "out.cpp")) as f:
                cpp = f.read()
        self.assertIn('{"FLUENT_A_16_REGULAR", R"svg(<svg viewBox="0 0 16 16" fill="#212121">', cpp)
        self.assertIn("const char kLicence[]", cpp)


if __name__ == "__main__":
    unittest.main()
