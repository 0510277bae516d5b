#!/usr/bin/env python3
"""Checks that every include between the folders of src/ goes down the layers.

The folders, lowest first:

    base < input < genealogy < likelihood, tallies < sampler < driver
    simulate (the data simulator) uses sampler and everything below it
    report and prepare use base alone

A file of folder X may include "Y/..." only when Y is X itself or a folder that X may use.
A folder that the order does not name fails the check, so that a new one takes its place
in the order before it takes code.

Usage: check_layers.py [SRC_DIR]   (default: the src/ folder beside tests/)
Exit status 0 when every include is allowed, 1 otherwise, each offence on its own line as
"file:line: folder -> folder (#include line)".
"""

import pathlib
import re
import sys

ALLOWED = {
    "base": set(),
    "input": {"base"},
    "genealogy": {"base", "input"},
    "likelihood": {"base", "input", "genealogy"},
    "tallies": {"base", "input", "genealogy"},
    "sampler": {"base", "input", "genealogy", "likelihood", "tallies"},
    "simulate": {"base", "input", "genealogy", "likelihood", "tallies", "sampler"},
    "driver": {"base", "input", "genealogy", "likelihood", "tallies", "sampler"},
    "report": {"base"},
    "prepare": {"base"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]*"')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c", ".inc"}


def offences(src: pathlib.Path):
    """Yields one message per include that the order does not allow."""
    for folder in sorted(p for p in src.iterdir() if p.is_dir()):
        if folder.name not in ALLOWED:
            yield f"{folder}: folder '{folder.name}' has no place in the layer order"
            continue
        may_use = ALLOWED[folder.name] | {folder.name}
        for path in sorted(folder.rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
            for number, line in enumerate(lines, start=1):
                match = INCLUDE.match(line)
                if match is None:
                    continue
                target = match.group(1)
                if target in may_use:
                    continue
                what = "an unknown folder" if target not in ALLOWED else "a folder it may not use"
                yield (f"{path}:{number}: {folder.name} -> {target} ({what}): {line.strip()}")


def main(argv):
    src = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parents[2] / "src"
    if not src.is_dir():
        print(f"{src}: not a folder", file=sys.stderr)
        return 2
    found = list(offences(src))
    for message in found:
        print(message)
    if found:
        print(f"{len(found)} include(s) break the layer order")
        return 1
    print(f"every include under {src} follows the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
