#!/usr/bin/env python3
"""Tests of the layering check on small source trees made for each test."""

import contextlib
import io
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_layers  # noqa: E402


def make_tree(root: pathlib.Path, files: dict):
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


def run_check(files: dict):
    """The exit status and the printed lines of the check on a tree holding `files`."""
    with tempfile.TemporaryDirectory() as tmp:
        src = pathlib.Path(tmp) / "src"
        src.mkdir()
        make_tree(src, files)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            status = check_layers.main(["check_layers.py", str(src)])
        return status, out.getvalue().splitlines()


CLEAN = {
    "base/status.h": "#pragma once\n#include <string>\n",
    "input/reader.h": '#include "base/status.h"\n#include "input/tables.h"\n',
    "genealogy/matrix.h": '#include "input/parameters.h"\n#include "base/random.h"\n',
    "likelihood/priors.cpp": '#include "genealogy/matrix.h"\n',
    "tallies/tallies.h": '#include "genealogy/matrix.h"\n',
    "sampler/loop.cpp": '#include "likelihood/priors.h"\n#include "tallies/tallies.h"\n',
    "sampler/explore/explore_sampler.cpp": '#include "sampler/loop.h"\n#include "sampler/explore/streams.h"\n',
    "driver/program.cpp": '#include "sampler/loop.h"\n#include "sampler/explore/explore_sampler.h"\n',
    "report/report.cpp": '#include "base/text_output.h"\n#include <vector>\n',
    "simulate/simulate.cpp": '#include "sampler/run_setup.h"\n',
    "prepare/vcf.cpp": '#include "base/scanner.h"\n',
}


class LayerCheck(unittest.TestCase):
    def test_a_tree_that_follows_the_order_passes(self):
        status, lines = run_check(CLEAN)
        self.assertEqual(status, 0, lines)

    def test_an_upward_include_fails_naming_the_file_line_and_edge(self):
        files = dict(CLEAN)
        files["genealogy/generate.cpp"] = '#include "genealogy/matrix.h"\n\n#include "driver/histogram.h"\n'
        status, lines = run_check(files)
        self.assertEqual(status, 1)
        offences = [line for line in lines if "->" in line]
        self.assertEqual(len(offences), 1, lines)
        self.assertIn("genealogy/generate.cpp:3: genealogy -> driver", offences[0])

    def test_the_two_middle_layers_may_not_include_each_other(self):
        files = dict(CLEAN)
        files["tallies/tallies.cpp"] = '#include "likelihood/priors.h"\n'
        status, lines = run_check(files)
        self.assertEqual(status, 1)
        self.assertTrue(any("tallies -> likelihood" in line for line in lines), lines)

    def test_report_may_use_base_only(self):
        files = dict(CLEAN)
        files["report/report.h"] = '#  include "input/reader.h"\n'
        status, lines = run_check(files)
        self.assertEqual(status, 1)
        self.assertTrue(any("report -> input" in line for line in lines), lines)

    def test_a_folder_without_a_place_in_the_order_fails(self):
        files = dict(CLEAN)
        files["threads/pool.cpp"] = '#include "base/status.h"\n'
        status, lines = run_check(files)
        self.assertEqual(status, 1)
        self.assertTrue(any("'threads' has no place" in line for line in lines), lines)

    def test_the_sampler_may_not_include_the_exploring_sampler_above_it(self):
        files = dict(CLEAN)
        files["sampler/schedule.cpp"] = '#include "sampler/explore/companions.h"\n'
        status, lines = run_check(files)
        self.assertEqual(status, 1)
        self.assertTrue(any("schedule.cpp:1: sampler -> sampler/explore" in line for line in lines), lines)

    def test_a_sub_folder_without_a_place_in_the_order_fails(self):
        files = dict(CLEAN)
        files["sampler/moves/regraft.cpp"] = '#include "sampler/move.h"\n'
        status, lines = run_check(files)
        self.assertEqual(status, 1)
        self.assertTrue(any("'sampler/moves' has no place" in line for line in lines), lines)

    def test_an_include_of_an_unknown_folder_fails(self):
        files = dict(CLEAN)
        files["base/util.h"] = '#include "util/strings.h"\n'
        status, lines = run_check(files)
        self.assertEqual(status, 1)
        self.assertTrue(any("base -> util (an unknown folder)" in line for line in lines), lines)

    def test_the_real_tree_passes(self):
        src = pathlib.Path(__file__).resolve().parents[2] / "src"
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            status = check_layers.main(["check_layers.py", str(src)])
        self.assertEqual(status, 0, out.getvalue())


if __name__ == "__main__":
    unittest.main()
