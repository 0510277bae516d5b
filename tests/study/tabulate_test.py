#!/usr/bin/env python3
"""The study's tabulation on hand-made replicates whose coverage, error and speed are known
(replicate 1's regions hold the truth at 80% and above, replicate 2's at none), and on runs
with --founders whose chromosomes are scored against their simulated origins."""

import csv
import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "study", "scripts", "tabulate.py")


def replicate(root, cell, rep, truth, mode, hpd, seconds, ess, dat=None, burnin=None, iterations=None,
              origins=None, founders=None, lineages=None):
    """A replicate's directory. `founders`, when given, is the (main_founder, samples) of each
    chromosome of its founders.tsv, `lineages` the (lineages, singles, clades, samples) rows of
    its lineages.tsv."""
    d = os.path.join(root, cell, str(rep))
    os.makedirs(d)
    with open(os.path.join(d, "input.txt.truth.json"), "w") as f:
        simulated = {"location": truth, "age": 60, "seed": rep, "positions": [0, 0.01, 0.02]}
        if origins is not None:
            simulated["origins"] = origins
        json.dump(simulated, f)
    if founders is not None:
        with open(os.path.join(d, "input.txt.founders.tsv"), "w") as f:
            f.write("individual\tchromosome\tmain_founder\tsamples\tprobability\n")
            for i, (main, samples) in enumerate(founders, 1):
                f.write(f"{i}\t1\t{main}\t{samples}\t{main / samples:g}\n")
    if lineages is not None:
        with open(os.path.join(d, "input.txt.lineages.tsv"), "w") as f:
            f.write("lineages\tsingles\tclades\tsamples\n")
            f.write("".join("\t".join(map(str, r)) + "\n" for r in lineages))
    pooled = {"mode": mode, "hpd95": hpd["95"], "hpd": hpd, "rhat": 1.02, "rhat_tail": 1.03,
              "ess_bulk": ess, "ess_tail": ess / 2}
    summary = {"location": {"pooled": pooled}, "age": {"pooled": {"hpd": {"95": [[10, 100]]}}},
               "psrf": 1.01, "verdict": "doubtful", "interrupted": False, "chains": 2}
    if burnin is not None:
        summary["burnin"] = burnin
    if iterations is not None:
        summary["iterations"] = iterations
    if dat is not None:
        with open(os.path.join(d, "input.txt.dat"), "w") as f:
            f.write(dat)
    with open(os.path.join(d, "input.txt.summary.json"), "w") as f:
        json.dump(summary, f)
    with open(os.path.join(d, "time.tsv"), "w") as f:
        f.write("s\th:m:s\tmax_rss\n%s\t0:00:10\t5\n" % seconds)
    return d


def agreeing_after(iteration):
    """A sample file of two chains, a line every 100 iterations up to 3900 (five fields per
    chain, then the psrf): the chains sit at 0.002 and 0.018 until `iteration` (never, for
    None), then both alternate between 0.009 and 0.011.

    With `iteration` 600 the window of lines T/2 .. T first holds no line from before 600 at
    T = 1900 (line 19, window from line 9 = iteration 900); at T = 900 to 1800 the window
    still holds separated lines and R-hat is above 1.05."""
    lines = []
    for k in range(40):
        i = k * 100
        if iteration is not None and i >= iteration:
            a = b = 0.009 if k % 2 else 0.011
        else:
            a, b = 0.002, 0.018
        lines.append(f"{i} {a} -10 60 -5 {i} {b} -10 60 -5 1.5\n")
    return "".join(lines)


def tabulate(root, dirs, prefix="", options=()):
    """Runs the script on `dirs`; the replicate rows and the cell rows it wrote, and the page."""
    out = {k: os.path.join(root, prefix + k) for k in ["r.tsv", "c.tsv", "p.html"]}
    run([sys.executable, SCRIPT, "--replicates", out["r.tsv"], "--cells", out["c.tsv"],
         "--page", out["p.html"], *options] + dirs, check=True)
    with open(out["r.tsv"]) as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    with open(out["c.tsv"]) as f:
        cells = list(csv.DictReader(f, delimiter="\t"))
    with open(out["p.html"]) as f:
        page = f.read()
    return rows, cells, page


def run(command, check=False):
    return subprocess.run(command, check=check, capture_output=True, text=True)


def read_tsv(path):
    with open(path) as f:
        return list(csv.DictReader(f, delimiter="\t"))


# Regions that hold every truth: the founders' tests look at other columns.
EVERYWHERE = {level: [[0.0, 0.02]] for level in ["50", "80", "90", "95", "99"]}

# Four chromosomes with probabilities 0.9, 0.2, 0.6 and 0.6 of descending from the founder
# (10 samples). Scores 1 - p of the two that do not (0.8 and 0.4) against those of the two
# that do (0.1 and 0.4): 0.8 > 0.1, 0.8 > 0.4, 0.4 > 0.1, 0.4 = 0.4 counts one half, so
# the AUC is 3.5 / 4 = 0.875. Brier: (0.01 + 0.04 + 0.16 + 0.36) / 4 = 0.1425. Lineages:
# 1 in 4 samples, 2 in 6, so the mean is 1.6; truly 2 (one sporadic, one second founder).
FOUR = dict(origins=["founder", "sporadic", "founder", "second_founder"],
            founders=[(9, 10), (2, 10), (6, 10), (6, 10)], lineages=[(1, 1, 0, 4), (2, 1, 1, 6)])
# Two chromosomes scored the wrong way round: the founder's at 0.5, the sporadic one at 0.7:
# AUC 0, Brier (0.25 + 0.49) / 2 = 0.37, truly one lineage.
TWO = dict(origins=["founder", "sporadic"], founders=[(5, 10), (7, 10)], lineages=[(1, 1, 0, 10)])


class Tabulate(unittest.TestCase):
    def test_coverage_error_width_and_speed(self):
        with tempfile.TemporaryDirectory() as root:
            narrow = [[0.0104, 0.0106]]
            wide = [[0.009, 0.0102], [0.0104, 0.012]]
            hit = {"50": narrow, "80": [[0.0105, 0.011]], "90": wide, "95": wide, "99": [[0.0, 0.02]]}
            miss = {level: [[0.0, 0.001]] for level in ["50", "80", "90", "95", "99"]}
            dirs = [replicate(root, "cell", 1, 0.0105, 0.0104, hit, 10, 400, dat=agreeing_after(600)),
                    replicate(root, "cell", 2, 0.015, 0.002, miss, 20, 100, dat=agreeing_after(None))]
            rows, (cell,), page = tabulate(root, dirs)
            self.assertEqual([r["covered50"] for r in rows], ["1", "0"])
            self.assertEqual([r["covered80"] for r in rows], ["1", "0"])  # 0.0105 is an end
            self.assertAlmostEqual(float(rows[0]["error"]), 0.0001)
            self.assertAlmostEqual(float(rows[0]["width95"]), 0.0012 + 0.0016)
            self.assertEqual(float(rows[1]["ess_per_second"]), 5.0)
            self.assertEqual(rows[0]["burnin_needed"], "1900")
            self.assertEqual(rows[1]["burnin_needed"], "NA")
            self.assertEqual(cell["replicates"], "2")
            self.assertEqual(float(cell["coverage95"]), 0.5)
            # Wilson 95% interval of 1 in 2: 0.0945 to 0.9055.
            self.assertAlmostEqual(float(cell["coverage95_low"]), 0.0945, places=4)
            self.assertAlmostEqual(float(cell["coverage95_high"]), 0.9055, places=4)
            self.assertEqual(float(cell["share_rhat_below_1.05"]), 1.0)
            self.assertIn("<svg", page)

    def test_share_of_the_sampled_locations_below_the_truth(self):
        # Two chains at 0.001 .. 0.004 and 0.005 .. 0.008, burn-in 200: the sampled locations
        # are 0.003, 0.004, 0.007 and 0.008.
        dat = "".join(f"{i} {a} -10 60 -5 {i} {b} -10 60 -5 1.5\n"
                      for i, a, b in [(0, 0.001, 0.005), (100, 0.002, 0.006), (200, 0.003, 0.007),
                                      (300, 0.004, 0.008)])
        hpd = {level: [[0.0, 0.02]] for level in ["50", "80", "90", "95", "99"]}
        with tempfile.TemporaryDirectory() as root:
            dirs = [replicate(root, "cell", rep, truth, 0.005, hpd, 10, 100, dat=dat, burnin=200)
                    for rep, truth in [(1, 0.0055), (2, 0.0075), (3, 0.0085), (4, 0.0005)]]
            rows, (cell,), _ = tabulate(root, dirs)
            # 0.5 counts only the sampled locations (all eight would give 0.625).
            self.assertEqual([float(r["pit"]) for r in rows], [0.5, 0.75, 1.0, 0.0])
            self.assertEqual(float(cell["equal_tailed50"]), 0.5)  # 0.5 and 0.75 lie in [0.25, 0.75]

    def test_late_coverage_counts_the_second_half_of_the_samples(self):
        # Both chains sit at 0.015125 until iteration 300; from 400 on (burn-in 0, 800
        # iterations) six of the eight locations are 0.010125, one 0.015125, one 0.005125.
        # On 400 bins of 0.00005 over [0, 0.02] those are bins 202, 302 and 102.
        late = [(0.010125, 0.010125), (0.010125, 0.010125), (0.010125, 0.015125), (0.010125, 0.005125)]
        dat = "".join(f"{k * 100} {a} -10 60 -5 {k * 100} {b} -10 60 -5 1.5\n"
                      for k, (a, b) in enumerate([(0.015125, 0.015125)] * 4 + late))
        hpd = {level: [[0.0, 0.02]] for level in ["50", "80", "90", "95", "99"]}
        with tempfile.TemporaryDirectory() as root:
            dirs = [replicate(root, "cell", rep, truth, 0.01, hpd, 10, 100, dat=dat, burnin=0, iterations=iterations)
                    for rep, truth, iterations in [(1, 0.01012, 800), (2, 0.0151, 800), (3, 0.0, 800),
                                                   (4, 0.01012, 2000)]]
            rows, (cell,), _ = tabulate(root, dirs)
            # 1: the truth's bin is the fullest. 2: its bin holds one late draw (with the first
            # half counted it would be the fullest). 3: its bin holds none. 4: the middle of
            # 2000 iterations comes after the last line, so there is nothing to judge.
            self.assertEqual([r["late_covered50"] for r in rows], ["1", "0", "0", "NA"])
            self.assertEqual(float(cell["late_coverage50"]), 0.25)

    def test_tables_of_single_cells_join_into_the_whole_study(self):
        # A study run a cell at a time: the two cells' replicate tables, joined, give the
        # rows and the cells (and "all") that tabulating every replicate at once gives.
        hit = {level: [[0.0, 0.02]] for level in ["50", "80", "90", "95", "99"]}
        miss = {level: [[0.0, 0.001]] for level in ["50", "80", "90", "95", "99"]}
        with tempfile.TemporaryDirectory() as root:
            a = [replicate(root, "a", 1, 0.01, 0.011, hit, 10, 400, dat=agreeing_after(600)),
                 replicate(root, "a", 2, 0.015, 0.002, miss, 20, 100, dat=agreeing_after(None))]
            b = [replicate(root, "b", 1, 0.005, 0.004, hit, 40, 250, dat=agreeing_after(0))]
            whole_rows, whole_cells, _ = tabulate(root, a + b, "whole-")
            tabulate(root, a, "a-")
            tabulate(root, b, "b-")
            tables = [os.path.join(root, "a-r.tsv"), os.path.join(root, "b-r.tsv")]
            rows, cells, page = tabulate(root, tables, "joined-", ["--from-tables"])
            self.assertEqual(rows, whole_rows)
            self.assertEqual(cells, whole_cells)
            self.assertEqual([c["cell"] for c in cells], ["a", "b", "all"])
            self.assertIn("<svg", page)


    def test_founders_probabilities_against_the_simulated_origins(self):
        with tempfile.TemporaryDirectory() as root:
            dirs = [replicate(root, "mixed", 1, 0.01, 0.01, EVERYWHERE, 10, 100, **FOUR),
                    replicate(root, "mixed", 2, 0.01, 0.01, EVERYWHERE, 10, 100, **TWO)]
            chromosomes = os.path.join(root, "h.tsv")
            rows, (cell,), page = tabulate(root, dirs, options=["--chromosomes", chromosomes])
            self.assertEqual([float(r["auc"]) for r in rows], [0.875, 0.0])
            self.assertAlmostEqual(float(rows[0]["brier"]), 0.1425)
            self.assertAlmostEqual(float(rows[1]["brier"]), 0.37)
            self.assertEqual([r["lineages_mean"] for r in rows], ["1.6", "1"])
            self.assertEqual([r["lineages_true"] for r in rows], ["2", "1"])
            self.assertEqual(float(cell["median_auc"]), 0.4375)
            # One curve over all six: the three others score 0.8, 0.4 and 0.3, the founder's
            # 0.1, 0.4 and 0.5: 3 + (1 + 0.5) + 1 = 5.5 of the 9 pairs.
            self.assertAlmostEqual(float(cell["pooled_auc"]), 5.5 / 9, places=6)
            self.assertAlmostEqual(float(cell["median_brier"]), (0.1425 + 0.37) / 2)
            self.assertIn("median_auc", page)
            scored = read_tsv(chromosomes)
            self.assertEqual([(c["replicate"], c["individual"], c["origin"], c["probability"]) for c in scored][:2],
                             [("1", "1", "founder", "0.9"), ("1", "2", "sporadic", "0.2")])
            self.assertEqual(len(scored), 6)

    def test_a_run_without_the_founders_file_keeps_its_columns(self):
        # A homogeneous replicate alone: the columns and values it always had. Beside a
        # heterogeneous cell: the same values, NA in the founders' columns.
        with tempfile.TemporaryDirectory() as root:
            plain = replicate(root, "plain", 1, 0.01, 0.011, EVERYWHERE, 10, 400, dat=agreeing_after(600))
            mixed = replicate(root, "mixed", 1, 0.01, 0.01, EVERYWHERE, 10, 100, **FOUR)
            alone_rows, alone_cells, alone_page = tabulate(root, [plain], "alone-")
            rows, cells, _ = tabulate(root, [plain, mixed], "both-")
            self.assertEqual(list(alone_rows[0])[-3:], ["burnin_needed", "pit", "late_covered50"])
            self.assertEqual(list(alone_cells[0])[-1], "median_burnin_needed")
            self.assertNotIn("median_auc", alone_page)
            founders_columns = ["auc", "brier", "lineages_mean", "lineages_true"]
            self.assertEqual({k: v for k, v in rows[0].items() if k not in founders_columns}, alone_rows[0])
            self.assertEqual([rows[0][k] for k in founders_columns], ["NA"] * 4)
            self.assertEqual(cells[0]["median_auc"], "NA")
            self.assertEqual([c["cell"] for c in cells], ["plain", "mixed", "all"])
            self.assertEqual(cells[2]["pooled_auc"], "0.875")

    def test_data_of_one_founder_scored_without_origins(self):
        # No "origins" in the truth: every chromosome is the founder's, so there is no curve,
        # the Brier score is the mean of (p - 1)^2 and the true number of lineages 0.
        with tempfile.TemporaryDirectory() as root:
            d = replicate(root, "one", 1, 0.01, 0.01, EVERYWHERE, 10, 100, founders=[(10, 10), (5, 10)])
            (row,), (cell,), _ = tabulate(root, [d])
            self.assertEqual((row["auc"], row["lineages_mean"], row["lineages_true"]), ("NA", "NA", "0"))
            self.assertAlmostEqual(float(row["brier"]), 0.125)
            self.assertEqual(cell["pooled_auc"], "NA")

    def test_joined_tables_pool_the_chromosomes_of_their_chromosome_tables(self):
        with tempfile.TemporaryDirectory() as root:
            a = [replicate(root, "a", 1, 0.01, 0.01, EVERYWHERE, 10, 100, **FOUR)]
            b = [replicate(root, "b", 1, 0.01, 0.01, EVERYWHERE, 10, 100, **TWO)]
            whole_rows, whole_cells, _ = tabulate(root, a + b, "whole-")
            for name, dirs in [("a", a), ("b", b)]:
                tabulate(root, dirs, f"{name}-", ["--chromosomes", os.path.join(root, f"{name}-h.tsv")])
            tables = [os.path.join(root, f) for f in ["a-r.tsv", "b-r.tsv", "a-h.tsv", "b-h.tsv"]]
            rows, cells, _ = tabulate(root, tables, "joined-", ["--from-tables"])
            self.assertEqual(rows, whole_rows)
            self.assertEqual(cells, whole_cells)
            self.assertAlmostEqual(float(cells[2]["pooled_auc"]), 5.5 / 9, places=6)
            # Without the chromosome tables the rows still hold each replicate's scores, but
            # nothing says how the chromosomes of the cells compare with each other.
            _, cells, _ = tabulate(root, tables[:2], "rows-only-", ["--from-tables"])
            self.assertEqual([c["pooled_auc"] for c in cells], ["NA"] * 3)
            self.assertEqual([c["median_auc"] for c in cells], ["0.875", "0", "0.4375"])

    def test_founders_files_that_cannot_be_scored_are_refused(self):
        header = "individual\tchromosome\tmain_founder\tsamples\tprobability\n"
        cases = [
            ("three chromosomes, two origins", header + "1\t1\t1\t2\t0.5\n" * 3, "3 chromosomes, but the truth gives 2"),
            ("another header", "unit\tp\n1\t0.5\n2\t0.5\n", ":1: the header is not"),
            ("not a count", header + "1\t1\tmany\t2\t0.5\n2\t1\t1\t2\t0.5\n", ":2: the first four fields"),
            ("more than the samples", header + "1\t1\t3\t2\t1.5\n2\t1\t1\t2\t0.5\n", ":2: main_founder 3 is not"),
            ("a field short", header + "1\t1\t1\t2\t0.5\n2\t1\t1\t2\n", ":3: 4 fields, not 5"),
        ]
        for name, text, message in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                d = replicate(root, "cell", 1, 0.01, 0.01, EVERYWHERE, 10, 100, origins=["founder", "sporadic"])
                with open(os.path.join(d, "input.txt.founders.tsv"), "w") as f:
                    f.write(text)
                out = os.path.join(root, "out")
                result = run([sys.executable, SCRIPT, "--replicates", out, "--cells", out, "--page", out, d])
                self.assertEqual(result.returncode, 1)
                self.assertIn("input.txt.founders.tsv", result.stderr)
                self.assertIn(message, result.stderr)


if __name__ == "__main__":
    unittest.main()
