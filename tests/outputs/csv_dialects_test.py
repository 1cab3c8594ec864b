#!/usr/bin/env python3
"""Every CSV the programs write (radreport --csv, radarchive measurements --csv), in
both dialects, opened as a script or a spreadsheet opens it: Python's csv module with
the dialect's separator and encoding. The bytes keep the dialect (byte order mark,
line ends), both dialects read back the same table, and its numbers are those of
radarchive's JSON for the same measurements.

Usage: csv_dialects_test.py BINDIR SOURCEDIR
"""
import csv
import io
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_programs import Programs  # noqa: E402

BOM = b"\xef\xbb\xbf"
# dialect: (separator, decimal mark, byte order mark, line end or None for the program's own)
DIALECTS = {"plain": (",", ".", False, None), "excel-ru": (";", ",", True, b"\r\n")}
# program: its plain line end
PLAIN_LINE_END = {"radreport": b"\r\n", "radarchive": b"\n"}

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
        print("FAIL: " + message)


def read_table(data, dialect, where):
    """The rows as Python's csv module reads them, with the dialect's numbers made
    Python's: a decimal comma read as a point."""
    separator, decimal, bom, _ = DIALECTS[dialect]
    check(data.startswith(BOM) == bom, "%s: byte order mark %s" % (where, "missing" if bom else "not wanted"))
    text = data.decode("utf-8-sig" if bom else "utf-8")
    rows = list(csv.reader(io.StringIO(text, newline=""), delimiter=separator, strict=True))
    header, body = rows[0], rows[1:]
    for row in body:
        check(len(row) == len(header), "%s: a row of %d fields under %d names: %r" % (where, len(row), len(header), row))
    return header, [[cell.replace(decimal, ".") for cell in row] for row in body]


def line_ends(data, wanted, where):
    lines = data.split(b"\n")
    check(lines[-1] == b"", "%s: the last line is not ended" % where)
    crlf = all(line.endswith(b"\r") for line in lines[:-1])
    check(crlf == (wanted == b"\r\n") and (crlf or all(b"\r" not in line for line in lines)),
          "%s: lines not ended by %r" % (where, wanted))


def main():
    p = Programs(sys.argv[1], sys.argv[2])
    db = p.path("archive.sqlite")
    tables = {}
    try:
        status, _, err = p.run("radarchive", ["--db", db, "add", p.sample("one-series.rad"), p.sample("bad-record.rad")])
        check(status == 0, "radarchive add: exit %d %r" % (status, err))
        runs = {
            "radreport": lambda dialect, out: ["radreport", [p.sample("one-series.rad"), "--series", "1", "--csv", out,
                                                             "--csv-dialect", dialect]],
            "radarchive": lambda dialect, out: ["radarchive", ["--db", db, "measurements", "--instrument", "400",
                                                               "--csv", out, "--csv-dialect", dialect]],
        }
        for program, make in runs.items():
            for dialect in DIALECTS:
                for out in (p.path("%s-%s.csv" % (program, dialect)), "-"):
                    where = "%s --csv %s --csv-dialect %s" % (program, out, dialect)
                    name, args = make(dialect, out)
                    status, stdout, err = p.run(name, args)
                    check(status == 0, "%s: exit %d %r" % (where, status, err))
                    if out == "-":
                        data = stdout
                    else:
                        with open(out, "rb") as f:
                            data = f.read()
                    line_ends(data, DIALECTS[dialect][3] or PLAIN_LINE_END[program], where)
                    tables[(program, dialect, out == "-")] = read_table(data, dialect, where)
            # One table in every dialect, to a file and to standard output.
            first = tables[(program, "plain", False)]
            check(len(first[1]) > 20, "%s: only %d rows" % (program, len(first[1])))
            for key, table in tables.items():
                if key[0] == program:
                    check(table == first, "%s: %s reads back otherwise than plain" % (program, key))
        # The numbers are the archive's, measurement by measurement.
        status, out, _ = p.run("radarchive", ["--db", db, "--json", "measurements", "--instrument", "400"])
        stored = {(m["start"], m["end"]): m for m in json.loads(out)["measurements"]}
        for program in runs:
            header, body = tables[(program, "excel-ru", False)]
            col = {name: i for i, name in enumerate(header)}
            activities = 0
            for row in body:
                m = stored.get((row[col["start"]], row[col["end"]]))
                check(m is not None, "%s: no stored measurement %r" % (program, row))
                if m is None:
                    continue
                check(int(row[col["exposure_s"]]) == m["exposure_s"], "%s: exposure of %r" % (program, row))
                for field in ("activity_bq_m3", "error_bq_m3"):
                    read = float(row[col[field]]) if row[col[field]] else None
                    check(read == m[field], "%s: %s %r, archive %r" % (program, field, read, m[field]))
                activities += m["activity_bq_m3"] is not None
            check(activities > 20, "%s: only %d activities compared" % (program, activities))
        # A wrong dialect is wrong use, before anything is written.
        for name, args, status_wanted in (
                ("radreport", [p.sample("one-series.rad"), "--series", "1", "--csv", p.path("x.csv"), "--csv-dialect",
                               "excel"], 2),
                ("radarchive", ["--db", db, "measurements", "--instrument", "400", "--csv", p.path("x.csv"),
                                "--csv-dialect", "excel"], 1)):
            status, _, err = p.run(name, args)
            check(status == status_wanted and "excel-ru" in err.decode(), "%s --csv-dialect excel: exit %d %r" % (
                name, status, err.decode()))
            check(not os.path.exists(p.path("x.csv")), "%s --csv-dialect excel wrote a file" % name)
    finally:
        p.close()
    print("%d CSV files read in %d dialects" % (len(tables), len(DIALECTS)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
