"""radarchive metrics with the real Prometheus tools, each started and stopped here on
loopback ports found free: promtool checks the exposition; node exporter serves the
textfile, whose values are the archive's as its own commands show them; the backfill
becomes blocks, and Prometheus started on them answers a query with the archive's
measurements. The bad inputs leave the old textfile as it was.

Usage: prometheus_test.py BIN_DIR SOURCE_DIR CASE   (CASE: check, node-exporter,
backfill, bad-input); exit 77 when a tool the case needs is not installed.
"""
import calendar
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from servers import SKIP, Servers, fail, http_get, need, raw_samples, wait_for

INSTRUMENT = 400
SAMPLE_LINE = re.compile(r'^([a-zA-Z_:][a-zA-Z0-9_:]*)(?:\{(.*)\})? (\S+)(?: (\S+))?$')
LABEL = re.compile(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)"')


def samples(text):
    """{(name, frozenset(labels)): value} of an exposition, comments skipped."""
    out = {}
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        m = SAMPLE_LINE.match(line)
        if not m:
            fail("not a sample line: %r" % line)
        out[(m[1], frozenset(LABEL.findall(m[2] or "")))] = float(m[3])
    return out


class Run:
    def __init__(self, bindir, srcdir):
        self.bin, self.src = bindir, srcdir
        self.root = tempfile.mkdtemp(prefix="rad_prometheus_")
        self.db = os.path.join(self.root, "archive.sqlite")
        # The instrument's clock is read in the process's zone: UTC here, so that the
        # archive's times as written are the Unix times Prometheus gets.
        self.env = dict(os.environ, TZ="UTC", LANG="C.UTF-8")
        self.servers = Servers(self.env)
        self.alerts = {"active": []}

    def radarchive(self, *args, check=True, stdout=subprocess.PIPE):
        r = subprocess.run([os.path.join(self.bin, "radarchive"), "--db", self.db] + list(args), env=self.env,
                           stdout=stdout, stderr=subprocess.PIPE, text=True, timeout=120)
        if check and r.returncode != 0:
            fail("radarchive %s: exit %d\n%s" % (" ".join(args), r.returncode, r.stderr))
        return r

    def json(self, *args):
        return json.loads(self.radarchive("--json", *args).stdout)

    def close(self):
        self.servers.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def fill(self):
        """Two downloads from the simulated instrument (new data, then nothing new), its
        clock 30 s ahead: attempts, an offset and measurements for every figure."""
        sim = subprocess.Popen([os.path.join(self.bin, "orissim"), "--image",
                                os.path.join(self.src, "samples", "whole-memory.rad"), "--clock-offset", "30"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.env)
        try:
            tty = sim.stdout.readline().decode().strip()
            for name in ("first.rad", "second.rad"):
                r = subprocess.run([os.path.join(self.bin, "radlink"), "--port", tty, "--db", self.db, "all",
                                    os.path.join(self.root, name)], env=self.env, capture_output=True, text=True,
                                   timeout=120)
                if r.returncode != 0:
                    fail("radlink: exit %d\n%s" % (r.returncode, r.stderr))
        finally:
            sim.kill()
            sim.wait()
        self.radarchive("add", os.path.join(self.src, "samples", "three-series.rad"))
        # An alert in force: the clock's 30 s beyond a limit of 10 (exit 8: alerts active).
        settings = os.path.join(self.root, "alerts.ini")
        with open(settings, "w") as f:
            f.write("[clock]\noffset_s=10\n")
        self.alerts = json.loads(self.radarchive("--json", "alerts", "--settings", settings, check=False).stdout)
        if not any(a["rule"] == "clock" for a in self.alerts["active"]):
            fail("no clock alert in force: %s" % self.alerts)

    def expected(self):
        """What the archive's own commands say of the instrument, as metrics."""
        ms = self.json("measurements", "--instrument", str(INSTRUMENT))["measurements"]
        last = max((m for m in ms if m["activity_bq_m3"] is not None), key=lambda m: m["end"])
        attempts = self.json("attempts", "--instrument", str(INSTRUMENT))["attempts"]
        conflicts = self.json("conflicts", "--instrument", str(INSTRUMENT))["conflicts"]
        latest = max(attempts, key=lambda a: (a["attempted_at"], a["id"]))
        at = calendar.timegm(time.strptime(latest["attempted_at"][:19], "%Y-%m-%dT%H:%M:%S"))
        end = calendar.timegm(time.strptime(last["end"], "%Y-%m-%dT%H:%M:%S"))
        # The status's own figures, as radarchive status gives them (it exits 8 or 9 for
        # an instrument in alarm or needing attention).
        status = json.loads(self.radarchive("--json", "status", "--instrument", str(INSTRUMENT), check=False).stdout)
        row = status["instruments"][0]
        label = ("instrument", str(INSTRUMENT))
        alerts = {}
        for a in self.alerts["active"]:
            level = ("level", str(a["level_bq_m3"] or 0))
            alerts[("radon_alert_active", frozenset([label, ("rule", a["rule"]), level]))] = 1
            alerts[("radon_alert_since_timestamp_seconds", frozenset([label, ("rule", a["rule"]), level]))] = \
                calendar.timegm(time.strptime(a["since"][:19], "%Y-%m-%dT%H:%M:%S"))
        return {
            **alerts,
            ("radon_state", frozenset([label, ("state", row["state"])])): 1,
            ("radon_longest_gap_seconds", frozenset([label])): row["longest_gap_s"],
            ("radon_gaps", frozenset([label])): len(row["gaps"]),
            ("radon_failed_attempts_in_a_row", frozenset([label])): row["failed_in_a_row"],
            ("radon_activity_bq_per_m3", frozenset([label])): last["activity_bq_m3"],
            ("radon_activity_uncertainty_bq_per_m3", frozenset([label])): last["error_bq_m3"],
            ("radon_last_measurement_end_timestamp_seconds", frozenset([label])): end,
            ("radon_last_contact_timestamp_seconds", frozenset([label])): at,
            ("radon_last_contact_result", frozenset([label, ("result", latest["result"])])): 1,
            ("radon_last_contact_result", frozenset([label, ("result", "failed")])): 0,
            ("radon_clock_offset_seconds", frozenset([label])): latest["clock_offset_s"],
            ("radon_conflicts_total", frozenset([label])): len(conflicts),
        }


def promtool_check(text, what):
    r = subprocess.run(["promtool", "check", "metrics"], input=text, capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        fail("promtool check metrics refuses %s:\n%s%s" % (what, r.stdout, r.stderr))


def case_check(run):
    need("promtool")
    run.fill()
    promtool_check(run.radarchive("metrics").stdout, "radarchive metrics")
    textfile = os.path.join(run.root, "radon.prom")
    run.radarchive("metrics", "--textfile", textfile)
    with open(textfile, encoding="utf-8") as f:
        promtool_check(f.read(), "the textfile")


def case_node_exporter(run):
    need("prometheus-node-exporter")
    run.fill()
    folder = os.path.join(run.root, "textfiles")
    os.makedirs(folder)
    run.radarchive("metrics", "--textfile", os.path.join(folder, "radon.prom"))
    exporter, url = run.servers.node_exporter(folder)

    def served():
        text = http_get(url)
        return text if text and "radon_activity_bq_per_m3" in text else None

    got = samples(wait_for(served, "node exporter to serve the textfile"))
    if any(k[0] == "node_textfile_scrape_error" and v != 0 for k, v in got.items()):
        fail("node exporter could not read the textfile")
    for key, value in run.expected().items():
        if got.get(key) != value:
            fail("%s%s: node exporter serves %s, the archive says %s" % (key[0], sorted(key[1]), got.get(key), value))
    # A new run is served as it is: one measurement more shows at the next scrape.
    run.radarchive("add", os.path.join(run.src, "samples", "one-series.rad"))
    run.radarchive("metrics", "--textfile", os.path.join(folder, "radon.prom"))
    expected = run.expected()
    wait_for(lambda: samples(http_get(url) or "").get(next(iter(expected))) == next(iter(expected.values())),
             "the new textfile to be served")
    run.servers.stop(exporter)


def case_backfill(run):
    need("promtool", "prometheus")
    run.fill()
    ms = [m for m in run.json("measurements", "--instrument", str(INSTRUMENT))["measurements"]
          if m["activity_bq_m3"] is not None]
    # A period inside the archive: --from and --to cut it as measurements does.
    start, end = ms[10]["start"], ms[-10]["start"]
    period = run.json("measurements", "--instrument", str(INSTRUMENT), "--from", start, "--to", end)["measurements"]
    want = {}
    for m in period:
        if m["activity_bq_m3"] is None or m["conflict"]:
            continue
        t = calendar.timegm(time.strptime(m["end"], "%Y-%m-%dT%H:%M:%S"))
        want.setdefault(t, (m["activity_bq_m3"], m["error_bq_m3"]))
    backfill = os.path.join(run.root, "backfill.om")
    with open(backfill, "w") as f:
        run.radarchive("metrics", "--openmetrics", "--from", start, "--to", end, stdout=f)
    with open(backfill) as f:
        if not f.read().endswith("# EOF\n"):
            fail("the backfill does not end in # EOF")
    storage = os.path.join(run.root, "tsdb")
    r = subprocess.run(["promtool", "tsdb", "create-blocks-from", "openmetrics", backfill, storage],
                       capture_output=True, text=True, timeout=300)
    if r.returncode != 0:
        fail("promtool refuses the backfill:\n%s%s" % (r.stdout, r.stderr))
    server, base = run.servers.prometheus(storage, run.root)
    for metric, index in (("radon_activity_bq_per_m3", 0), ("radon_activity_uncertainty_bq_per_m3", 1)):
        got = raw_samples(base, metric, INSTRUMENT, min(want), max(want))
        expected = {t: float(v[index]) for t, v in want.items()}
        if got != expected:
            missing = sorted(set(expected) - set(got))[:5]
            wrong = [(t, got[t], expected[t]) for t in sorted(got) if t in expected and got[t] != expected[t]][:5]
            fail("%s: %d samples, the archive %d; missing %s, differing %s" % (metric, len(got), len(expected),
                                                                              missing, wrong))
    run.servers.stop(server)


def case_bad_input(run):
    run.fill()
    folder = os.path.join(run.root, "textfiles")
    os.makedirs(folder)
    textfile = os.path.join(folder, "radon.prom")
    run.radarchive("metrics", "--textfile", textfile)
    with open(textfile, "rb") as f:
        old = f.read()

    def refused(args, status, words, what, db=None, env=None):
        command = [os.path.join(run.bin, "radarchive"), "--db", db or run.db, "metrics"] + args
        r = subprocess.run(command, env=env or run.env, capture_output=True, text=True, timeout=120)
        if r.returncode != status:
            fail("%s: exit %d, not %d\n%s" % (what, r.returncode, status, r.stderr))
        if words not in r.stderr:
            fail("%s: standard error says %r, not %r" % (what, r.stderr, words))
        with open(textfile, "rb") as f:
            if f.read() != old:
                fail("%s: the old textfile was changed" % what)
        if sorted(os.listdir(folder)) != ["radon.prom"]:
            fail("%s: left beside it: %s" % (what, os.listdir(folder)))

    damaged = os.path.join(run.root, "damaged.sqlite")
    with open(run.db, "rb") as f:
        head = f.read(4096)
    with open(damaged, "wb") as f:
        f.write(head + b"\xff" * 8192)
    refused(["--textfile", textfile], 2, "damaged.sqlite", "a damaged archive", db=damaged)
    refused(["--textfile", textfile, "--instrument", "7"], 7, "В архиве нет прибора 7", "an unknown instrument")
    # A folder of the archive's own: the archive is no textfile.
    refused(["--textfile", run.db], 6, "это файл архива", "the archive as the textfile")
    # Standard output that takes nothing: the scrape's text and the backfill alike.
    for args in (["metrics"], ["metrics", "--openmetrics"]):
        with open("/dev/full", "w") as full:
            r = run.radarchive(*args, check=False, stdout=full)
        if r.returncode != 6 or "Ошибка записи в стандартный вывод" not in r.stderr:
            fail("%s to /dev/full: exit %d\n%s" % (" ".join(args), r.returncode, r.stderr))
    if os.geteuid() != 0:
        os.chmod(folder, 0o555)
        try:
            refused(["--textfile", textfile], 6, "не записан: нет прав доступа. Прежний файл не изменён.",
                    "a folder closed to the user")
        finally:
            os.chmod(folder, 0o755)
        print("SKIP: the full folder needs root for a private tmpfs")
        sys.exit(SKIP)
    # Root writes anywhere: the folder closed to it is a read-only mount, the full one a
    # small tmpfs, each in a private mount namespace; the run's outcome is kept in the
    # folder's parent, which the namespace leaves alone.
    if subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode != 0:
        print("SKIP: unshare -m is not allowed here")
        sys.exit(SKIP)
    for what, mount, words in (
            ("a read-only folder", 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1"',
             "не записан: файловая система доступна только для чтения. Прежний файл не изменён."),
            ("a full folder", 'cp "$1/radon.prom" "$3/keep" && mount -t tmpfs -o size=8k tmpfs "$1" && '
             'cp "$3/keep" "$1/radon.prom" && (cat /dev/zero >"$1/filler" 2>/dev/null; true)',
             "не записан: нет места на диске. Прежний файл не изменён.")):
        script = (mount + ' || exit 99; "$2" --db "$4" metrics --textfile "$1/radon.prom" 2>"$3/err"; '
                  'echo $? >"$3/status"; cat "$1/radon.prom" >"$3/after"; rm -f "$1/filler"; ls -A "$1" >"$3/left"')
        ran = subprocess.run(["unshare", "-m", "sh", "-c", script, "sh", folder, os.path.join(run.bin, "radarchive"),
                              run.root, run.db], env=run.env, capture_output=True, text=True, timeout=120)
        if ran.returncode == 99:
            print("SKIP: %s cannot be mounted here" % what)
            sys.exit(SKIP)

        def kept(name):
            with open(os.path.join(run.root, name), "rb") as f:
                return f.read()

        if kept("status") != b"6\n":
            fail("%s: exit %s\n%s" % (what, kept("status"), kept("err").decode()))
        if words not in kept("err").decode():
            fail("%s: standard error says %r, not %r" % (what, kept("err").decode(), words))
        if kept("after") != old:
            fail("%s: the old textfile was changed" % what)
        if kept("left") != b"radon.prom\n":
            fail("%s: left beside it: %r" % (what, kept("left")))


CASES = {"check": case_check, "node-exporter": case_node_exporter, "backfill": case_backfill,
         "bad-input": case_bad_input}

if __name__ == "__main__":
    bindir, srcdir, case = sys.argv[1:4]
    run = Run(bindir, srcdir)
    try:
        CASES[case](run)
    finally:
        run.close()
    print("ok: " + case)
