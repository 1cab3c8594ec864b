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
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

SKIP = 77
START = "The set-up on the computer that holds the archive"


def fail(why):
    print("FAIL: " + why)
    sys.exit(1)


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


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def http_get(url):
    try:
        with urllib.request.urlopen(url, timeout=5) as r:
            return r.read().decode()
    except OSError:
        return None


def wait_for(condition, what, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    fail("waited %d s for %s" % (seconds, what))


class Walk:
    def __init__(self, bindir, srcdir):
        self.bin, self.src = bindir, srcdir
        self.root = tempfile.mkdtemp(prefix="rad_readme_prometheus_")
        os.chmod(self.root, 0o755)
        self.servers = []
        self.exporter_port = free_port()
        self.archive = os.path.join(self.root, "archive.sqlite")
        self.env = dict(os.environ, PATH=bindir + ":/usr/bin:/bin", TZ="UTC", LANG="C.UTF-8",
                        USER=getpass.getuser(), RADON_ARCHIVE=self.archive)

    def literal(self, command):
        """The system's folders as the scratch folder's, the exporter's port as the test's."""
        for system, scratch in (("/var/lib/radon-metrics", "radon-metrics"),
                                ("/var/lib/prometheus/node-exporter", "node-exporter"),
                                ("/var/lib/prometheus/metrics2", "metrics2"), ("/tmp/radon", "tmp/radon")):
            command = command.replace(system, os.path.join(self.root, scratch))
        command = command.replace("localhost:9100", "127.0.0.1:%d" % self.exporter_port)
        return re.sub(r"(^|&& |; )sudo ", r"\1", command)

    def sh(self, command):
        r = subprocess.run(["bash", "-c", command], env=self.env, capture_output=True, text=True, timeout=300)
        if r.returncode != 0:
            fail("`%s` exit %d\n%s%s" % (command, r.returncode, r.stdout, r.stderr))
        return r.stdout

    def start(self, command, what):
        p = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=self.env)
        self.servers.append(p)
        return p

    def close(self):
        for p in self.servers:
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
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

    def exporter(self):
        """Node exporter as Debian's service runs it, on the test's port and folder."""
        self.start(["prometheus-node-exporter", "--web.listen-address=127.0.0.1:%d" % self.exporter_port,
                    "--collector.disable-defaults", "--collector.textfile",
                    "--collector.textfile.directory=" + os.path.join(self.root, "node-exporter")], "node exporter")
        wait_for(lambda: http_get("http://127.0.0.1:%d/metrics" % self.exporter_port), "node exporter")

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
                command = self.literal(command)
                if "chown" in command and "prometheus:" in command and os.geteuid() != 0:
                    continue  # only root gives files away; the blocks stay the user's
                if number == 6 and len(self.servers) == 0:
                    self.exporter()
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
        config = os.path.join(self.root, "prometheus.yml")
        with open(config, "w") as f:
            f.write("scrape_configs: []\n")
        port = free_port()
        server = self.start(["prometheus", "--config.file=" + config,
                             "--storage.tsdb.path=" + os.path.join(self.root, "metrics2"),
                             "--storage.tsdb.retention.time=30y", "--web.listen-address=127.0.0.1:%d" % port],
                            "prometheus")
        base = "http://127.0.0.1:%d" % port

        def ready():
            if server.poll() is not None:
                fail("prometheus ended: %s" % server.stderr.read().decode()[-2000:])
            return http_get(base + "/-/ready")

        wait_for(ready, "prometheus to be ready", 120)
        ends = sorted(m["end"] for m in ms if m["activity_bq_m3"] is not None)
        at = calendar.timegm(time.strptime(last["end"], "%Y-%m-%dT%H:%M:%S"))
        first = calendar.timegm(time.strptime(ends[0], "%Y-%m-%dT%H:%M:%S"))
        query = 'radon_activity_bq_per_m3{instrument="400"}[%ds]' % (at - first + 1)
        answer = json.loads(http_get(base + "/api/v1/query?" + urllib.parse.urlencode(
            {"query": query, "time": at})) or "{}")
        if answer.get("status") != "success" or len(answer["data"]["result"]) != 1:
            fail("%s: prometheus answers %s" % (query, answer))
        values = answer["data"]["result"][0]["values"]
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
