"""The README's MQTT set-up, run as its numbered list says: the broker's commands with
its files in a folder of this walk and its listener on a free loopback port, the
station's with the samples in its archive. systemctl is not here: step 3's restart
starts the walk's own mosquitto, and step 6 runs the publish service's ExecStart with the
environment its edit gives. A subscriber of the walk's own sees what the broker passes on.
"""
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from readme_walk import Walker, fail, readme_steps

START = "The MQTT set-up, step by step"


def wait_for(done, seconds=20):
    until = time.monotonic() + seconds
    while not done():
        if time.monotonic() > until:
            return False
        time.sleep(0.05)
    return True


def tool(name):
    return shutil.which(name) or shutil.which(name, path="/usr/sbin:/usr/local/sbin")


class Walk(Walker):
    def __init__(self, bindir, srcdir):
        self.bin, self.src = bindir, srcdir
        self.root = tempfile.mkdtemp(prefix="rad_readme_mqtt_")
        os.chmod(self.root, 0o711)
        self.etc = os.path.join(self.root, "etc-mosquitto")
        os.makedirs(os.path.join(self.etc, "conf.d"))
        os.chmod(self.etc, 0o755)
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        self.processes = []

    def env(self, who, **extra):
        home = os.path.join(self.root, who)
        os.makedirs(home, exist_ok=True)
        env = {"PATH": self.bin + ":/usr/bin:/bin:/usr/sbin:/sbin", "HOME": home, "LANG": "C.UTF-8",
               "XDG_CONFIG_HOME": os.path.join(home, ".config"), "XDG_DATA_HOME": os.path.join(home, ".local/share")}
        env.update(extra)
        return env

    def literal(self, command):
        command = command.replace("/etc/mosquitto", self.etc)
        command = command.replace("listener 1883", "listener %d 127.0.0.1" % self.port)
        command = command.replace("mqtt://broker.example", "mqtt://127.0.0.1:%d" % self.port)
        # The samples are of 2004: the example's date would pass them all over.
        return command.replace("--since 2026-01-01", "--since 2000-01-01")

    def start(self, argv, **kwargs):
        p = subprocess.Popen(argv, **kwargs)
        self.processes.append(p)
        return p

    def start_broker(self):
        conf = os.path.join(self.etc, "conf.d", "radon.conf")
        self.start([tool("mosquitto"), "-c", conf], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def accepts():
            with socket.socket() as s:
                return s.connect_ex(("127.0.0.1", self.port)) == 0
        if not wait_for(accepts):
            fail("mosquitto did not start on %s" % conf)

    def close(self):
        for p in self.processes:
            p.kill()
            p.wait()
        shutil.rmtree(self.root, ignore_errors=True)


def service_command(walk, overrides):
    """The publish service's ExecStart as systemd runs it: its environment (with the
    edit's), %E and %H and ${VAR} put in."""
    with open(os.path.join(walk.src, "programs/radarchive/systemd/radarchive-publish.service.in")) as f:
        unit = f.read()
    env = {}
    for line in unit.split("\n"):
        if line.startswith("Environment="):
            env.update(w.split("=", 1) for w in line[len("Environment="):].split())
    env.update(overrides)
    station = walk.env("station")
    special = {"%E": station["XDG_CONFIG_HOME"], "%H": socket.gethostname(), "%h": station["HOME"]}
    for k, v in env.items():
        for s, value in special.items():
            v = v.replace(s, value)
        env[k] = v
    command = re.search(r"^ExecStart=(.*)$", unit, re.M)[1].replace("@RADARCHIVE_PATH@",
                                                                     os.path.join(walk.bin, "radarchive"))
    return [re.sub(r"\$\{(\w+)\}", lambda m: env[m[1]], w) for w in command.split()]


def main():
    bindir, srcdir = sys.argv[1], sys.argv[2]
    if not tool("mosquitto") or not tool("mosquitto_passwd") or not tool("mosquitto_sub"):
        fail("mosquitto and mosquitto-clients are not installed (scripts/deps.sh installs them)")
    steps = readme_steps(os.path.join(srcdir, "README.md"), START, 5)
    everything = " ".join(c for _, _, commands in steps for c in commands)
    account = re.search(r"mosquitto_passwd -c -b \S+ (\w+) (\S+)", everything)
    if not account:
        fail("the list makes no broker account: %s" % everything)
    walk = Walk(bindir, srcdir)
    root = os.geteuid() == 0
    try:
        walk.must("station", "radarchive add %s/samples" % srcdir)
        listed = json.loads(walk.must("station", "radarchive --json list"))["instruments"]
        expected = sum(i["measurements"] for i in listed)
        sub_out = os.path.join(walk.root, "received")
        overrides = {}
        ran = []
        for n, text, commands in steps:
            who = "station" if text.startswith("At the station") else "broker"
            for command in commands:
                if command == "systemctl restart mosquitto":
                    # The walk's watcher may read everything; then the broker as configured.
                    walk.must("broker", "mosquitto_passwd -b %s/passwd watcher w4tch" % walk.etc)
                    with open(os.path.join(walk.etc, "acl"), "a") as f:
                        f.write("user watcher\ntopic read #\n")
                    if root:
                        walk.must("broker", "chown mosquitto %s/passwd %s/acl" % (walk.etc, walk.etc))
                    walk.start_broker()
                    walk.start([tool("mosquitto_sub"), "-h", "127.0.0.1", "-p", str(walk.port), "-u", "watcher",
                                "-P", "w4tch", "-q", "1", "-v", "-t", "radon/#", "-t", "homeassistant/#"],
                               stdout=open(sub_out, "w"), stderr=subprocess.DEVNULL)
                    time.sleep(0.5)  # mosquitto_sub says nothing when it has subscribed
                    ran.append((n, command))
                    continue
                if command.startswith("systemctl --user enable --now radarchive-publish.timer"):
                    edit = re.search(r"`Environment=([^`]+)`", text)
                    overrides = dict(w.split("=", 1) for w in walk.literal(edit[1]).split()) if edit else {}
                    argv = service_command(walk, overrides)
                    r = subprocess.run(argv, env=walk.env("station"), stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True, timeout=120)
                    if r.returncode != 0:
                        fail("the publish service's `%s` exit %d\n%s" % (" ".join(argv), r.returncode, r.stderr))
                    ran.append((n, " ".join(argv)))
                    continue
                if command.startswith("chown ") and not root:
                    continue
                walk.must(who, walk.literal(command))
                ran.append((n, command))

        def received(kind):
            with open(sub_out, encoding="utf-8", errors="replace") as f:
                return [line for line in f if line.split(" ", 1)[0].endswith(kind)]
        if not wait_for(lambda: len({json.loads(line.split(" ", 1)[1])["key"]
                                     for line in received("/measurement")}) == expected):
            fail("the broker passed on %d measurements, not the archive's %d"
                 % (len(received("/measurement")), expected))
        creds = os.path.join(walk.env("station")["XDG_CONFIG_HOME"], "radon", "mqtt-credentials")
        if os.stat(creds).st_mode & 0o077:
            fail("the credentials file is open to others: %o" % os.stat(creds).st_mode)
        station = overrides.get("RADON_MQTT_STATION")
        if not station or not all(line.startswith("radon/%s/" % station) for line in received("/measurement")):
            fail("the measurements are not under the station's topics: %s" % received("/measurement")[:1])
        if not wait_for(lambda: len(received("/config")) >= 3 * len(listed)):
            fail("no Home Assistant discovery came: %s" % received("/config"))
        # The hourly run after the first sent nothing again: its states came, no measurement.
        if not wait_for(lambda: len(received("/state")) >= 2 * len(listed)):
            fail("the service's run sent no state")
        if len(received("/measurement")) != expected:
            fail("a run sent measurements again: %d, not %d" % (len(received("/measurement")), expected))
        timer = os.path.join(srcdir, "programs/radarchive/systemd/radarchive-publish.timer")
        with open(timer) as f:
            if not re.search(r"^OnCalendar=", f.read(), re.M):
                fail("the publish timer has no OnCalendar")
    finally:
        walk.close()
    print("%d steps, %d commands run as written" % (len(steps), len(ran)))


if __name__ == "__main__":
    main()
