"""What the Prometheus tests share: free loopback ports, waiting for a condition (never
for a time), HTTP reads, and the servers they start and stop by their process."""
import json
import os
import shutil
import socket
import subprocess
import sys
import time
import urllib.parse
import urllib.request

SKIP = 77


def fail(why):
    print("FAIL: " + why)
    sys.exit(1)


def need(*tools):
    for tool in tools:
        if not shutil.which(tool):
            print("SKIP: %s is not installed (scripts/deps.sh installs it)" % tool)
            sys.exit(SKIP)


def wait_for(condition, what, seconds=60):
    """condition() until it gives something true; under load a server takes its time."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    fail("waited %d s for %s" % (seconds, what))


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


class Servers:
    def __init__(self, env):
        self.env = env
        self.started = []

    def start(self, command):
        p = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=self.env)
        self.started.append(p)
        return p

    @staticmethod
    def stop(p):
        if p.poll() is not None:
            return
        p.terminate()
        try:
            p.wait(timeout=30)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()

    def close(self):
        for p in self.started:
            self.stop(p)

    def node_exporter(self, folder):
        """Node exporter serving the textfiles of `folder` alone; its /metrics URL."""
        port = free_port()
        p = self.start(["prometheus-node-exporter", "--web.listen-address=127.0.0.1:%d" % port,
                        "--collector.disable-defaults", "--collector.textfile",
                        "--collector.textfile.directory=" + folder])
        url = "http://127.0.0.1:%d/metrics" % port

        def up():
            if p.poll() is not None:
                fail("node exporter ended: %s" % p.stderr.read().decode()[-2000:])
            return http_get(url)

        wait_for(up, "node exporter")
        return p, url

    def prometheus(self, storage, folder):
        """Prometheus on the blocks of `storage`, scraping nothing and keeping 30 years;
        its base URL once ready."""
        config = os.path.join(folder, "prometheus.yml")
        with open(config, "w") as f:
            f.write("scrape_configs: []\n")
        port = free_port()
        p = self.start(["prometheus", "--config.file=" + config, "--storage.tsdb.path=" + storage,
                        "--storage.tsdb.retention.time=30y", "--web.listen-address=127.0.0.1:%d" % port])
        base = "http://127.0.0.1:%d" % port

        def ready():
            if p.poll() is not None:
                fail("prometheus ended: %s" % p.stderr.read().decode()[-2000:])
            return http_get(base + "/-/ready")

        wait_for(ready, "prometheus to be ready", 120)
        return p, base


def raw_samples(base, metric, instrument, first, last):
    """{Unix time: value} of every sample of the series from `first` to `last`: a range
    selector evaluated at `last`."""
    query = '%s{instrument="%d"}[%ds]' % (metric, instrument, last - first + 1)
    answer = json.loads(http_get(base + "/api/v1/query?" + urllib.parse.urlencode({"query": query, "time": last}))
                        or "{}")
    if answer.get("status") != "success" or len(answer["data"]["result"]) != 1:
        fail("%s: prometheus answers %s" % (query, answer))
    return {int(float(t)): float(v) for t, v in answer["data"]["result"][0]["values"]}
