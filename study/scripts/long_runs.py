#!/usr/bin/env python3
"""Runs study replicates far longer than the study does, to see when a sampler's chains agree.

  long_runs.py --bin BIN --out OUT [--iterations N] [--file-update K] [--options "..."] DIR...

For each replicate directory DIR (holding the study's input.txt), a copy of the input with
`Iterations` set to N and the file update to K is run by BIN/hapfine (with OPTIONS) in
OUT/CELL-REP/. The burn-in needed is counted as tabulate.py counts it (the first of every
tenth line of the sample file from which on the Gelman-Rubin R-hat of the location over the
second half of the lines stays below 1.05). The effective samples of the location are those
of the draws from that iteration on: hapfine-report --json on the run's .log and .dat, the
.log stating that iteration as the burn-in and the rest as the sampling iterations. One row
per replicate goes to standard output as a table separated by tabs: the replicate, the
burn-in needed (empty when never reached), the effective samples, the wall seconds of the
run and their ratio.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tabulate  # noqa: E402


def set_item(text, label, value):
    """Replaces the first value line after the line that starts with `label`."""
    lines = text.split("\n")
    for k, line in enumerate(lines):
        if line.startswith(label):
            lines[k + 1] = value(lines[k + 1])
            return "\n".join(lines)
    raise SystemExit(f"long_runs: no item '{label}' in the input")


def item_value(text, label):
    """The first word of the value line after the line that starts with `label`."""
    lines = text.split("\n")
    for k, line in enumerate(lines):
        if line.startswith(label):
            return lines[k + 1].split()[0]
    raise SystemExit(f"long_runs: no item '{label}' in the input")


def lengthened(text, iterations, file_update):
    text = set_item(text, "Iterations", lambda _: str(iterations))
    return set_item(text, "Screen and file updates", lambda v: re.sub(r"^(\S+)\s+\S+", rf"\g<1> {file_update}", v))


def ess_from(run_dir, needed, total, chains, binary):
    """The pooled bulk ESS of the location over the draws from iteration `needed` on."""
    ess_dir = os.path.join(run_dir, "from-burnin")
    os.makedirs(ess_dir, exist_ok=True)
    shutil.copy(os.path.join(run_dir, "input.txt.dat"), ess_dir)
    with open(os.path.join(run_dir, "input.txt.log")) as f:
        log = f.read()
    log = set_item(log, "Burn-in iterations", lambda _: str(needed))
    log = set_item(log, '"Real" iterations', lambda _: str(total - needed))
    with open(os.path.join(ess_dir, "input.txt.log"), "w") as f:
        f.write(log)
    subprocess.run([binary, "--json", os.path.join(ess_dir, "input.txt")], check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(ess_dir, "input.txt.summary.json")) as f:
        return json.load(f)["location"]["pooled"].get("ess_bulk")


def long_run(directory, args):
    name = f"{os.path.basename(os.path.dirname(os.path.normpath(directory)))}-{os.path.basename(os.path.normpath(directory))}"
    run_dir = os.path.join(args.out, name)
    os.makedirs(run_dir, exist_ok=True)
    with open(os.path.join(directory, "input.txt")) as f:
        text = lengthened(f.read(), args.iterations, args.file_update)
    with open(os.path.join(run_dir, "input.txt"), "w") as f:
        f.write(text)
    command = [os.path.join(os.path.abspath(args.bin), "hapfine")] + args.options.split() + ["input.txt"]
    start = time.monotonic()
    with open(os.path.join(run_dir, "hapfine.out"), "w") as out:
        subprocess.run(command, cwd=run_dir, check=True, stdout=out)
    seconds = time.monotonic() - start
    burnin = int(item_value(text, "Burn-in iteration"))
    chains = int(item_value(text, "# simulation runs"))
    traces = tabulate.location_traces(os.path.join(run_dir, "input.txt.dat"), chains)
    needed = tabulate.burnin_needed(traces)
    ess = None
    if needed is not None:
        ess = ess_from(run_dir, needed, burnin + args.iterations, chains, os.path.join(args.bin, "hapfine-report"))
    rate = "" if ess is None else f"{ess / seconds:.3g}"
    return [name, "" if needed is None else str(needed), "" if ess is None else f"{ess:.0f}", f"{seconds:.0f}", rate]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bin", required=True, help="where hapfine and hapfine-report are")
    parser.add_argument("--out", required=True, help="where the long runs go")
    parser.add_argument("--iterations", type=int, default=1990000)
    parser.add_argument("--file-update", type=int, default=1000)
    parser.add_argument("--options", default="", help="hapfine's options, e.g. '--explore --threads 2'")
    parser.add_argument("dirs", nargs="+", help="study replicate directories")
    args = parser.parse_args()
    print("\t".join(["replicate", "burnin_needed", "ess_bulk", "seconds", "ess_per_second"]))
    for directory in args.dirs:
        print("\t".join(long_run(directory, args)), flush=True)


if __name__ == "__main__":
    main()
