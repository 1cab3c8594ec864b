"""The programs as a script runs them, for the output tests: each in a folder of its
own (settings, data and archive there), the simulated instrument on a pseudo-terminal,
the throwaway PostgreSQL server that ctest starts (its state file in RADON_PG_STATE).
"""
import os
import shutil
import socket
import subprocess
import tempfile
import time


ZONE_OFFSET = "+03:00"  # of TZ below
ROLE_PASSWORD = "role-password"  # the server asks every role but its administrator


class Programs:
    def __init__(self, bindir, srcdir):
        self.bin = bindir
        self.samples = os.path.join(srcdir, "samples")
        self.home = tempfile.mkdtemp(prefix="rad_outputs_")
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_CONFIG_DIRS": os.path.join(self.home, "system"),
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_RUNTIME_DIR": self.home,
            "QT_QPA_PLATFORM": "offscreen",
            "LANG": "C.UTF-8",
            # A zone east of UTC, so that UTC written for this computer's time shows.
            "TZ": "MSK-3",
        }
        self.simulators = []
        self.databases = []
        self.roles = []

    def path(self, *parts):
        return os.path.join(self.home, *parts)

    def sample(self, name):
        return os.path.join(self.samples, name)

    def run(self, program, args, stdin=b""):
        """(exit status, standard output, standard error); arguments may be bytes."""
        p = subprocess.run([os.path.join(self.bin, program)] + list(args), input=stdin, env=self.env,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        return p.returncode, p.stdout, p.stderr

    def simulator(self, *args):
        """The terminal of a new simulated instrument."""
        p = subprocess.Popen([os.path.join(self.bin, "orissim")] + list(args), stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, env=self.env)
        self.simulators.append(p)
        return p.stdout.readline().decode().strip()

    def broker(self):
        """mqtt://127.0.0.1:PORT of a mosquitto of its own (anyone may publish), or None
        where mosquitto is not installed."""
        binary = shutil.which("mosquitto") or shutil.which("mosquitto", path="/usr/sbin:/usr/local/sbin")
        if not binary:
            return None
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        conf = self.path("mosquitto.conf")
        with open(conf, "w") as f:
            f.write("listener %d 127.0.0.1\nallow_anonymous true\n" % port)
        os.chmod(self.home, 0o711)  # root's mosquitto reads its configuration as the user mosquitto
        os.chmod(conf, 0o644)
        p = subprocess.Popen([binary, "-c", conf], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.simulators.append(p)
        for _ in range(500):
            with socket.socket() as s:
                if s.connect_ex(("127.0.0.1", port)) == 0:
                    return "mqtt://127.0.0.1:%d" % port
            time.sleep(0.02)
        return None

    def postgres(self):
        """The server's folder, or None outside ctest."""
        state = os.environ.get("RADON_PG_STATE")
        if not state or not os.path.exists(state):
            return None
        with open(state) as f:
            return f.readline().strip()

    def psql(self, folder, statement):
        subprocess.run(["psql", "-q", "-v", "ON_ERROR_STOP=1", postgres_uri(folder, "radon"), "-c", statement],
                       check=True, stdout=subprocess.DEVNULL, env=self.env)

    def new_database(self, folder):
        name = "t_outputs_%d_%d" % (os.getpid(), len(self.databases))
        self.psql(folder, "CREATE DATABASE " + name)
        self.databases.append((folder, name))
        return postgres_uri(folder, name)

    def new_role(self, folder):
        name = "outputs_station_%d" % os.getpid()
        self.psql(folder, "SET client_min_messages = warning; DROP ROLE IF EXISTS %s; CREATE ROLE %s LOGIN PASSWORD '%s'"
                  % (name, name, ROLE_PASSWORD))
        self.roles.append((folder, name))
        return name

    def close(self):
        for p in self.simulators:
            p.kill()
            p.wait()
        for folder, name in self.databases:
            self.psql(folder, "DROP DATABASE IF EXISTS %s WITH (FORCE)" % name)
        for folder, name in self.roles:
            self.psql(folder, "DROP ROLE IF EXISTS " + name)
        shutil.rmtree(self.home, ignore_errors=True)


def postgres_uri(folder, database, user="postgres"):
    with open(os.path.join(folder, "port")) as f:
        port = f.read().strip()
    password = "" if user == "postgres" else "&password=" + ROLE_PASSWORD
    return "postgresql:///%s?host=%s/sock&port=%s&user=%s%s" % (database, folder, port, user, password)
