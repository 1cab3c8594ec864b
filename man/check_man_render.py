#!/usr/bin/env python3
"""Renders every installed manual page as a user's `man` does, in each locale a
machine is likely to run (C: ASCII, C.UTF-8, ru_RU.UTF-8) at 80 and 100 columns,
English and Russian, and fails on any groff warning, a line wider than the
terminal, or a word of the page's source that the rendering lost (in the C locale
a Cyrillic word is expected in the Latin letters of the fallback table).

Usage: check_man_render.py MANROOT FALLBACK
MANROOT is laid out as installed: man1/NAME.1.gz (English), ru/man1/NAME.1.gz.
"""
import collections
import gzip
import os
import re
import subprocess
import sys
import unicodedata

LOCALES = ["C", "C.UTF-8", "ru_RU.UTF-8"]
WIDTHS = [80, 100]
LANGS = {"en": "man1", "ru": "ru/man1"}
# Macros whose arguments are printed text; other requests carry no words.
TEXT_MACROS = {"B", "I", "BR", "BI", "IR", "RB", "RI", "IB", "SH", "SS", "TH", "IP", "TQ"}

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def fallback_table(path):
    table = {}
    for line in open(path, encoding="utf-8"):
        m = re.match(r"\.fchar \\\[u([0-9A-F_]+)\] (.*)$", line.rstrip("\n"))
        if m:
            glyph = "".join(chr(int(code, 16)) for code in m.group(1).split("_"))
            text = m.group(2).replace("\\[aq]", "'").replace("\\&", "")
            table[unicodedata.normalize("NFC", glyph)] = text
    if not table:
        sys.exit("no .fchar line in " + path)
    return table


ESCAPE = re.compile(r'\\(["#].*|f(\[[^]]*\]|\(..|.)|s[+-]?\d+|\(..|\[[^]]*\]|\*(\(..|\[[^]]*\]|.)|.)')


def unescape(text):
    def replace(m):
        e = m.group(1)
        if e[0] in "\"#fs":  # a comment, a font or size change: no word break
            return ""
        if e[0] in "([*":  # a glyph or string: a break, whatever it shows
            return " "
        return {"-": "-", "e": "\\"}.get(e, "")
    return ESCAPE.sub(replace, text)


def source_text(page):
    """The words of a page as its author wrote them, markup left out."""
    out = []
    for line in gzip.open(page, "rt", encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith((".", "'")):
            m = re.match(r"[.']\s*(\S+)\s*(.*)", line)
            if not m or m.group(1) not in TEXT_MACROS:
                continue
            line = m.group(2).replace('"', " ")
        out.append(unescape(line))
    return "\n".join(out)


def words(text):
    """Runs of letters (with their combining marks), case folded, counted."""
    text = unicodedata.normalize("NFC", text)
    letters = "".join(c if unicodedata.category(c)[0] in "LM" else " " for c in text)
    return collections.Counter(w.casefold() for w in letters.split())


def transliterate(text, table):
    """As the ASCII device shows the text: Cyrillic through the table; another
    letter (a Greek one) becomes groff's own name for it, so it only separates."""
    text = unicodedata.normalize("NFC", text)
    return "".join(table.get(ch, ch if ch.isascii() else " ") for ch in text)


def man(args, loc, width):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("LC_", "LANG", "MAN")) and k not in ("PAGER",)}
    env.update(LC_ALL=loc, MANWIDTH=str(width), MANPATH=root)
    return subprocess.run(["man"] + args, env=env, capture_output=True)


def installed_locales():
    out = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    return {re.sub(r"\.utf-?8$", ".utf8", name.lower()) for name in out}


root, fallback = sys.argv[1], sys.argv[2]
table = fallback_table(fallback)
have = installed_locales()
for loc in LOCALES:
    if re.sub(r"\.utf-?8$", ".utf8", loc.lower()) not in have:
        fail(f"locale {loc} is not generated (scripts/deps.sh makes it)")
names = {lang: sorted(n[:-5] for n in os.listdir(os.path.join(root, d)) if n.endswith(".1.gz"))
         for lang, d in LANGS.items()}
if names["en"] != names["ru"]:
    fail(f"English pages {names['en']} and Russian pages {names['ru']} differ")
if not names["en"]:
    fail("no page under " + root)
rendered = 0
for lang, folder in LANGS.items():
    for name in names[lang]:
        page = os.path.join(root, folder, name + ".1.gz")
        text = source_text(page)
        for loc in [l for l in LOCALES if re.sub(r"\.utf-?8$", ".utf8", l.lower()) in have]:
            found = man(["-w", "-L", lang, name], loc, 80).stdout.decode().strip()
            if found != page:
                fail(f"{loc}: man -L {lang} {name} finds '{found}', not {page}")
                continue
            ascii_only = loc == "C"
            expected = words(transliterate(text, table) if ascii_only else text)
            for width in WIDTHS:
                where = f"{name}.1 ({lang}) in {loc} at {width} columns"
                shown = man(["--warnings=w", "-L", lang, name], loc, width)
                rendered += 1
                if shown.returncode != 0 or shown.stderr:
                    fail(f"{where}: exit {shown.returncode}\n{shown.stderr.decode(errors='replace')}")
                out = shown.stdout.decode("ascii" if ascii_only else "utf-8", errors="replace")
                wide = [l for l in out.splitlines() if len(l) > width]
                if wide:
                    fail(f"{where}: {len(wide)} lines wider than the terminal, first: {wide[0]!r}")
                # Unhyphenated, so that every word stands whole.
                plain = man(["--nh", "-L", lang, name], loc, width).stdout.decode(
                    "ascii" if ascii_only else "utf-8", errors="replace")
                lost = expected - words(plain)
                if lost:
                    fail(f"{where}: words lost: {' '.join(sorted(lost.elements()))}")
print(f"{rendered} renderings of {len(names['en'])} pages in two languages checked")
sys.exit(1 if failures else 0)
