"""The README's Grafana set-up walked on the throwaway server, then every query of
docs/grafana-dashboard.json run as Grafana runs it: over the data source the README
describes (its host, database and user, the role's password), with Grafana's macros and
variables put in as Grafana puts them. What each query gives is compared with the
archive's measurements (radarchive --json measurements, and the seconds it keeps), their
times read in each station's zone: the zone the README sets, and UTC where none is set.
"""
import csv
import datetime
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zoneinfo

from readme_walk import Walker, fail, readme_steps, server_variables

EPOCH_2000 = datetime.datetime(2000, 1, 1)
# The period the dashboard is asked for: the samples' 2004 without their 2003, and the
# other station's 2025 to mid-October, its first conflicts in and its last weeks out.
TIME_FROM = datetime.datetime(2004, 1, 1, tzinfo=datetime.timezone.utc)
TIME_TO = datetime.datetime(2025, 10, 14, tzinfo=datetime.timezone.utc)


def at_zone(local, zone):
    """The instant a local time of `zone` is, as PostgreSQL reads it: a fixed ±hh:mm east
    of UTC; in a gap the offset before it, in a fold the later instant."""
    if zone[0] in "+-":
        sign = 1 if zone[0] == "+" else -1
        offset = datetime.timedelta(hours=int(zone[1:3]), minutes=int(zone[4:6])) * sign
        return local.replace(tzinfo=datetime.timezone(offset))
    z = zoneinfo.ZoneInfo(zone)
    first, second = local.replace(tzinfo=z, fold=0), local.replace(tzinfo=z, fold=1)
    both_real = [t for t in (first, second) if t.astimezone(z).replace(tzinfo=None) == local]
    return max(both_real, key=lambda t: t.timestamp()) if both_real else first


def grafana_time(t):
    return t.astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def interpolate(sql, variables):
    """Grafana's macros of the PostgreSQL source and its template variables (a value
    alone as it is; several, or All, each quoted and joined by commas)."""
    sql = re.sub(r"\$__timeFilter\(([^)]+)\)",
                 lambda m: "%s BETWEEN '%s' AND '%s'" % (m[1].strip(), grafana_time(TIME_FROM), grafana_time(TIME_TO)),
                 sql)
    sql = sql.replace("$__timeFrom()", "'%s'" % grafana_time(TIME_FROM))
    sql = sql.replace("$__timeTo()", "'%s'" % grafana_time(TIME_TO))

    def value(name):
        v = variables[name]
        return v[0] if len(v) == 1 else ",".join("'%s'" % x.replace("'", "''") for x in v)

    sql = re.sub(r"\$\{(\w+)(?::\w+)?\}|\[\[(\w+)\]\]|\$(\w+)",
                 lambda m: value(m[1] or m[2] or m[3]) if not (m[3] or "").startswith("__") else m[0], sql)
    if "$__" in sql:
        fail("a macro of Grafana's this test does not put in: %s" % sql)
    return sql


class Walk(Walker):
    timeout = 180

    def __init__(self, bindir, srcdir):
        self.bin, self.src = bindir, srcdir
        self.root = tempfile.mkdtemp(prefix="rad_grafana_walk_")
        self.pg = server_variables(srcdir)
        self.address = "127.0.0.1:" + self.pg["PGPORT"]
        self.database = "grafana_walk_%d" % os.getpid()
        # Roles are the server's: this walk's own names, beside the network walk's.
        self.roles = {}

    def role(self, name):
        return self.roles.setdefault(name, "%s_%d" % (name, os.getpid()))

    def env(self, who, **extra):
        home = os.path.join(self.root, who)
        os.makedirs(home, exist_ok=True)
        env = {"PATH": self.bin + ":/usr/bin:/bin", "HOME": home, "LANG": "C.UTF-8",
               "XDG_DATA_HOME": os.path.join(home, ".local/share"), "PGTZ": "UTC"}
        if who == "server":
            env.update(self.pg)
        env.update(extra)
        return env

    def literal(self, command, names):
        for where in (r"(?<=psql )", r"(?<=:///)"):
            command = re.sub(where + r"radon\b", self.database, command)
        for name in names:
            command = re.sub(r"\b%s\b" % name, self.role(name), command)
        return command.replace("server.example:5432", self.address)

    def owner(self, args, allowed=(0,)):
        return json.loads(self.must("server", "radarchive --db postgresql:///%s --json %s" % (self.database, args),
                                    allowed))

    def station(self, name, files):
        """A station's own archive of `files`, pushed under its role and taken in."""
        role = self.role(name)
        self.must("server", "psql -q -v ON_ERROR_STOP=1 %s -c \"CREATE ROLE %s LOGIN PASSWORD 'pw-%s'\""
                  % (self.database, role, role))
        self.owner("init --grant-station " + role)
        # A year of radgen's has downloads that disagree (exit 5): the view's conflicts.
        self.must(name, "radarchive add " + " ".join(files), allowed=(0, 5))
        self.must(name, "radarchive push --to 'postgresql://%s@%s/%s'" % (role, self.address, self.database),
                  PGPASSWORD="pw-" + role)
        self.owner("ingest", allowed=(0, 5))

    def drop(self):
        for statement in ["DROP DATABASE IF EXISTS %s WITH (FORCE)" % self.database] + \
                ["DROP ROLE IF EXISTS " + r for r in self.roles.values()]:
            self.run("server", "psql -q postgres -c '%s'" % statement)

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def expected_rows(walk, zones):
    """Every measurement as the archive has it, its times read in its station's zone."""
    seconds = {}
    out = walk.must("server", "psql -At -F, %s -c 'SELECT m.id, m.start_s, m.end_s, f.station FROM measurement m"
                    " JOIN archive_file f ON f.id = m.file_id'" % walk.database)
    for line in out.split():
        mid, start, end, station = line.split(",")
        seconds[int(mid)] = (start, end, station)
    rows = []
    for instrument in [i["instrument"] for i in walk.owner("list")["instruments"]]:
        for m in walk.owner("measurements --instrument %d" % instrument)["measurements"]:
            start, end, station = seconds[m["id"]]
            zone = zones.get(station, "UTC")
            t = [at_zone(EPOCH_2000 + datetime.timedelta(seconds=int(s)), zone) if s else None for s in (start, end)]
            rows.append({"instrument": instrument, "station": station, "start": t[0], "end": t[1],
                         "activity": m["activity_bq_m3"], "u": m["error_bq_m3"], "flags": m["flags"],
                         "conflict": m["conflict"]})
    return rows


def main():
    bindir, srcdir = sys.argv[1], sys.argv[2]
    steps = readme_steps(os.path.join(srcdir, "README.md"), "The Grafana set-up, step by step", 3)
    everything = " ".join(c for _, _, commands in steps for c in commands)
    made = re.search(r"CREATE ROLE (\w+) LOGIN PASSWORD '([^']+)'", everything)
    zoned = re.search(r"zone --station (\w+) (\S+)", everything)
    source = next((text for _, text, _ in steps if "Data sources" in text), "")
    settings = dict(re.findall(r"(Host URL|Database name|Username|Password) `([^`]+)`", source))
    if not made or not zoned or "--grant-viewer " + made[1] not in everything or len(settings) != 4:
        fail("the set-up makes no viewer role for Grafana, sets no zone or names no data source: %s / %s"
             % (everything, settings))
    grafana, password = made[1], made[2]
    if settings["Username"] != grafana or settings["Password"] != password:
        fail("the data source logs in as another role than step 1 makes: %s" % settings)
    station_name, zone = zoned[1], zoned[2]
    with open(os.path.join(srcdir, "docs", "grafana-dashboard.json"), encoding="utf-8") as f:
        dashboard = json.load(f)

    walk = Walk(bindir, srcdir)
    try:
        walk.must("server", "createdb " + walk.database)
        walk.owner("init")
        samples = sorted(os.path.join(srcdir, "samples", n) for n in os.listdir(os.path.join(srcdir, "samples")))
        walk.station(station_name, samples)
        year = os.path.join(walk.root, "year")
        os.makedirs(year)
        walk.must("server", "radgen --station-year " + year)
        walk.station("station_south", [year])
        names = [grafana, station_name]
        for n, text, commands in steps:
            for command in commands:
                walk.must("server", walk.literal(command, names))
        listed = {s["station"]: s for s in walk.owner("zone")["stations"]}
        north, south = walk.role(station_name), walk.role("station_south")
        if listed.get(north, {}).get("zone") != zone or listed.get(south, {}).get("zone_set") is not False:
            fail("the zones are not as set: %s" % listed)

        # Grafana's connection: the data source's settings, the role's password.
        host, port = walk.literal(settings["Host URL"], []).split(":")
        connection = "host=%s port=%s dbname=%s user=%s sslmode=disable" % (
            host, port, walk.literal("postgresql:///" + settings["Database name"], []).split("///")[1],
            walk.role(settings["Username"]))

        def query(sql):
            # psql takes the query on standard input, as the data source sends it.
            r = subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "--csv", connection], input=sql,
                               env=walk.env("grafana", PGPASSWORD=password), stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, timeout=120)
            if r.returncode != 0:
                fail("the dashboard's query failed as Grafana's role:\n%s\n%s" % (sql, r.stderr))
            return list(csv.DictReader(io.StringIO(r.stdout)))

        expected = expected_rows(walk, {north: zone})
        instruments = sorted({r["instrument"] for r in expected})
        kept = [r for r in expected if r["start"] and TIME_FROM <= r["start"] <= TIME_TO]
        if len(instruments) != 2 or len(kept) in (0, len(expected)) or not any(r["conflict"] for r in kept) or \
                not any(r["flags"] for r in kept):
            fail("the walk's archive lacks two instruments, or the period conflicts and damaged records")

        variables = {v["name"]: v for v in dashboard["templating"]["list"]}
        for v in variables.values():
            if v["type"] == "query":
                got = [int(r[next(iter(r))]) for r in query(interpolate(v["query"], {}))]
                if got != instruments:
                    fail("variable %s gives %s, the archive has %s" % (v["name"], got, instruments))
        every = {"instrument": [str(i) for i in instruments]}

        def ts(text):
            return datetime.datetime.fromisoformat(text) if text else None

        def number(text):
            return int(text) if text != "" else None

        def in_period(r):
            return r["start"] is not None and TIME_FROM <= r["start"] <= TIME_TO

        queries = 0
        for panel in dashboard["panels"]:
            for target in panel["targets"]:
                if target["datasource"]["uid"] != "${datasource}":
                    fail("panel «%s» does not read the data source variable" % panel["title"])
                if not re.search(r"\bFROM measurement_view\b", target["rawSql"]) or \
                        re.search(r"\b(measurement|archive_file|station_zone)\b(?!_view)", target["rawSql"]):
                    fail("panel «%s» reads more than measurement_view" % panel["title"])
                runs = [({"instrument": [str(i)]}, [i]) for i in instruments] if panel.get("repeat") == "instrument" \
                    else [(every, instruments)]
                for values, chosen in runs:
                    rows = query(interpolate(target["rawSql"], values))
                    queries += 1
                    want = [r for r in expected if r["instrument"] in chosen]
                    check(panel, rows, want, ts, number, in_period)
        if queries < 4:
            fail("the dashboard ran %d queries" % queries)

        # Bad input, said in Russian, with its status; nothing changed.
        owner_zone = "radarchive --db postgresql:///%s zone --station " % walk.database
        grafana_db = "postgresql://%s@%s/%s" % (walk.role(grafana), walk.address, walk.database)
        for command, status, words in [
                (owner_zone + north + " Mars/Base", 1, "неизвестен серверу архива"),
                (owner_zone + "nobody UTC", 7, "нет станции «nobody»"),
                ("radarchive --db '%s' zone --station %s UTC" % (grafana_db, north), 2, "только владелец архива")]:
            r = walk.run("server", command, PGPASSWORD=password)
            if r.returncode != status or words not in r.stderr:
                fail("`%s`: exit %d, «%s»" % (command, r.returncode, r.stderr.strip()))
        if walk.owner("zone")["stations"] != list(listed.values()):
            fail("a refused zone changed the zones")
    finally:
        walk.drop()
        walk.close()
    print("%d steps walked, %d queries of the dashboard checked" % (len(steps), queries))


def check(panel, rows, want, ts, number, in_period):
    title = panel["title"]
    if panel["type"] == "timeseries":
        got = [(ts(r["time"]), number(r["A"]), number(r["A − U"]), number(r["A + U"])) for r in rows]
        need = sorted(((r["start"], r["activity"], None if r["activity"] is None else r["activity"] - r["u"],
                        None if r["activity"] is None else r["activity"] + r["u"]) for r in want if in_period(r)),
                      key=lambda x: x[0])
        if sorted(got, key=lambda x: x[0]) != need or not got:
            fail("«%s»: %d rows, the archive has %d in the period; first %s against %s"
                 % (title, len(got), len(need), got[:2], need[:2]))
    elif rows and "давность данных" in rows[0]:
        now = datetime.datetime.now(datetime.timezone.utc)
        for r in rows:
            mine = [w for w in want if w["instrument"] == int(r["прибор"])]
            last = max(w["end"] for w in mine if w["end"])
            if ts(r["конец последнего измерения"]) != last or r["станция"] != mine[0]["station"] or \
                    abs(float(r["давность данных"]) - (now - last).total_seconds()) > 600:
                fail("«%s»: %s, the archive's last end %s" % (title, r, last))
        if sorted(int(r["прибор"]) for r in rows) != sorted({w["instrument"] for w in want}):
            fail("«%s» lists other instruments: %s" % (title, rows))
    else:
        got = [(ts(r["начало"]), ts(r["конец"]), int(r["прибор"]), r["станция"], number(r["активность"]),
                number(r["U"]), int(r["флаги"]), r["конфликт"] == "t") for r in rows]
        need = sorted(((w["start"], w["end"], w["instrument"], w["station"], w["activity"], w["u"], w["flags"],
                        w["conflict"]) for w in want if in_period(w)), key=lambda x: (-x[0].timestamp(), x[2]))
        if got != need or not need:
            fail("«%s»: %d rows, the archive has %d in the period; first %s against %s"
                 % (title, len(got), len(need), got[:2], need[:2]))


if __name__ == "__main__":
    main()
