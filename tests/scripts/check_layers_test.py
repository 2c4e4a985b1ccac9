#!/usr/bin/env python3
# The include check (scripts/check-layers) run on small fake source trees: an include of a
# folder below passes, one of a folder above or of an unknown folder fails, for the real
# order and for a folder cut into layers.
import contextlib
import importlib.machinery
import io
import pathlib
import subprocess
import sys
import tempfile
import types
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-layers"


def load_checker():
    loader = importlib.machinery.SourceFileLoader("check_layers", str(SCRIPT))
    module = types.ModuleType("check_layers")
    loader.exec_module(module)
    return module


class FakeTree:
    """A source folder of files, each given as its path and the headers it includes."""

    def __init__(self, files):
        self.folder = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.folder.name)
        for path, includes in files.items():
            target = self.root / path
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_text("".join(f'#include "{header}"\n' for header in includes) + "int x;\n")

    def __enter__(self):
        return self.root

    def __exit__(self, *unused):
        self.folder.cleanup()


class CheckLayers(unittest.TestCase):
    def setUp(self):
        self.checker = load_checker()

    def faults(self, files, order=None):
        if order is not None:
            self.checker.ORDER = order
        with FakeTree(files) as root, contextlib.redirect_stdout(io.StringIO()) as out:
            count = self.checker.check(root)
        return count, out.getvalue()

    def test_each_layer_may_include_the_one_below_and_not_the_one_above(self):
        order = list(self.checker.ORDER)
        for lower, upper in zip(order, order[1:]):
            with self.subTest(lower=lower, upper=upper):
                # A folder cut into layers holds only its sub-layers' folders and files of its own.
                down = {f"{upper}/up.cc": [f"{lower}/low.h"], f"{lower}/low.h": []}
                self.assertEqual(self.faults(down, order)[0], 0)
                up = {f"{lower}/low.cc": [f"{upper}/up.h"], f"{upper}/up.h": []}
                count, said = self.faults(up, order)
                self.assertEqual(count, 1)
                self.assertIn(f"src/{lower}/low.cc:1: includes \"{upper}/up.h\", of a folder above", said)

    def test_a_folder_cut_into_layers(self):
        order = ["sys/base", "sys/screen", "sys", "app"]
        cases = [
            # (name, files, faults)
            ("down the sub-layers", {"sys/screen/s.cc": ["sys/base/b.h"], "sys/s.cc": ["sys/screen/s.h"]}, 0),
            ("own sub-layer", {"sys/base/a.cc": ["sys/base/b.h"]}, 0),
            ("above a sub-layer", {"app/a.cc": ["sys/screen/s.h", "sys/p.h"]}, 0),
            ("a deeper folder belongs to its sub-layer", {"sys/base/deep/d.cc": ["sys/base/b.h"]}, 0),
            ("up one sub-layer", {"sys/base/b.cc": ["sys/screen/s.h"]}, 1),
            ("up to the folder's own files", {"sys/screen/s.cc": ["sys/p.h"]}, 1),
            ("up out of the folder", {"sys/base/b.cc": ["app/a.h"]}, 1),
            ("a sub-folder with no place", {"sys/misc/m.cc": []}, 1),
            ("an include of a sub-folder with no place", {"sys/p.cc": ["sys/misc/m.h"]}, 1),
            ("an unknown folder", {"app/a.cc": ["other/o.h"]}, 1),
            ("main sits on top", {"main.cc": ["app/a.h", "sys/base/b.h"]}, 0),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.faults(files, order)[0], expected)

    def test_the_program_fails_on_a_fake_tree_with_an_upward_include(self):
        lower, upper = self.checker.ORDER[0], self.checker.ORDER[1]
        for files, code in (({f"{lower}/a.cc": [f"{upper}/b.h"]}, 1), ({f"{upper}/b.cc": [f"{lower}/a.h"]}, 0)):
            with FakeTree(files) as root:
                run = subprocess.run([sys.executable, str(SCRIPT), str(root)], capture_output=True, text=True)
            self.assertEqual(run.returncode, code, run.stdout)


if __name__ == "__main__":
    unittest.main()
