"""The README's numbered set-up lists, as the walks of them read them."""
import re
import subprocess
import sys


def readme_steps(path, start_line):
    """[(number, text, commands)]: the items of the numbered list after the line that
    starts with `start_line`, each with the code spans that begin one of its lines (a
    command of its own)."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    start = next(i for i, line in enumerate(lines) if line.startswith(start_line))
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
    return [(n, " ".join(text), commands) for n, text, commands in steps]


def fail(why):
    print("FAIL: " + why)
    sys.exit(1)


class Walker:
    """Runs a step's command as one of the walk's people, whose environment `env(who)`
    gives."""

    def env(self, who, **extra):
        raise NotImplementedError

    def run(self, who, command, **extra):
        return subprocess.run(["bash", "-c", command], env=self.env(who, **extra), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, timeout=120)

    def must(self, who, command, **extra):
        r = self.run(who, command, **extra)
        if r.returncode != 0:
            fail("%s: `%s` exit %d\n%s%s" % (who, command, r.returncode, r.stdout, r.stderr))
        return r.stdout
