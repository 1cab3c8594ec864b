"""What the README walks share: a numbered set-up list read from the README, the
throwaway server's libpq variables as its script gives them to a person, and a step's
command run as one of the walk's people."""
import os
import re
import subprocess
import sys


def fail(why):
    print("FAIL: " + why)
    sys.exit(1)


def readme_steps(path, heading, least):
    """[(number, text, commands)]: the items of the numbered list after the line that
    begins with `heading`, each with the code spans that begin one of its lines (a
    command of its own); numbered 1, 2, … and at least `least` of them."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    start = next(i for i, line in enumerate(lines) if line.startswith(heading))
    steps = []
    for line in lines[start + 1:]:
        item = re.match(r"(\d+)\. (.*)", line)
        if item:
            steps.append((int(item[1]), [item[2]], []))
        elif steps and line.startswith("   "):
            steps[-1][1].append(line.strip())
            command = re.match(r"\s+`([^`]+)`", line)
            if command:
                steps[-1][2].append(command[1])
        elif steps:
            break
    if [n for n, _, _ in steps] != list(range(1, len(steps) + 1)) or len(steps) < least:
        fail("the README's list «%s» is not numbered 1, 2, …: %s" % (heading, [n for n, _, _ in steps]))
    return [(n, " ".join(text), commands) for n, text, commands in steps]


def server_variables(srcdir):
    """PGHOST, PGPORT and PGUSER of the server RADON_PG_STATE names."""
    state = os.environ.get("RADON_PG_STATE")
    if not state or not os.path.exists(state):
        fail("RADON_PG_STATE names no server: run it through ctest")
    exports = subprocess.run(["bash", os.path.join(srcdir, "scripts", "postgres.sh"), "env", state], check=True,
                             stdout=subprocess.PIPE, text=True).stdout
    return dict(re.findall(r"(PG\w+)=(\S+)", exports))


class Walker:
    """Runs a step's command as one of the walk's people, whose environment `env(who)`
    gives."""

    timeout = 120

    def env(self, who, **extra):
        raise NotImplementedError

    def run(self, who, command, **extra):
        return subprocess.run(["bash", "-c", command], env=self.env(who, **extra), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, timeout=self.timeout)

    def must(self, who, command, allowed=(0,), **extra):
        r = self.run(who, command, **extra)
        if r.returncode not in allowed:
            fail("%s: `%s` exit %d\n%s%s" % (who, command, r.returncode, r.stdout, r.stderr))
        return r.stdout
