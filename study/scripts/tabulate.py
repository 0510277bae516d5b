#!/usr/bin/env python3
"""Tabulates the calibration study: one row per replicate, one per grid cell, and a page.

Each replicate directory holds input.txt.truth.json (hapfine-simulate), input.txt.summary.json
(hapfine-report --json) and time.tsv (Snakemake's benchmark of the run, seconds in column "s").

  tabulate.py --replicates R.tsv --cells C.tsv --page P.html [--chromosomes H.tsv] DIR...
  tabulate.py --replicates R.tsv --cells C.tsv --page P.html [--chromosomes H.tsv] --from-tables T.tsv...

The second form joins replicate tables written by the first (for example one per cell, from
a study run a cell at a time) into one table of replicates and the cells' table and page.
The joined figures come from the tables' six significant digits, so a median of two values
may differ from that of the whole study tabulated at once in its sixth digit. Chromosome
tables (below) given among the tables, told apart by their "origin" column, give the joined
cells their pooled AUC; without them it is NA.

A region covers the truth when the true location lies inside one of its intervals (ends
included). A replicate whose summary has no region at a level counts as not covering it.

The burn-in a run needed, from its input.txt.dat when present: the first iteration T, among
every tenth line of the sample file, at which the Gelman-Rubin R-hat of the location over
the lines from T/2 to T is below 1.05 and stays below 1.05 at every later such T; empty
NA when the run never got there.

The probability-integral transform of the truth ("pit"): the share of the sample file's
locations, every chain's from the first sampling iteration on, that lie below the true
location. Over replicates drawn from the model it is uniform when the posterior is
calibrated; "equal_tailed50" is the share of replicates whose pit lies in [0.25, 0.75],
the coverage of the equal-tailed 50% intervals, beside that of the highest-density ones.

"late_covered50": whether the truth lies in the 50% highest-density region of the sample
file's locations from the middle of the sampling iterations on (every chain's, from
iteration burn-in + iterations / 2), on 400 equal bins over the map: the bins holding more
of those locations than the truth's bin hold less than half of them. Beside "covered50", it
shows how much the early samples, which can still remember where the chains started, change
the coverage; "late_coverage50" is its share in a cell.

Which chromosomes descend from the founder, for runs with --founders: when a replicate holds
input.txt.founders.tsv (one row per disease chromosome in input order, the number of samples
in which it descends from the main founder and the number of samples), each chromosome's
probability p of descending from the main founder is scored against its origin in the truth
("origins", one per disease line; data simulated without other origins have none, and every
chromosome is the founder's):
  "auc"     the area under the ROC curve of the score 1 - p for the chromosomes that do not
            descend from the founder (sporadic or a second founder's) against those that do:
            the share of such pairs in which the first scores higher, ties counted one half;
            NA when either group is empty;
  "brier"   the mean of (p - 1)^2 over the founder's chromosomes and p^2 over the others;
  "lineages_mean"  the posterior mean number of further founder lineages holding at least
            one chromosome (input.txt.lineages.tsv; NA without it);
  "lineages_true"  the simulated number: the sporadic chromosomes, plus 1 when a second
            founder has chromosomes.
Per cell: "median_auc", "pooled_auc" (one curve over every chromosome of the cell's
replicates) and "median_brier". These columns appear only when some replicate has the
file; `--chromosomes` writes the scored chromosomes, one row each.
"""

import argparse
import csv
import html
import json
import math
import os
import statistics
import sys

LEVELS = ["50", "80", "90", "95", "99"]
LATE_BINS = 400


def covers(intervals, x):
    return any(low <= x <= high for low, high in intervals or [])


def wall_seconds(directory):
    path = os.path.join(directory, "time.tsv")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    return float(rows[0]["s"]) if rows else None


def location_traces(path, chains):
    """Per chain, the (iteration, location) pairs of a sample file."""
    traces = [[] for _ in range(chains)]
    with open(path) as f:
        for line in f:
            fields = line.split()
            if not fields:
                continue
            width = (len(fields) - (1 if chains > 1 else 0)) // chains
            if width < 5:
                continue
            for c in range(chains):
                traces[c].append((int(fields[c * width]), float(fields[c * width + 1])))
    return traces


def draws_from(traces, start):
    """Every chain's locations at iterations `start` and later."""
    return [x for trace in traces for i, x in trace if i >= start]


def truth_pit(traces, burnin, truth):
    """The share of the locations sampled from `burnin` on that lie below `truth`."""
    draws = draws_from(traces, burnin)
    return sum(1 for x in draws if x < truth) / len(draws) if draws else None


def late_covered50(traces, start, low, high, truth):
    """Whether `truth` lies in the 50% highest-density region of the locations sampled from
    `start` on, on LATE_BINS equal bins over [low, high]; None without such locations."""
    draws = draws_from(traces, start)
    if not draws or not high > low:
        return None

    def bin_of(x):
        return min(LATE_BINS - 1, max(0, int((x - low) / (high - low) * LATE_BINS)))

    counts = [0] * LATE_BINS
    for x in draws:
        counts[bin_of(x)] += 1
    own = counts[bin_of(truth)]
    return sum(c for c in counts if c > own) < 0.5 * len(draws)


def gelman_rubin(chains):
    """The classic R-hat of equal-length chains; None when it is undefined."""
    n = len(chains[0])
    m = len(chains)
    if m < 2 or n < 2:
        return None
    means = [sum(c) / n for c in chains]
    grand = sum(means) / m
    within = sum(sum((x - mu) ** 2 for x in c) / (n - 1) for c, mu in zip(chains, means)) / m
    between = n * sum((mu - grand) ** 2 for mu in means) / (m - 1)
    if within <= 0:
        return None
    return math.sqrt(((n - 1) / n * within + between / n) / within)


def burnin_needed(traces, threshold=1.05, every=10):
    """The first checkpoint T from which on R-hat over lines T/2 .. T stays below threshold."""
    lines = min(len(t) for t in traces)
    found = None
    for end in range(every, lines + 1, every):
        start = end // 2
        rhat = gelman_rubin([[x for _, x in t[start:end]] for t in traces])
        if rhat is not None and rhat < threshold:
            if found is None:
                found = traces[0][end - 1][0]
        else:
            found = None
    return found


class TableError(Exception):
    """A result file that cannot be read: its message names the file and, where one exists, the line."""


def read_founders(path):
    """Per row of a founders.tsv, (individual, chromosome, main_founder, samples)."""
    header = ["individual", "chromosome", "main_founder", "samples", "probability"]
    units = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            fields = line.rstrip("\n").split("\t")
            if number == 1:
                if fields != header:
                    raise TableError(f"{path}:1: the header is not {' '.join(header)}")
                continue
            if len(fields) != len(header):
                raise TableError(f"{path}:{number}: {len(fields)} fields, not {len(header)}")
            try:
                individual, chromosome, main, samples = (int(v) for v in fields[:4])
            except ValueError:
                raise TableError(f"{path}:{number}: the first four fields are not whole numbers") from None
            if not 0 <= main <= samples:
                raise TableError(f"{path}:{number}: main_founder {main} is not between 0 and samples {samples}")
            units.append((individual, chromosome, main, samples))
    return units


def lineages_mean(path):
    """The posterior mean number of further lineages of a lineages.tsv; None without samples."""
    total = weighted = 0
    with open(path) as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    for number, r in enumerate(rows, 2):
        try:
            lineages, samples = int(r["lineages"]), int(r["samples"])
        except (KeyError, TypeError, ValueError):
            raise TableError(f"{path}:{number}: lineages and samples are not whole numbers") from None
        total += samples
        weighted += lineages * samples
    return weighted / total if total else None


def auc(chromosomes):
    """The area under the ROC curve of 1 - probability for the chromosomes not from the founder
    against those from it, ties counted one half (the Mann-Whitney statistic from mid-ranks);
    None when either group is empty."""
    others = sum(1 for c in chromosomes if c["origin"] != "founder")
    founders = len(chromosomes) - others
    if others == 0 or founders == 0:
        return None
    scores = sorted((1 - c["probability"], c["origin"] != "founder") for c in chromosomes)
    rank_sum = 0.0
    start = 0
    while start < len(scores):
        end = start
        while end < len(scores) and scores[end][0] == scores[start][0]:
            end += 1
        mid_rank = (start + 1 + end) / 2
        rank_sum += mid_rank * sum(1 for _, other in scores[start:end] if other)
        start = end
    return (rank_sum - others * (others + 1) / 2) / (others * founders)


def brier(chromosomes):
    truth = lambda c: 1.0 if c["origin"] == "founder" else 0.0
    return sum((c["probability"] - truth(c)) ** 2 for c in chromosomes) / len(chromosomes)


def scored_chromosomes(directory, cell, replicate, truth):
    """The chromosomes of a replicate's founders.tsv with their origins; None without the file."""
    path = os.path.join(directory, "input.txt.founders.tsv")
    if not os.path.exists(path):
        return None
    units = read_founders(path)
    origins = truth.get("origins") or ["founder"] * len(units)
    if len(origins) != len(units):
        raise TableError(f"{path}: {len(units)} chromosomes, but the truth gives {len(origins)} origins")
    return [{"cell": cell, "replicate": replicate, "individual": individual, "chromosome": chromosome,
             "origin": origin, "main_founder": main, "samples": samples,
             "probability": main / samples if samples else None}
            for (individual, chromosome, main, samples), origin in zip(units, origins)]


def founder_scores(directory, truth, chromosomes):
    """The replicate's founders columns, from its scored chromosomes."""
    scorable = chromosomes and all(c["probability"] is not None for c in chromosomes)
    origins = truth.get("origins") or []
    path = os.path.join(directory, "input.txt.lineages.tsv")
    return {
        "auc": auc(chromosomes) if scorable else None,
        "brier": brier(chromosomes) if scorable else None,
        "lineages_mean": lineages_mean(path) if os.path.exists(path) else None,
        "lineages_true": origins.count("sporadic") + (1 if "second_founder" in origins else 0),
    }


FOUNDER_COLUMNS = ["auc", "brier", "lineages_mean", "lineages_true"]
CHROMOSOME_COLUMNS = ["cell", "replicate", "individual", "chromosome", "origin", "main_founder", "samples",
                      "probability"]


def replicate_row(directory):
    """The replicate's row, and its scored chromosomes (None when the run has no founders file)."""
    with open(os.path.join(directory, "input.txt.truth.json")) as f:
        truth = json.load(f)
    with open(os.path.join(directory, "input.txt.summary.json")) as f:
        summary = json.load(f)
    pooled = summary["location"]["pooled"]
    seconds = wall_seconds(directory)
    ess = pooled.get("ess_bulk")
    row = {
        "cell": os.path.basename(os.path.dirname(os.path.normpath(directory))),
        "replicate": os.path.basename(os.path.normpath(directory)),
        "seed": truth["seed"],
        "true_location": truth["location"],
        "true_age": truth["age"],
        "mode": pooled.get("mode"),
        "error": None if pooled.get("mode") is None else abs(pooled["mode"] - truth["location"]),
        "width95": sum(high - low for low, high in pooled.get("hpd95") or []),
        "rhat": pooled.get("rhat"),
        "rhat_tail": pooled.get("rhat_tail"),
        "ess_bulk": ess,
        "ess_tail": pooled.get("ess_tail"),
        "psrf": summary.get("psrf"),
        "verdict": summary.get("verdict"),
        "interrupted": summary.get("interrupted"),
        "seconds": seconds,
        "ess_per_second": None if ess is None or not seconds else ess / seconds,
        "age_covered95": covers((summary["age"]["pooled"].get("hpd") or {}).get("95"), truth["age"]),
    }
    hpd = pooled.get("hpd") or {}
    for level in LEVELS:
        row[f"covered{level}"] = covers(hpd.get(level), truth["location"])
    dat = os.path.join(directory, "input.txt.dat")
    chains = summary.get("chains")
    traces = location_traces(dat, chains) if chains and os.path.exists(dat) else None
    row["burnin_needed"] = burnin_needed(traces) if traces else None
    row["pit"] = truth_pit(traces, summary.get("burnin", 0), truth["location"]) if traces else None
    late = summary.get("burnin", 0) + summary.get("iterations", 0) // 2
    first, last = truth["positions"][0], truth["positions"][-1]
    row["late_covered50"] = late_covered50(traces, late, first, last, truth["location"]) if traces else None
    chromosomes = scored_chromosomes(directory, row["cell"], row["replicate"], truth)
    if chromosomes is not None:
        row.update(founder_scores(directory, truth, chromosomes))
    return row, chromosomes


# Columns that hold a yes or no, written as 1 or 0.
FLAGS = {"age_covered95", "late_covered50", "interrupted"} | {f"covered{level}" for level in LEVELS}
# Columns that stay text.
TEXTS = {"cell", "replicate", "verdict", "origin"}
# Columns of whole numbers.
WHOLE_NUMBERS = {"seed", "burnin_needed", "lineages_true", "individual", "chromosome", "main_founder",
                 "samples"}


def read_value(column, value):
    if value == "NA":
        return None
    if column in FLAGS:
        return value == "1"
    if column in TEXTS:
        return value
    number = float(value)
    return int(number) if column in WHOLE_NUMBERS else number



def chromosome_from_table(row):
    """A chromosome table's row, its probability again from the counts (not the six digits)."""
    samples = row["samples"]
    return dict(row, probability=row["main_founder"] / samples if samples else None)


def read_table(path):
    """The rows of a replicate table or of a chromosome table this script wrote, and whether it
    is a chromosome table (it has an "origin" column)."""
    with open(path, newline="") as f:
        reader = csv.DictReader(f, delimiter="\t")
        chromosome_table = "origin" in (reader.fieldnames or [])
        rows = [{k: read_value(k, v) for k, v in r.items()} for r in reader]
    return ([chromosome_from_table(r) for r in rows] if chromosome_table else rows), chromosome_table


def wilson(successes, n, z=1.959964):
    """The Wilson score interval of a binomial share, at 95%."""
    if n == 0:
        return (None, None)
    p = successes / n
    centre = (p + z * z / (2 * n)) / (1 + z * z / n)
    half = z * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n)
    return (max(0.0, centre - half), min(1.0, centre + half))


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def share(rows, test):
    return sum(1 for r in rows if test(r)) / len(rows) if rows else None


def cell_row(name, rows, chromosomes):
    """The cell's row; `chromosomes` are its scored chromosomes, for the pooled AUC."""
    out = {"cell": name, "replicates": len(rows)}
    for level in LEVELS:
        k = sum(1 for r in rows if r[f"covered{level}"])
        low, high = wilson(k, len(rows))
        out[f"coverage{level}"] = k / len(rows)
        out[f"coverage{level}_low"] = low
        out[f"coverage{level}_high"] = high
    out["median_error"] = median(r["error"] for r in rows)
    out["median_width95"] = median(r["width95"] for r in rows)
    out["share_rhat_below_1.1"] = share(rows, lambda r: r["rhat"] is not None and r["rhat"] < 1.1)
    out["share_rhat_below_1.05"] = share(rows, lambda r: r["rhat"] is not None and r["rhat"] < 1.05)
    out["median_ess_per_second"] = median(r["ess_per_second"] for r in rows)
    out["median_seconds"] = median(r["seconds"] for r in rows)
    out["age_coverage95"] = share(rows, lambda r: r["age_covered95"])
    out["equal_tailed50"] = share(rows, lambda r: r["pit"] is not None and 0.25 <= r["pit"] <= 0.75)
    out["late_coverage50"] = share(rows, lambda r: r["late_covered50"])
    # Runs that never got there count as needing more than any that did.
    needed = sorted((r["burnin_needed"] is None, r["burnin_needed"] or 0) for r in rows)
    middle = needed[(len(needed) - 1) // 2] if needed else (True, 0)
    out["median_burnin_needed"] = None if middle[0] else middle[1]
    if rows and "auc" in rows[0]:
        scorable = all(c["probability"] is not None for c in chromosomes)
        out["median_auc"] = median(r["auc"] for r in rows)
        out["pooled_auc"] = auc(chromosomes) if scorable else None
        out["median_brier"] = median(r["brier"] for r in rows)
    return out


def text(value):
    if value is None:
        return "NA"
    if isinstance(value, bool):
        return "1" if value else "0"
    if isinstance(value, float):
        return f"{value:.6g}"
    return str(value)


def write_tsv(path, rows, columns=None):
    with open(path, "w", newline="") as f:
        writer = csv.writer(f, delimiter="\t", lineterminator="\n")
        columns = columns or list(rows[0])
        writer.writerow(columns)
        for r in rows:
            writer.writerow(text(r[k]) for k in columns)


def calibration_svg(cells):
    """Nominal against observed coverage, one series per cell, with Wilson 95% bars."""
    size, margin = 360, 50
    scale = lambda v: margin + (v - 0.4) / 0.6 * (size - 2 * margin)
    colours = ["#1b6ca8", "#c2410c", "#15803d", "#7e22ce", "#a16207", "#0f766e", "#be185d"]
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{size + 160}" height="{size}" '
             f'role="img" aria-label="calibration plot">',
             f'<line x1="{scale(0.4)}" y1="{size - scale(0.4)}" x2="{scale(1)}" y2="{size - scale(1)}" '
             'stroke="#999" stroke-dasharray="4 3"/>']
    for tick in [0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0]:
        parts.append(f'<text x="{scale(tick)}" y="{size - margin + 18}" font-size="11" '
                     f'text-anchor="middle">{tick:.0%}</text>')
        parts.append(f'<text x="{margin - 6}" y="{size - scale(tick) + 4}" font-size="11" '
                     f'text-anchor="end">{tick:.0%}</text>')
    parts.append(f'<text x="{size / 2}" y="{size - 8}" font-size="12" text-anchor="middle">nominal</text>')
    parts.append(f'<text x="12" y="{size / 2}" font-size="12" transform="rotate(-90 12 {size / 2})" '
                 'text-anchor="middle">observed</text>')
    for i, cell in enumerate(cells):
        colour = colours[i % len(colours)]
        offset = (i - (len(cells) - 1) / 2) * 0.004
        points = []
        for level in LEVELS:
            nominal = int(level) / 100 + offset
            x = scale(nominal)
            y = size - scale(cell[f"coverage{level}"])
            low, high = cell[f"coverage{level}_low"], cell[f"coverage{level}_high"]
            parts.append(f'<line x1="{x:.1f}" x2="{x:.1f}" y1="{size - scale(low):.1f}" '
                         f'y2="{size - scale(high):.1f}" stroke="{colour}"/>')
            points.append(f"{x:.1f},{y:.1f}")
            parts.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="3" fill="{colour}"/>')
        parts.append(f'<polyline points="{" ".join(points)}" fill="none" stroke="{colour}" stroke-width="1"/>')
        parts.append(f'<text x="{size + 5}" y="{margin + 16 * i}" font-size="11" fill="{colour}">'
                     f'{html.escape(cell["cell"])}</text>')
    parts.append("</svg>")
    return "\n".join(parts)


def write_page(path, cells):
    header = "".join(f"<th>{html.escape(k)}</th>" for k in cells[0])
    body = "".join("<tr>" + "".join(f"<td>{html.escape(text(v))}</td>" for v in c.values()) + "</tr>"
                   for c in cells)
    with open(path, "w") as f:
        f.write("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>hapfine calibration study"
                "</title><style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse;"
                "font-size:12px}td,th{border:1px solid #ccc;padding:2px 5px}</style></head><body>\n"
                "<h1>Calibration of the highest-density regions of the mutation location</h1>\n"
                "<p>Share of replicates whose pooled region at each level covers the simulated location, "
                "with 95% Wilson intervals; points on the dashed line are calibrated.</p>\n")
        f.write(calibration_svg(cells))
        if "median_auc" in cells[0]:
            f.write("\n<p>Which chromosomes descend from the founder: <code>median_auc</code> and "
                    "<code>pooled_auc</code> are the area under the ROC curve of one minus each chromosome's "
                    "probability of descending from the main founder, for the chromosomes simulated sporadic "
                    "or from a second founder against the founder's (the median over replicates, and one "
                    "curve over every chromosome of the cell); <code>median_brier</code> is the median Brier "
                    "score of those probabilities against the origins.</p>\n")
        f.write(f"\n<div style=\"overflow-x:auto\"><table><tr>{header}</tr>{body}</table></div>\n</body></html>\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--replicates", required=True)
    parser.add_argument("--cells", required=True)
    parser.add_argument("--page", required=True)
    parser.add_argument("--chromosomes", help="where to write the scored chromosomes, one row each")
    parser.add_argument("--from-tables", action="store_true",
                        help="the arguments are replicate tables and chromosome tables")
    parser.add_argument("dirs", nargs="+")
    args = parser.parse_args()
    rows, chromosomes = [], []
    try:
        if args.from_tables:
            for path in args.dirs:
                table, chromosome_table = read_table(path)
                (chromosomes if chromosome_table else rows).extend(table)
        else:
            for d in args.dirs:
                row, scored = replicate_row(d)
                rows.append(row)
                chromosomes.extend(scored or [])
    except TableError as error:
        print(f"tabulate.py: {error}", file=sys.stderr)
        return 1
    # A study whose runs wrote founders files, beside one whose did not: NA in its columns.
    if any("auc" in r for r in rows):
        for r in rows:
            r.update({k: None for k in FOUNDER_COLUMNS if k not in r})
    names = sorted({r["cell"] for r in rows}, key=[r["cell"] for r in rows].index)
    cells = [cell_row(n, [r for r in rows if r["cell"] == n], [c for c in chromosomes if c["cell"] == n])
             for n in names]
    if len(cells) > 1:
        cells.append(cell_row("all", rows, chromosomes))
    write_tsv(args.replicates, rows)
    write_tsv(args.cells, cells)
    write_page(args.page, cells)
    if args.chromosomes:
        write_tsv(args.chromosomes, chromosomes, CHROMOSOME_COLUMNS)
    return 0


if __name__ == "__main__":
    sys.exit(main())
