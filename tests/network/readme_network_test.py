"""The README's network set-up, run as its numbered list says: the commands are taken
from the list itself, each where its step says (the server, the station, the viewer),
with the server's address and the database's name put in for the example's. The
station downloads from the simulated instrument and pushes with its password in
~/.pgpass, the owner ingests, and radplot opens the period as the viewer.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

from readme_walk import Walker, fail, readme_steps, server_variables

# No systemd in the test's container: step 10 ingests by hand, as the list allows.
NOT_HERE = ("systemctl", "loginctl")
BARE_TITLE = "Визуализация данных"


class Walk(Walker):
    def __init__(self, bindir, srcdir):
        self.bin, self.src = bindir, srcdir
        self.root = tempfile.mkdtemp(prefix="rad_readme_walk_")
        self.pg = server_variables(srcdir)
        self.address = "127.0.0.1:" + self.pg["PGPORT"]
        self.database = "readme_walk_%d" % os.getpid()
        self.instrument = None
        self.simulator = None

    def env(self, who, **extra):
        home = os.path.join(self.root, who)
        os.makedirs(home, exist_ok=True)
        env = {"PATH": self.bin + ":/usr/bin:/bin", "HOME": home, "LANG": "C.UTF-8", "QT_QPA_PLATFORM": "offscreen",
               "XDG_CONFIG_HOME": os.path.join(home, ".config"), "XDG_DATA_HOME": os.path.join(home, ".local/share"),
               "XDG_RUNTIME_DIR": home}
        if who == "server":
            env.update(self.pg)
        env.update(extra)
        return env

    def literal(self, command):
        """The example's server, database and instrument replaced by this walk's."""
        # The database where the commands name it, not the station's folder ~/radon.
        for where in (r"(?<=createdb )", r"(?<=psql )", r"(?<=:///)", r"(?<=server\.example/)", r"(?<=:)"):
            command = re.sub(where + r"radon\b(?![/.])", self.database, command)
        command = command.replace("server.example:5432", self.address).replace("server.example", self.address)
        if self.instrument is not None:
            command = command.replace("--instrument 1234", "--instrument %d" % self.instrument)
        return command

    def start_instrument(self):
        """The station's COM1 leads to the simulated instrument, as radcomm.ini maps it."""
        self.simulator = subprocess.Popen([os.path.join(self.bin, "orissim")], stdout=subprocess.PIPE,
                                          stderr=subprocess.DEVNULL, env=self.env("station"))
        tty = self.simulator.stdout.readline().decode().strip()
        config = os.path.join(self.env("station")["XDG_CONFIG_HOME"], "radcomm")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "radcomm.ini"), "w") as f:
            f.write("[ports]\nCOM1=%s\n" % tty)

    def drop(self, roles):
        for statement in ["DROP DATABASE IF EXISTS %s WITH (FORCE)" % self.database] + \
                ["DROP ROLE IF EXISTS " + r for r in roles]:
            self.must("server", "psql -q -v ON_ERROR_STOP=1 postgres -c '%s'" % statement)

    def close(self):
        if self.simulator:
            self.simulator.kill()
            self.simulator.wait()
        shutil.rmtree(self.root, ignore_errors=True)


def main():
    bindir, srcdir = sys.argv[1], sys.argv[2]
    steps = readme_steps(os.path.join(srcdir, "README.md"), "The network set-up, step by step", 5)
    everything = " ".join(c for _, _, commands in steps for c in commands)
    roles = re.findall(r"CREATE ROLE (\w+) LOGIN PASSWORD '([^']+)'", everything)
    granted = re.search(r"--grant-station (\w+) --grant-viewer (\w+)", everything)
    if not granted or len(roles) != 2:
        fail("the set-up list makes no station and viewer role: %s" % everything)
    station, viewer = granted[1], granted[2]
    passwords = dict(roles)
    walk = Walk(bindir, srcdir)
    try:
        walk.start_instrument()
        ran = []
        for n, text, commands in steps:
            who = "station" if text.startswith("At the station") else \
                  "viewer" if text.startswith("Anywhere, as the viewer") else "server"
            if who == "viewer":
                # «its password in that user's ~/.pgpass», as step 7 has the station's.
                home = walk.env("viewer")["HOME"]
                with open(os.path.join(home, ".pgpass"), "w") as f:
                    f.write("%s:%s:%s:%s\n" % (walk.address, walk.database, viewer, passwords[viewer]))
                os.chmod(os.path.join(home, ".pgpass"), 0o600)
            for command in commands:
                if command.split()[0] in NOT_HERE:
                    continue
                line = walk.literal(command)
                out = walk.must(who, line, RAD_QUIT_AFTER_SHOW="1") if who == "viewer" else walk.must(who, line)
                ran.append((n, who, line, out))
            if who == "station" and walk.instrument is None and any("radlink" in c for c in commands):
                listed = json.loads(walk.must("station", "radarchive --json list"))
                walk.instrument = listed["instruments"][0]["instrument"]
        programs = [(n, line.split()[0]) for n, _, line, _ in ran]
        for needed in ("createdb", "psql", "radlink", "radplot"):
            if needed not in " ".join(line for _, _, line, _ in ran):
                fail("the walk ran no %s: %s" % (needed, programs))
        for verb in ("init", "push", "ingest"):
            if not any(re.search(r"radarchive .*\b%s\b" % verb, line) for _, _, line, _ in ran):
                fail("the walk ran no radarchive %s" % verb)

        pgpass = os.path.join(walk.env("station")["HOME"], ".pgpass")
        if os.stat(pgpass).st_mode & 0o077:
            fail("the station's ~/.pgpass is open to others: %o" % os.stat(pgpass).st_mode)
        # What the station downloaded is on the server, merged, handed in under its name.
        owner = "radarchive --db postgresql:///%s --json " % walk.database
        files = json.loads(walk.must("server", owner + "files"))["files"]
        if not files or any(f["station"] != station or f["origin"] != "download" for f in files):
            fail("the server's files are not the station's download: %s" % files)
        listed = json.loads(walk.must("server", owner + "list"))["instruments"]
        if [i["instrument"] for i in listed] != [walk.instrument] or listed[0]["measurements"] == 0:
            fail("the server holds no measurements of instrument %d: %s" % (walk.instrument, listed))
        # The viewer's window opened the period: its title names the instrument.
        title = ran[-1][3].strip()
        if not title.startswith(BARE_TITLE + " — ") or str(walk.instrument) not in title:
            fail("radplot --archive did not open the period: title «%s»" % title)

        # A wrong password is refused, and said so: the station's push, and the viewer.
        with open(pgpass, "w") as f:
            f.write("%s:%s:%s:not-%s\n" % (walk.address, walk.database, station, passwords[station]))
        push = next(line for _, who, line, _ in ran if who == "station" and " push " in line)
        r = walk.run("station", push)
        if r.returncode == 0 or "не впустил роль" not in r.stderr or "password authentication failed" not in r.stderr:
            fail("a wrong password was not refused as such: exit %d\n%s" % (r.returncode, r.stderr))
        viewer_pgpass = os.path.join(walk.env("viewer")["HOME"], ".pgpass")
        with open(viewer_pgpass, "w") as f:
            f.write("%s:%s:%s:wrong\n" % (walk.address, walk.database, viewer))
        r = walk.run("viewer", ran[-1][2], RAD_QUIT_AFTER_SHOW="1")
        if r.stdout.strip() != BARE_TITLE:
            fail("radplot opened the period with a wrong password: «%s»" % r.stdout.strip())
    finally:
        walk.drop([station, viewer])
        walk.close()
    print("%d steps, %d commands run as written" % (len(steps), len(ran)))


if __name__ == "__main__":
    main()
