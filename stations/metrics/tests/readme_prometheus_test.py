"""The README's Prometheus set-up, run as its numbered list says: the commands are taken
from the list itself, with the system's folders put in a scratch folder, node exporter
and Prometheus started here on free loopback ports where the list has them running as
services, and the timer's service run by its own ExecStart where the list enables it
(no systemd in the test's container). The packages of step 1 must be the ones
scripts/deps.sh installs. At the end node exporter serves the archive's last
measurement, and Prometheus, on the blocks the backfill made, holds the whole record of
the same series.

Usage: readme_prometheus_test.py BIN_DIR SOURCE_DIR   (exit 77: a tool missing)
"""
import calendar
import getpass
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from servers import SKIP, Servers, fail, raw_samples

START = "The set-up on the computer that holds the archive"


def readme_steps(path):
    """[(number, commands)]: the numbered list after START, each item with the code spans
    that begin one of its lines."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    start = next(i for i, line in enumerate(lines) if line.startswith(START))
    steps, seen = [], False
    for line in lines[start + 1:]:
        item = re.match(r"(\d+)\. ", line)
        if item:
            steps.append((int(item[1]), []))
            seen = True
        elif steps and line.startswith("   "):
            command = re.match(r"\s+`([^`]+)`$", line)
            if command:
                steps[-1][1].append(command[1])
        elif seen and line.strip() == "" and steps:
            break
    return steps


class Walk:
    def __init__(self, bindir, srcdir):
        self.bin, self.src = bindir, srcdir
        self.root = tempfile.mkdtemp(prefix="rad_readme_prometheus_")
        os.chmod(self.root, 0o755)
        self.exporter_url = None
        self.archive = os.path.join(self.root, "archive.sqlite")
        self.env = dict(os.environ, PATH=bindir + ":/usr/bin:/bin", TZ="UTC", LANG="C.UTF-8",
                        USER=getpass.getuser(), RADON_ARCHIVE=self.archive)
        self.servers = Servers(self.env)

    def literal(self, command):
        """The system's folders as the scratch folder's, the exporter's port as the test's."""
        for system, scratch in (("/var/lib/radon-metrics", "radon-metrics"),
                                ("/var/lib/prometheus/node-exporter", "node-exporter"),
                                ("/var/lib/prometheus/metrics2", "metrics2"), ("/tmp/radon", "tmp/radon")):
            command = command.replace(system, os.path.join(self.root, scratch))
        if self.exporter_url:
            command = command.replace("http://localhost:9100/metrics", self.exporter_url)
        return re.sub(r"(^|&& |; )sudo ", r"\1", command)

    def sh(self, command):
        r = subprocess.run(["bash", "-c", command], env=self.env, capture_output=True, text=True, timeout=300)
        if r.returncode != 0:
            fail("`%s` exit %d\n%s%s" % (command, r.returncode, r.stdout, r.stderr))
        return r.stdout

    def close(self):
        self.servers.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def packages(self, command):
        """Step 1 is not run: its packages must be those scripts/deps.sh installs."""
        named = command.split("apt-get install", 1)[1].split()
        with open(os.path.join(self.src, "scripts", "deps.sh")) as f:
            deps = f.read()
        for p in named:
            if not re.search(r"[( ]%s[ )\n]" % re.escape(p), deps):
                fail("step 1 installs %s, which scripts/deps.sh does not" % p)
        for tool in ("promtool", "prometheus", "prometheus-node-exporter", "curl"):
            if not shutil.which(tool):
                print("SKIP: %s is not installed (scripts/deps.sh installs it)" % tool)
                sys.exit(SKIP)

    def service(self):
        """What the timer starts: the service's ExecStart with its Environment."""
        unit_dir = os.path.join(self.src, "programs", "radarchive", "systemd")
        with open(os.path.join(unit_dir, "radarchive-metrics.timer")) as f:
            if not re.search(r"^OnUnitActiveSec=1min$", f.read(), re.M):
                fail("the timer does not run the service every minute")
        with open(os.path.join(unit_dir, "radarchive-metrics.service.in")) as f:
            unit = f.read()
        env = dict(re.findall(r"^Environment=(\w+)=(\S+)$", unit, re.M))
        start = re.search(r"^ExecStart=(.*)$", unit, re.M)[1].replace("@RADARCHIVE_PATH@",
                                                                         os.path.join(self.bin, "radarchive"))
        for name, value in env.items():
            start = start.replace("${%s}" % name, self.literal(value))
        # The file of step 4 gone: what node exporter serves next is the service's.
        os.remove(self.literal(env["RADON_METRICS_FILE"]))
        self.sh(start)

    def walk(self):
        steps = readme_steps(os.path.join(self.src, "README.md"))
        if [n for n, _ in steps] != list(range(1, 8)):
            fail("the README's Prometheus set-up has steps %s" % [n for n, _ in steps])
        os.makedirs(os.path.join(self.root, "node-exporter"))
        os.makedirs(os.path.join(self.root, "metrics2"))
        os.makedirs(os.path.join(self.root, "tmp"))
        self.sh("radarchive add '%s'" % os.path.join(self.src, "samples"))
        served = None
        for number, commands in steps:
            for command in commands:
                if "apt-get install" in command:
                    self.packages(command)
                    continue
                if command.startswith("systemctl --user"):
                    if "enable --now radarchive-metrics.timer" in command:
                        self.service()
                    continue
                if number == 6 and not self.exporter_url:
                    # Node exporter as Debian's service runs it, on the test's port and folder.
                    self.exporter_url = self.servers.node_exporter(os.path.join(self.root, "node-exporter"))[1]
                command = self.literal(command)
                if "chown" in command and "prometheus:" in command and os.geteuid() != 0:
                    continue  # only root gives files away; the blocks stay the user's
                out = self.sh(command)
                if command.startswith("curl"):
                    served = out
        # Step 4 and the service wrote the file, node exporter reads it through the link.
        ms = json.loads(self.sh("radarchive --json measurements --instrument 400"))["measurements"]
        last = max((m for m in ms if m["activity_bq_m3"] is not None), key=lambda m: m["end"])
        line = 'radon_activity_bq_per_m3{instrument="400"} %d' % last["activity_bq_m3"]
        if not served or line not in served.splitlines():
            fail("step 6 does not show %r:\n%s" % (line, served))
        self.history(ms, last)

    def history(self, ms, last):
        """Prometheus, with the README's retention, on the storage step 7 filled."""
        base = self.servers.prometheus(os.path.join(self.root, "metrics2"), self.root)[1]
        ends = sorted(m["end"] for m in ms if m["activity_bq_m3"] is not None)
        at = calendar.timegm(time.strptime(last["end"], "%Y-%m-%dT%H:%M:%S"))
        first = calendar.timegm(time.strptime(ends[0], "%Y-%m-%dT%H:%M:%S"))
        values = sorted(raw_samples(base, "radon_activity_bq_per_m3", 400, first, at).items())
        # The whole record: as many samples as distinct ends, the last one the textfile's.
        if len(values) != len(set(ends)) or float(values[-1][1]) != last["activity_bq_m3"]:
            fail("prometheus holds %d samples ending in %s; the archive %d ending in %d" %
                 (len(values), values[-1], len(set(ends)), last["activity_bq_m3"]))


if __name__ == "__main__":
    walk = Walk(sys.argv[1], sys.argv[2])
    try:
        walk.walk()
    finally:
        walk.close()
    print("the README's Prometheus set-up works as written")
