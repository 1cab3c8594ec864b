#!/usr/bin/env python3
"""Texts for people live at the edges: no string or character literal in a core folder
below holds Cyrillic. Comments may; tests (any tests/ folder) are not checked. A core
reports typed faults, and a texts library (files/texts, archive/texts, link/texts, the
viewer's viewer/*/text) words them. Every viewer/*/core folder is checked, a new one too.
"""
import os
import re
import subprocess
import sys

# The folders without texts for people, and the texts folders inside them.
CORES = ["files", "archive/core", "measurement", "link/session", "link/protocol", "viewer/graph/core",
         "viewer/reports/core", "viewer/archive/core", "stations/core", "stations/metrics", "stations/mqtt"]
EDGES = ["files/texts", "stations/mqtt/texts"]

CYRILLIC = re.compile("[\u0400-\u04ff]")
RAW_OPEN = re.compile(r'R"([^ ()\\\t\v\f\n]{0,16})\(')


def literals(text):
    """(line, literal) for every string and character literal, comments skipped."""
    i, n, line = 0, len(text), 1
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
        elif c == "R" and RAW_OPEN.match(text, i) and (i == 0 or not text[i - 1].isalnum() or text[i - 1] in "uUL8"):
            m = RAW_OPEN.match(text, i)
            close = ")" + m.group(1) + '"'
            end = text.find(close, m.end())
            end = n if end < 0 else end + len(close)
            yield line, text[i:end]
            line += text.count("\n", i, end)
            i = end
        elif c in "\"'":
            # A ' inside a number is a digit separator (1'000), not a character.
            if c == "'" and i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_"):
                j = i - 1
                while j > 0 and (text[j - 1].isalnum() or text[j - 1] == "_"):
                    j -= 1
                if text[j].isdigit():
                    i += 1
                    continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            yield line, text[i:j + 1]
            i = j + 1
        else:
            i += 1


def checked(path):
    parts = path.split("/")
    if "tests" in parts or not path.endswith((".cpp", ".h")):
        return False
    inside = lambda folders: any(path.startswith(f + "/") for f in folders)
    return inside(CORES) and not inside(EDGES)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    viewer = os.path.join(root, "viewer")
    for name in sorted(os.listdir(viewer)):
        if os.path.isdir(os.path.join(viewer, name, "core")) and f"viewer/{name}/core" not in CORES:
            CORES.append(f"viewer/{name}/core")
    out = subprocess.run(["git", "ls-files", "--", *CORES], cwd=root, check=True, capture_output=True,
                         text=True).stdout
    problems, files = [], 0
    for path in sorted(p for p in out.split() if checked(p)):
        files += 1
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for line, lit in literals(f.read()):
                if CYRILLIC.search(lit):
                    problems.append(f"{path}:{line}: {lit[:60]}")
    if problems:
        print("Russian texts in a core (they belong in a texts library):", file=sys.stderr)
        for p in problems:
            print("  " + p, file=sys.stderr)
        return 1
    print(f"{files} core files, no texts for people in them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
