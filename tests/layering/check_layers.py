#!/usr/bin/env python3
"""Checks that every include between the folders of src/ goes down the layers.

The folders, lowest first:

    base < input < genealogy < likelihood, tallies < sampler < sampler/explore < driver
    simulate (the data simulator) uses sampler and everything below it
    report and prepare use base alone

A sub-folder is a layer of its own: sampler/explore (the exploring sampler) uses the
sampler, and the sampler's own files may not include it.

A file of folder X may include "Y/..." only when Y is X itself or a folder that X may use.
A folder (or sub-folder) holding source files that the order does not name fails the
check, so that a new one takes its place in the order before it takes code.

Usage: check_layers.py [SRC_DIR]   (default: the src/ folder beside tests/)
Exit status 0 when every include is allowed, 1 otherwise, each offence on its own line as
"file:line: folder -> folder (#include line)".
"""

import pathlib
import re
import sys

BELOW_SAMPLER = {"base", "input", "genealogy", "likelihood", "tallies"}
ALLOWED = {
    "base": set(),
    "input": {"base"},
    "genealogy": {"base", "input"},
    "likelihood": {"base", "input", "genealogy"},
    "tallies": {"base", "input", "genealogy"},
    "sampler": BELOW_SAMPLER,
    "sampler/explore": BELOW_SAMPLER | {"sampler"},
    "simulate": BELOW_SAMPLER | {"sampler"},
    "driver": BELOW_SAMPLER | {"sampler", "sampler/explore"},
    "report": {"base"},
    "prepare": {"base"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)/[^"/]*"')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c", ".inc"}


def source_folders(src: pathlib.Path):
    """Every folder under src/ that holds source files, as a path relative to src/."""
    folders = set()
    for path in src.rglob("*"):
        if path.is_file() and path.suffix in SOURCE_SUFFIXES and path.parent != src:
            folders.add(path.parent.relative_to(src).as_posix())
    return sorted(folders)


def offences(src: pathlib.Path):
    """Yields one message per folder without a place and per include the order does not allow."""
    for name in source_folders(src):
        folder = src / name
        if name not in ALLOWED:
            yield f"{folder}: folder '{name}' has no place in the layer order"
            continue
        may_use = ALLOWED[name] | {name}
        for path in sorted(p for p in folder.iterdir() if p.is_file() and p.suffix in SOURCE_SUFFIXES):
            lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
            for number, line in enumerate(lines, start=1):
                match = INCLUDE.match(line)
                if match is None:
                    continue
                target = match.group(1)
                if target in may_use:
                    continue
                what = "an unknown folder" if target not in ALLOWED else "a folder it may not use"
                yield (f"{path}:{number}: {name} -> {target} ({what}): {line.strip()}")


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
