#!/usr/bin/env python3
"""The tree's layers are checked like its behaviour: every project #include "…" of a
library or a program must follow the table below, and the table must have no cycle.

A folder may include its own headers, those of the folders it uses, and theirs in
turn; nothing else of the project. Tests (any tests/ folder), benchmarks and the fuzz
harnesses build fixtures from any folder and are not checked. A new folder joins the
table before its first include.
"""
import os
import re
import subprocess
import sys

# folder: the folders it uses (the ground floor first, the programs last)
TABLE = """
files:
files/texts:          files
command_line:         files
measurement:          files
output:
translations:
rad_version.h:
archive/core:         measurement
archive/texts:        archive/core files/texts
link/protocol:        files
link/session:         link/protocol files/texts
link/texts:           link/session archive/texts
link/host:            link/texts
link/ui:              link/host archive/texts translations
viewer/data/text:     measurement files/texts
viewer/data/ui:       viewer/data/text
viewer/graph/core:    viewer/data/text
viewer/graph/text:    viewer/graph/core
viewer/graph/ui:      viewer/graph/text
viewer/reports/core:  viewer/data/text output
viewer/reports/text:  viewer/reports/core
viewer/reports/ui:    viewer/reports/text viewer/graph/ui
viewer/archive/text:  measurement
viewer/archive/core:  archive/texts viewer/archive/text viewer/reports/text
viewer/archive/ui:    viewer/archive/core
stations/core:        archive/core measurement viewer/reports/core files output
stations/texts:       stations/core archive/texts viewer/reports/text files/texts
stations/metrics:     stations/core archive/core measurement files
stations/mqtt:        stations/core stations/texts archive/core measurement output
stations/mqtt/texts:  stations/mqtt files files/texts
viewer/stations/text: stations/texts viewer/reports/text
viewer/stations/core: viewer/stations/text viewer/archive/core
viewer/stations/ui:   viewer/stations/core
viewer/shell:         viewer/archive/ui viewer/stations/ui viewer/reports/ui viewer/data/ui translations rad_version.h
programs/orissim:     files/texts rad_version.h command_line
programs/radarchive:  stations/texts stations/metrics stations/mqtt/texts output viewer/archive/core viewer/reports/core viewer/graph/ui rad_version.h command_line programs/radreport
programs/radcomm:     link/ui rad_version.h command_line
programs/radcomm-passwd: link/host rad_version.h command_line
programs/radgen:      measurement files/texts rad_version.h command_line
programs/radlink:     output link/host archive/texts rad_version.h command_line
programs/radplot:     viewer/shell command_line
programs/radreport:   output viewer/reports/ui rad_version.h command_line
"""

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def parse_table(text):
    uses = {}
    for line in text.strip().splitlines():
        folder, _, rest = line.partition(":")
        uses[folder.strip()] = rest.split()
    return uses


def reachable(uses):
    """Each folder with every folder it may include; a cycle is reported."""
    reach, problems = {}, []
    for start in uses:
        seen, todo = set(), list(uses[start])
        while todo:
            f = todo.pop()
            if f not in uses:
                problems.append(f"table: {start} uses {f}, which the table does not list")
                continue
            if f == start:
                problems.append(f"table: {start} reaches itself (a cycle)")
            if f not in seen:
                seen.add(f)
                todo.extend(uses[f])
        reach[start] = seen | {start}
    return reach, sorted(set(problems))


def folder_of(path, uses):
    """The table's folder a path lies in (the longest that holds it), or None."""
    best = None
    for f in uses:
        if path == f or path.startswith(f + "/"):
            if best is None or len(f) > len(best):
                best = f
    return best


def is_test(path):
    parts = path.split("/")
    return "tests" in parts or parts[0] in ("bench", "tests")


def sources(root):
    try:
        out = subprocess.run(["git", "ls-files", "--", "*.cpp", "*.h"], cwd=root, check=True,
                             capture_output=True, text=True).stdout
        return out.split()
    except (OSError, subprocess.CalledProcessError):
        found = []
        for d, dirs, names in os.walk(root):
            dirs[:] = [x for x in dirs if not x.startswith((".", "build"))]
            found += [os.path.relpath(os.path.join(d, n), root) for n in names if n.endswith((".cpp", ".h"))]
        return found


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    uses = parse_table(TABLE)
    reach, problems = reachable(uses)
    for path in sorted(sources(root)):
        if is_test(path):
            continue
        own = folder_of(path, uses)
        if own is None:
            problems.append(f"{path}: its folder is not in the table of scripts/check-layers.py")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1)
                to = folder_of(target, uses)
                if to is None or is_test(target):
                    problems.append(f"{path}:{number}: includes {target}, which is in no library of the table")
                elif to not in reach[own]:
                    problems.append(f"{path}:{number}: includes {target}, but {own} may not use {to}")
    if problems:
        print("Includes across the layers (scripts/check-layers.py):", file=sys.stderr)
        for p in problems:
            print("  " + p, file=sys.stderr)
        return 1
    print(f"{len(uses)} folders, every include follows the table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
