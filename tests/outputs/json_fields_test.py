#!/usr/bin/env python3
"""Every program's --json as a script reads it: each command of radlink, radarchive
and radreport run (successes and failures), its one line parsed, and each member's
type checked against FIELDS, the one list of this test; every field of the list must
turn up, and the README's table of JSON fields must be that list, row for row.

Usage: json_fields_test.py BINDIR SOURCEDIR [--dump]
--dump prints the members found, for writing the list.
"""
import base64
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_programs import ZONE_OFFSET, Programs  # noqa: E402

# (program, commands, field, type). Commands: one or more, comma-separated, or
# "every command". A field in an array of objects is written `name[].field`, in an
# object `name.field`. Types: string, integer, number, boolean, object, array of
# objects, array of integers, array of strings, computer time (ISO 8601 with the
# offset of the zone the programs run in), instrument time (ISO 8601 without an
# offset), date; "or null" where the value may be missing.
FIELDS = [
    ("radlink", "every command", "command", "string or null"),
    ("radlink", "every command", "ok", "boolean"),
    ("radlink", "every command", "exit_status", "integer"),
    ("radlink", "every command", "error", "string"),
    ("radlink", "every command but ports", "port", "string"),
    ("radlink", "every command but ports", "device", "string or null"),
    ("radlink", "status", "present", "boolean"),
    ("radlink", "status, set-number", "number", "integer or null"),
    ("radlink", "status, set-sensitivity", "sensitivity", "integer or null"),
    ("radlink", "status, set-sensitivity", "sensitivity_m3_per_s_bq", "number or null"),
    ("radlink", "status", "instrument_time", "instrument time or null"),
    ("radlink", "status", "computer_time", "computer time"),
    ("radlink", "status", "clock_offset_s", "integer"),
    ("radlink", "sync-time", "time_set", "computer time"),
    ("radlink", "sync-time", "date_set", "date"),
    ("radlink", "last, all", "file", "string"),
    ("radlink", "last, all", "file_bytes", "string"),
    ("radlink", "last, all", "bytes", "integer"),
    ("radlink", "last, all", "partial", "boolean"),
    ("radlink", "last, all", "no_data", "boolean"),
    ("radlink", "last, all", "archive", "object"),
    ("radlink", "last, all", "archive.added", "boolean"),
    ("radlink", "last, all", "archive.db", "string"),
    ("radlink", "last, all", "archive.error", "string"),
    ("radlink", "last, all", "archive.file_id", "integer"),
    ("radlink", "last, all", "archive.new_file", "boolean"),
    ("radlink", "last, all", "archive.incomplete", "boolean"),
    ("radlink", "last, all", "archive.measurements_new", "integer"),
    ("radlink", "last, all", "archive.measurements_known", "integer"),
    ("radlink", "last, all", "archive.new_measurements", "integer"),
    ("radlink", "last, all", "archive.known_measurements", "integer"),
    ("radlink", "last, all", "archive.conflicts", "integer"),
    ("radlink", "activity", "last_activity", "integer or null"),
    ("radlink", "activity", "mean_activity", "integer or null"),
    ("radlink", "activity", "unit", "string"),
    ("radlink", "start, stop, clear, set-number, set-sensitivity", "message", "string"),
    ("radlink", "ports", "settings_file", "string"),
    ("radlink", "ports", "ports", "array of objects"),
    ("radlink", "ports", "ports[].port", "string"),
    ("radlink", "ports", "ports[].device", "string or null"),
    ("radlink", "ports", "ports[].configured", "boolean"),
    ("radlink", "ports", "ports[].state", "string"),
    ("radlink", "ports", "ports[].exists", "boolean"),
    ("radlink", "ports", "ports[].accessible", "boolean"),
    ("radlink", "ports", "ports[].resolved", "string or null"),
    ("radlink", "ports", "ports[].group", "string or null"),
    ("radlink", "ports", "ports[].problem", "string or null"),
    ("radlink", "ports", "usb_adapters", "array of objects"),
    ("radlink", "ports", "usb_adapters[].device", "string"),
    ("radlink", "ports", "usb_adapters[].description", "string or null"),
    ("radlink", "ports", "usb_adapters[].manufacturer", "string or null"),
    ("radlink", "ports", "usb_adapters[].serial_number", "string or null"),
    ("radlink", "ports", "usb_adapters[].vendor_id", "integer or null"),
    ("radlink", "ports", "usb_adapters[].product_id", "integer or null"),
    ("radlink", "ports", "usb_adapters[].stable_names", "array of strings"),
    ("radlink", "ports", "usb_adapters[].ports", "array of strings"),
    ("radarchive", "every command", "command", "string or null"),
    ("radarchive", "every command", "ok", "boolean"),
    ("radarchive", "every command", "exit_status", "integer"),
    ("radarchive", "every command", "error", "string"),
    ("radarchive", "every command but wrong use", "db", "string"),
    ("radarchive", "add, list, measurements, gaps, files, conflicts, attempts", "clock", "string"),
    ("radarchive", "init", "schema_version", "integer"),
    ("radarchive", "init", "granted_role", "string or null"),
    ("radarchive", "init", "granted_viewer_role", "string or null"),
    ("radarchive", "add, files", "files", "array of objects"),
    ("radarchive", "add", "files[].path", "string"),
    ("radarchive", "add", "files[].path_bytes", "string"),
    ("radarchive", "add", "files[].status", "string"),
    ("radarchive", "add", "files[].error", "string"),
    ("radarchive", "add", "files[].file_id", "integer"),
    ("radarchive", "add, files", "files[].sha256", "string"),
    ("radarchive", "add", "files[].instrument", "integer"),
    ("radarchive", "add", "files[].series", "integer"),
    ("radarchive", "add", "files[].measurements_new", "integer"),
    ("radarchive", "add", "files[].measurements_known", "integer"),
    ("radarchive", "add", "files[].damaged", "integer"),
    ("radarchive", "add", "files[].series_without_measurements", "integer"),
    ("radarchive", "add", "files[].conflicts", "array of objects"),
    ("radarchive", "add", "files[].conflicts[].instrument", "integer"),
    ("radarchive", "add", "files[].conflicts[].existing_id", "integer"),
    ("radarchive", "add", "files[].conflicts[].existing_start", "instrument time"),
    ("radarchive", "add", "files[].conflicts[].existing_end", "instrument time"),
    ("radarchive", "add", "files[].conflicts[].existing_activity", "integer or null"),
    ("radarchive", "add", "files[].conflicts[].new_id", "integer"),
    ("radarchive", "add", "files[].conflicts[].new_start", "instrument time"),
    ("radarchive", "add", "files[].conflicts[].new_end", "instrument time"),
    ("radarchive", "add", "files[].conflicts[].new_activity", "integer or null"),
    ("radarchive", "add, ingest", "files_new", "integer"),
    ("radarchive", "add, ingest", "files_known", "integer"),
    ("radarchive", "add", "files_unread", "integer"),
    ("radarchive", "add, ingest", "measurements_new", "integer"),
    ("radarchive", "add", "measurements_known", "integer"),
    ("radarchive", "add, ingest", "conflicts", "integer"),
    ("radarchive", "list", "instruments", "array of objects"),
    ("radarchive", "list", "instruments[].instrument", "integer"),
    ("radarchive", "list", "instruments[].measurements", "integer"),
    ("radarchive", "list", "instruments[].files", "integer"),
    ("radarchive", "list", "instruments[].first", "instrument time or null"),
    ("radarchive", "list", "instruments[].last", "instrument time or null"),
    ("radarchive", "list", "instruments[].conflicts", "integer"),
    ("radarchive", "measurements, gaps, files, conflicts, attempts, status, alerts", "instrument", "integer"),
    ("radarchive", "measurements", "count", "integer"),
    ("radarchive", "measurements", "csv", "string"),
    ("radarchive", "measurements", "plot", "string"),
    ("radarchive", "measurements", "report", "string"),
    ("radarchive", "measurements", "protocol", "string"),
    ("radarchive", "measurements", "protocol_number", "string"),
    ("radarchive", "measurements", "measurements", "array of objects"),
    ("radarchive", "measurements", "measurements[].id", "integer"),
    ("radarchive", "measurements", "measurements[].series", "integer"),
    ("radarchive", "measurements", "measurements[].sensitivity", "integer"),
    ("radarchive", "measurements", "measurements[].start", "instrument time"),
    ("radarchive", "measurements", "measurements[].end", "instrument time"),
    ("radarchive", "measurements", "measurements[].exposure_s", "integer"),
    ("radarchive", "measurements", "measurements[].activity_bq_m3", "integer or null"),
    ("radarchive", "measurements", "measurements[].error_bq_m3", "integer or null"),
    ("radarchive", "measurements", "measurements[].flags", "integer"),
    ("radarchive", "measurements", "measurements[].sources", "integer"),
    ("radarchive", "measurements", "measurements[].conflict", "boolean"),
    ("radarchive", "gaps", "gaps", "array of objects"),
    ("radarchive", "gaps", "gaps[].from", "instrument time"),
    ("radarchive", "gaps", "gaps[].to", "instrument time"),
    ("radarchive", "gaps", "gaps[].seconds", "integer"),
    ("radarchive", "gaps", "gaps[].series_ends", "boolean"),
    ("radarchive", "gaps", "gaps[].series_before", "integer"),
    ("radarchive", "gaps", "gaps[].series_after", "integer"),
    ("radarchive", "files", "files[].id", "integer"),
    ("radarchive", "files", "files[].size", "integer"),
    ("radarchive", "files", "files[].name", "string"),
    ("radarchive", "files", "files[].added_at", "computer time"),
    ("radarchive", "files", "files[].instrument", "integer or null"),
    ("radarchive", "files", "files[].measurements", "integer"),
    ("radarchive", "files", "files[].origin", "string"),
    ("radarchive", "files", "files[].port", "string"),
    ("radarchive", "files", "files[].computer_time", "computer time or null"),
    ("radarchive", "files", "files[].clock_offset_s", "integer or null"),
    ("radarchive", "files", "files[].incomplete", "boolean"),
    ("radarchive", "files", "files[].station", "string or null"),
    ("radarchive", "files", "files[].received_at", "computer time or null"),
    ("radarchive", "attempts", "attempts", "array of objects"),
    ("radarchive", "attempts", "attempts[].id", "integer"),
    ("radarchive", "attempts", "attempts[].attempted_at", "computer time"),
    ("radarchive", "attempts", "attempts[].station", "string or null"),
    ("radarchive", "attempts", "attempts[].port", "string"),
    ("radarchive", "attempts", "attempts[].instrument", "integer or null"),
    ("radarchive", "attempts", "attempts[].result", "string"),
    ("radarchive", "attempts", "attempts[].exit_status", "integer"),
    ("radarchive", "attempts", "attempts[].clock_offset_s", "integer or null"),
    ("radarchive", "attempts", "attempts[].sha256", "string or null"),
    ("radarchive", "attempts", "attempts[].received_at", "computer time or null"),
    ("radarchive", "zone", "station", "string or null"),
    ("radarchive", "zone", "stations", "array of objects"),
    ("radarchive", "zone", "stations[].station", "string"),
    ("radarchive", "zone", "stations[].zone", "string"),
    ("radarchive", "zone", "stations[].zone_set", "boolean"),
    ("radarchive", "conflicts", "conflicts", "array of objects"),
    ("radarchive", "conflicts", "conflicts[].instrument", "integer"),
    ("radarchive", "conflicts", "conflicts[].existing_id", "integer"),
    ("radarchive", "conflicts", "conflicts[].existing_start", "instrument time"),
    ("radarchive", "conflicts", "conflicts[].existing_end", "instrument time"),
    ("radarchive", "conflicts", "conflicts[].existing_activity", "integer or null"),
    ("radarchive", "conflicts", "conflicts[].new_id", "integer"),
    ("radarchive", "conflicts", "conflicts[].new_start", "instrument time"),
    ("radarchive", "conflicts", "conflicts[].new_end", "instrument time"),
    ("radarchive", "conflicts", "conflicts[].new_activity", "integer or null"),
    ("radarchive", "extract", "file_id", "integer"),
    ("radarchive", "extract", "bytes", "integer"),
    ("radarchive", "check, push, ingest", "files", "integer"),
    ("radarchive", "check", "measurements", "integer"),
    ("radarchive", "check", "problems", "array of strings"),
    ("radarchive", "push", "to", "string"),
    ("radarchive", "push", "sent", "integer"),
    ("radarchive", "push", "present", "integer"),
    ("radarchive", "push, ingest", "attempts", "integer"),
    ("radarchive", "push", "attempts_sent", "integer"),
    ("radarchive", "status", "instruments", "array of objects"),
    ("radarchive", "status", "instruments[].instrument", "integer"),
    ("radarchive", "status", "instruments[].station", "string or null"),
    ("radarchive", "status", "instruments[].state", "string"),
    ("radarchive", "status", "instruments[].state_text", "string"),
    ("radarchive", "status", "instruments[].reasons", "array of strings"),
    ("radarchive", "status", "instruments[].reason_texts", "array of strings"),
    ("radarchive", "status", "instruments[].last_attempt", "computer time or null"),
    ("radarchive", "status", "instruments[].last_attempt_age_s", "integer or null"),
    ("radarchive", "status", "instruments[].last_attempt_result", "string or null"),
    ("radarchive", "status", "instruments[].last_attempt_exit_status", "integer or null"),
    ("radarchive", "status", "instruments[].last_new_data", "computer time or null"),
    ("radarchive", "status", "instruments[].failed_in_a_row", "integer"),
    ("radarchive", "status", "instruments[].last_end", "instrument time or null"),
    ("radarchive", "status", "instruments[].last_end_age_s", "integer or null"),
    ("radarchive", "status", "instruments[].clock_offset_s", "integer or null"),
    ("radarchive", "status", "instruments[].clock_offset_at", "computer time or null"),
    ("radarchive", "status", "instruments[].clock_drift_s_per_day", "number or null"),
    ("radarchive", "status", "instruments[].clock_fitted", "integer"),
    ("radarchive", "status", "instruments[].clock_set_after", "computer time or null"),
    ("radarchive", "status", "instruments[].clock_set_by", "computer time or null"),
    ("radarchive", "status", "instruments[].gaps", "array of objects"),
    ("radarchive", "status", "instruments[].gaps[].from", "instrument time"),
    ("radarchive", "status", "instruments[].gaps[].to", "instrument time"),
    ("radarchive", "status", "instruments[].gaps[].seconds", "integer"),
    ("radarchive", "status", "instruments[].longest_gap_s", "integer"),
    ("radarchive", "status", "instruments[].since_last_s", "integer or null"),
    ("radarchive", "status", "instruments[].conflicts", "integer"),
    ("radarchive", "status", "instruments[].new_conflicts", "integer"),
    ("radarchive", "status", "instruments[].mean_24h", "object"),
    ("radarchive", "status", "instruments[].mean_24h.measurements", "integer"),
    ("radarchive", "status", "instruments[].mean_24h.mean_bq_m3", "number or null"),
    ("radarchive", "status", "instruments[].mean_24h.u_bq_m3", "number or null"),
    ("radarchive", "status", "instruments[].mean_24h.eroa_bq_m3", "number or null"),
    ("radarchive", "status", "instruments[].mean_24h.eroa_u_bq_m3", "number or null"),
    ("radarchive", "status", "instruments[].mean_24h.coverage", "number"),
    ("radarchive", "status", "instruments[].mean_24h.verdicts", "array of objects"),
    ("radarchive", "status", "instruments[].mean_24h.verdicts[].level", "string"),
    ("radarchive", "status", "instruments[].mean_24h.verdicts[].value_bq_m3", "number"),
    ("radarchive", "status", "instruments[].mean_24h.verdicts[].verdict", "string"),
    ("radarchive", "status", "instruments[].mean_24h.verdicts[].verdict_text", "string"),
    ("radarchive", "status", "instruments[].mean_30d", "object"),
    ("radarchive", "status", "instruments[].mean_30d.measurements", "integer"),
    ("radarchive", "status", "instruments[].mean_30d.mean_bq_m3", "number or null"),
    ("radarchive", "status", "instruments[].mean_30d.u_bq_m3", "number or null"),
    ("radarchive", "status", "instruments[].mean_30d.eroa_bq_m3", "number or null"),
    ("radarchive", "status", "instruments[].mean_30d.eroa_u_bq_m3", "number or null"),
    ("radarchive", "status", "instruments[].mean_30d.coverage", "number"),
    ("radarchive", "status", "instruments[].mean_30d.verdicts", "array of objects"),
    ("radarchive", "status", "instruments[].mean_30d.verdicts[].level", "string"),
    ("radarchive", "status", "instruments[].mean_30d.verdicts[].value_bq_m3", "number"),
    ("radarchive", "status", "instruments[].mean_30d.verdicts[].verdict", "string"),
    ("radarchive", "status", "instruments[].mean_30d.verdicts[].verdict_text", "string"),
    ("radarchive", "status", "now", "computer time"),
    ("radarchive", "status", "state", "string or null"),
    ("radarchive", "alerts", "settings_file", "string or null"),
    ("radarchive", "alerts", "alerts", "array of objects"),
    ("radarchive", "alerts", "alerts[].key", "string"),
    ("radarchive", "alerts", "alerts[].phase", "string"),
    ("radarchive", "alerts", "alerts[].rule", "string"),
    ("radarchive", "alerts", "alerts[].instrument", "integer or null"),
    ("radarchive", "alerts", "alerts[].station", "string or null"),
    ("radarchive", "alerts", "alerts[].level_bq_m3", "integer or null"),
    ("radarchive", "alerts", "alerts[].at", "computer time"),
    ("radarchive", "alerts", "alerts[].subject", "string"),
    ("radarchive", "alerts", "alerts[].text", "string"),
    ("radarchive", "alerts", "alerts[].figures", "array of objects"),
    ("radarchive", "alerts", "alerts[].figures[].name", "string"),
    ("radarchive", "alerts", "alerts[].figures[].value", "number or null"),
    ("radarchive", "alerts", "active", "array of objects"),
    ("radarchive", "alerts", "active[].instrument", "integer"),
    ("radarchive", "alerts", "active[].rule", "string"),
    ("radarchive", "alerts", "active[].level_bq_m3", "integer or null"),
    ("radarchive", "alerts", "active[].since", "computer time"),
    ("radarchive", "alerts", "deliveries", "array of objects"),
    ("radarchive", "alerts", "deliveries[].key", "string"),
    ("radarchive", "alerts", "deliveries[].target", "string"),
    ("radarchive", "alerts", "deliveries[].delivered", "boolean"),
    ("radarchive", "alerts", "deliveries[].exit_status", "integer or null"),
    ("radarchive", "alerts", "deliveries[].detail", "string"),
    ("radarchive", "alerts", "undelivered", "integer"),
    ("radarchive", "alerts", "notes", "array of strings"),
    ("radarchive", "publish", "target", "string"),
    ("radarchive", "publish", "station", "string"),
    ("radarchive", "publish", "published", "integer"),
    ("radarchive", "publish", "instruments", "array of objects"),
    ("radarchive", "publish", "instruments[].instrument", "integer"),
    ("radarchive", "publish", "instruments[].published", "integer"),
    ("radarchive", "publish", "instruments[].skipped", "integer"),
    ("radarchive", "publish", "instruments[].state", "string"),
    ("radreport", "--stats", "first", "integer"),
    ("radreport", "--stats", "last", "integer"),
    ("radreport", "--stats", "count", "integer"),
    ("radreport", "--stats", "damaged", "array of integers"),
    ("radreport", "--stats", "gaps", "array of objects"),
    ("radreport", "--stats", "gaps[].first", "integer"),
    ("radreport", "--stats", "gaps[].last", "integer"),
    ("radreport", "--stats", "damaged_before_range", "array of integers"),
    ("radreport", "--stats", "damaged_at_end", "array of integers"),
    ("radreport", "--stats", "start", "instrument time or null"),
    ("radreport", "--stats", "end", "instrument time or null"),
    ("radreport", "--stats", "start_text", "string or null"),
    ("radreport", "--stats", "end_text", "string or null"),
    ("radreport", "--stats", "clock", "string"),
    ("radreport", "--stats", "seconds", "integer"),
    ("radreport", "--stats", "mean_bq_m3", "number or null"),
    ("radreport", "--stats", "mean_rounded_bq_m3", "integer or null"),
    ("radreport", "--stats", "min_bq_m3", "integer or null"),
    ("radreport", "--stats", "min_at", "integer or null"),
    ("radreport", "--stats", "max_bq_m3", "integer or null"),
    ("radreport", "--stats", "max_at", "integer or null"),
    ("radreport", "--stats", "counts", "integer"),
    ("radreport", "--stats", "counting_relative", "number or null"),
    ("radreport", "--stats", "counting_expanded_relative", "number or null"),
    ("radreport", "--stats", "coverage_factor", "number"),
    ("radreport", "--stats", "instrument_relative", "number"),
    ("radreport", "--stats", "instrument_kind", "string"),
    ("radreport", "--stats", "instrument_source", "string"),
    ("radreport", "--stats", "instrument_standard_relative", "number"),
    ("radreport", "--stats", "expanded_relative", "number or null"),
    ("radreport", "--stats", "expanded_bq_m3", "number or null"),
    ("radreport", "--stats", "eroa_factor", "number"),
    ("radreport", "--stats", "eroa_factor_uncertainty", "number or null"),
    ("radreport", "--stats", "eroa_factor_source", "string"),
    ("radreport", "--stats", "eroa_factor_standard_relative", "number"),
    ("radreport", "--stats", "eroa_bq_m3", "number or null"),
    ("radreport", "--stats", "eroa_expanded_relative", "number or null"),
    ("radreport", "--stats", "eroa_expanded_bq_m3", "number or null"),
    ("radreport", "--stats", "thoron_measured", "boolean"),
    ("radreport", "--stats", "annual", "object or null"),
    ("radreport", "--stats", "annual.seasonal", "number"),
    ("radreport", "--stats", "annual.variation_relative", "number"),
    ("radreport", "--stats", "annual.source", "string"),
    ("radreport", "--stats", "annual.eroa_bq_m3", "number or null"),
    ("radreport", "--stats", "annual.eroa_expanded_bq_m3", "number or null"),
    ("radreport", "--stats", "annual.activity_bq_m3", "number or null"),
    ("radreport", "--stats", "annual.activity_expanded_bq_m3", "number or null"),
    ("radreport", "--stats", "levels", "array of objects"),
    ("radreport", "--stats", "levels[].kind", "string"),
    ("radreport", "--stats", "levels[].purpose", "string"),
    ("radreport", "--stats", "levels[].level_bq_m3", "number"),
    ("radreport", "--stats", "levels[].basis", "string"),
    ("radreport", "--stats", "levels[].value_bq_m3", "number or null"),
    ("radreport", "--stats", "levels[].expanded_bq_m3", "number or null"),
    ("radreport", "--stats", "levels[].verdict", "string"),
    ("radreport", "--stats", "levels[].text", "string"),
    ("radreport", "--stats", "levels[].longer_measurement_decides", "boolean"),
    ("radreport", "--stats", "levels[].counts_needed", "integer or null"),
    ("radreport", "--stats", "levels[].seconds_needed", "number or null"),
]

# Fields this machine cannot show: a USB serial adapter plugged in.
NEEDS_HARDWARE = {("radlink", "ports", "usb_adapters[]")}

SAME = object()  # a case's `command` is the name it is filed under

COMPUTER_TIME = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$")
INSTRUMENT_TIME = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$")
DATE = re.compile(r"^\d{4}-\d\d-\d\d$")


def fits(value, kind):
    if kind.endswith(" or null"):
        return value is None or fits(value, kind[: -len(" or null")])
    if kind == "string":
        return isinstance(value, str)
    if kind == "integer":
        return isinstance(value, int) and not isinstance(value, bool)
    if kind == "number":
        return isinstance(value, (int, float)) and not isinstance(value, bool)
    if kind == "boolean":
        return isinstance(value, bool)
    if kind == "object":
        return isinstance(value, dict)
    if kind == "array of objects":
        return isinstance(value, list) and all(isinstance(v, dict) for v in value)
    if kind == "array of integers":
        return isinstance(value, list) and all(fits(v, "integer") for v in value)
    if kind == "array of strings":
        return isinstance(value, list) and all(isinstance(v, str) for v in value)
    if kind == "computer time":
        return isinstance(value, str) and bool(COMPUTER_TIME.match(value)) and value.endswith(ZONE_OFFSET)
    if kind == "instrument time":
        return isinstance(value, str) and bool(INSTRUMENT_TIME.match(value))
    if kind == "date":
        return isinstance(value, str) and bool(DATE.match(value))
    raise ValueError("no such type: " + kind)


def covers(commands, command):
    """Whether a row's commands take in `command`."""
    if commands == "every command":
        return True
    if commands.startswith("every command but "):
        return command not in commands[len("every command but "):].split(", ")
    return command in commands.split(", ")


def members(obj, prefix=""):
    """(path, value) of every member, nested objects and arrays of objects included."""
    for key, value in obj.items():
        path = prefix + key
        yield path, value
        if isinstance(value, dict):
            yield from members(value, path + ".")
        elif isinstance(value, list) and value and all(isinstance(v, dict) for v in value):
            for item in value:
                yield from members(item, path + "[].")


def runs(p):
    """(program, command, arguments, standard input, exit status, `command` expected,
    other members expected) of every case, in order: later cases read what earlier ones made (the archive, the
    downloads). Wrong use is a command of its own in FIELDS."""
    db = p.path("archive.sqlite")
    tty = p.simulator()
    empty_tty = p.simulator("--empty")
    cut_tty = p.simulator("--truncate", "1001")
    odd_name = os.fsencode(p.path("oris-")) + b"\xff.rad"
    password = b"7.90861\n"
    # A lab that writes «не указано» for what it left empty, so that a protocol is written.
    lab_settings = p.path("lab.ini")
    with open(lab_settings, "w", encoding="utf-8") as f:
        f.write("[laboratory]\nmissing_fields=mark\n")

    alert_settings = p.path("alerts.ini")
    with open(alert_settings, "w", encoding="utf-8") as f:
        f.write("[level]\nlevels_bq_m3=200\n[command]\nprogram=/bin/sh, -c, cat >/dev/null\n")
    # 2003-03-16 12:00 in the programs' zone; only alerts reads it.
    p.env["RADON_ALERTS_NOW"] = str(1047816000 - 3 * 3600)

    def case(program, command, args, status=0, stdin=b"", named=SAME, values=None):
        return program, command, args, stdin, status, command if named is SAME else named, values or {}

    cases = [
        case("radlink", "status", ["--port", tty, "--json", "status"]),
        case("radlink", "sync-time", ["--port", tty, "--json", "sync-time"]),
        case("radlink", "activity", ["--port", tty, "--json", "activity"]),
        case("radlink", "start", ["--port", tty, "--json", "start"]),
        case("radlink", "stop", ["--port", tty, "--json", "stop"]),
        case("radlink", "all", ["--port", tty, "--json", "--db", db, "all", p.path("all.rad")]),
        case("radlink", "last", ["--port", tty, "--json", "--db", db, "last", odd_name]),
        case("radlink", "last", ["--port", empty_tty, "--json", "--no-archive", "last", p.path("none.rad")]),
        case("radlink", "all", ["--port", cut_tty, "--json", "--timeout", "1", "--db", db, "all", p.path("cut.rad")],
             5),
        case("radlink", "all", ["--port", tty, "--json", "--db", p.home, "all", p.path("kept.rad")], 8),
        case("radlink", "clear", ["--port", tty, "--json", "clear", "--yes"]),
        case("radlink", "set-number", ["--port", tty, "--json", "set-number", "7"], stdin=password),
        case("radlink", "set-sensitivity", ["--port", tty, "--json", "set-sensitivity", "50"], stdin=password),
        case("radlink", "ports", ["--json", "ports"]),
        case("radlink", "status", ["--json", "--port", p.path("no-such-tty"), "status"], 2),
        case("radlink", "wrong use", ["--json", "frobnicate"], 1, named="frobnicate"),
        case("radlink", "wrong use", ["--json", "--bogus", "status"], 1, named="status"),
        case("radlink", "wrong use", ["--json", "--timeout", "0"], 1, named=None),
        case("radarchive", "init", ["--db", db, "--json", "init"], values={"granted_role": None}),
        case("radarchive", "add", ["--db", db, "--json", "add", p.sample("whole-memory.rad"),
                                   p.sample("one-series.rad"), odd_name, p.path("missing.rad")], 3),
        case("radarchive", "add", ["--db", db, "--json", "add", p.path("conflicting.rad")], 5),
        case("radarchive", "list", ["--db", db, "--json", "list"]),
        case("radarchive", "measurements", ["--db", db, "--json", "measurements", "--instrument", "400"]),
        case("radarchive", "measurements", ["--db", db, "--json", "measurements", "--instrument", "400", "--csv",
                                            p.path("m.csv"), "--plot", p.path("m.png"), "--report", p.path("m.txt")]),
        case("radarchive", "measurements", ["--db", db, "--json", "measurements", "--instrument", "400",
                                            "--protocol", p.path("m.pdf"), "--settings", lab_settings]),
        # An empty period of a known instrument, and an instrument the archive lacks.
        case("radarchive", "measurements", ["--db", db, "--json", "measurements", "--instrument", "400", "--from",
                                            "2030-01-01"], values={"count": 0}),
        case("radarchive", "measurements", ["--db", db, "--json", "measurements", "--instrument", "9999"], 7,
             values={"instrument": 9999}),
        case("radarchive", "gaps", ["--db", db, "--json", "gaps", "--instrument", "9999"], 7),
        case("radarchive", "gaps", ["--db", db, "--json", "gaps", "--instrument", "400"]),
        case("radarchive", "files", ["--db", db, "--json", "files"]),
        case("radarchive", "attempts", ["--db", db, "--json", "attempts"]),
        case("radarchive", "attempts", ["--db", db, "--json", "attempts", "--instrument", "9999"], 7,
             values={"instrument": 9999}),
        case("radarchive", "conflicts", ["--db", db, "--json", "conflicts"]),
        case("radarchive", "status", ["--db", db, "--json", "status"], 9),
        case("radarchive", "status", ["--db", db, "--json", "status", "--instrument", "9999"], 7),
        case("radarchive", "extract", ["--db", db, "--json", "extract", "1", p.path("extracted.rad")]),
        case("radarchive", "check", ["--db", db, "--json", "check"]),
        # Judged as on 16 March 2003 at noon, inside one-series.rad's 1400 Bq/m³: the
        # level's alert begins and goes to a command.
        case("radarchive", "alerts", ["--db", db, "--json", "alerts", "--settings", alert_settings], 8),
        case("radarchive", "alerts", ["--db", db, "--json", "alerts", "--settings", alert_settings,
                                      "--instrument", "9999"], 7, values={"instrument": 9999}),
        case("radarchive", "list", ["--db", p.path("no-such.sqlite"), "--json", "list"], 2),
        # A port nobody listens on: the broker's fault, with what was sent (nothing).
        case("radarchive", "publish", ["--db", db, "--json", "publish", "--mqtt", "mqtt://127.0.0.1:1",
                                       "--station", "st"], 11, values={"published": 0}),
        case("radarchive", "wrong use", ["--db", db, "--json", "frobnicate"], 1, named="frobnicate"),
        case("radarchive", "wrong use", ["--db", db, "--json", "--bogus", "gaps"], 1, named="gaps"),
        case("radarchive", "wrong use", ["--db", db, "--json"], 1, named=None),
        case("radreport", "--stats", [p.sample("one-series.rad"), "--series", "1", "--stats", "--json"]),
        case("radreport", "--stats", [p.sample("bad-record.rad"), "--series", "1", "--stats", "--json", "--level",
                                      "КУ:ОА:1", "--level", "КУ:ЭРОА:100000", "--level", "ОА:0.001",
                                      "--factor-uncertainty", "0.1", "--seasonal", "0.8", "--variation", "20",
                                      "--annual-source", "методика"]),
    ]
    broker = p.broker()
    if broker:
        cases.append(case("radarchive", "publish", ["--db", db, "--json", "publish", "--mqtt", broker, "--station",
                                                    "st", "--since", "2004-01-01"]))
    else:
        print("mosquitto is not installed: publish to a broker not run")
        NEEDS_HARDWARE.add(("radarchive", "publish", "instruments[]"))
    folder = p.postgres()
    if folder:
        server = p.new_database(folder)
        role = p.new_role(folder)
        cases += [
            case("radarchive", "init", ["--db", server, "--json", "init", "--grant-station", role],
                 values={"granted_role": role, "granted_viewer_role": None}),
            case("radarchive", "push", ["--db", db, "--json", "push", "--to", server]),
            # What was handed in, merged by the owner: each file and attempt names its
            # station and the server's time of receipt.
            case("radarchive", "ingest", ["--db", server, "--json", "ingest"], 5),
            case("radarchive", "files", ["--db", server, "--json", "files"]),
            case("radarchive", "attempts", ["--db", server, "--json", "attempts"]),
            case("radarchive", "zone", ["--db", server, "--json", "zone", "--station", role, "Europe/Moscow"],
                 values={"station": role}),
            case("radarchive", "zone", ["--db", server, "--json", "zone"], values={"station": None}),
        ]
    else:
        print("RADON_PG_STATE names no server: init --grant-station and push not run")
    return cases


def write_conflicting(p):
    """A copy of one-series.rad with another sensitivity: every measurement disagrees."""
    with open(p.sample("one-series.rad"), "rb") as f:
        data = bytearray(f.read())
    data[2] ^= 1
    with open(p.path("conflicting.rad"), "wb") as f:
        f.write(data)


def readme_rows(path):
    """The rows of the README's table of JSON fields, as FIELDS holds them."""
    rows, inside = [], False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("| program | command | field | type |"):
                inside = True
                continue
            if inside and not line.startswith("|"):
                break
            if inside and not line.startswith("|---"):
                cells = [c.strip() for c in re.split(r"(?<!\\)\|", line.strip())[1:-1]]
                program, command, field, kind = (c.replace("`", "") for c in cells[:4])
                rows.append((program, command, field, kind))
    return rows


def main():
    bindir, srcdir = sys.argv[1], sys.argv[2]
    dump = "--dump" in sys.argv
    p = Programs(bindir, srcdir)
    failures = []
    seen = set()
    cases_run = []
    try:
        write_conflicting(p)
        cases_run = runs(p)
        for program, command, args, stdin, expected, named, values in cases_run:
            shown = program + " " + " ".join(os.fsdecode(a) for a in args)
            status, out, err = p.run(program, args, stdin)
            try:
                obj = json.loads(out)
            except ValueError:
                failures.append("%s: no JSON (exit %d): %r %r" % (shown, status, out, err))
                continue
            if status != expected or obj.get("exit_status", status) != status:
                failures.append("%s: exit %d, `exit_status` %r, not %d: %s" % (
                    shown, status, obj.get("exit_status"), expected, err.decode(errors="replace")))
            if program != "radreport" and obj.get("command") != named:
                failures.append("%s: `command` %r, not %r" % (shown, obj.get("command"), named))
            for key, value in values.items():
                if obj.get(key, "missing") != value:
                    failures.append("%s: `%s` %r, not %r" % (shown, key, obj.get(key, "missing"), value))
            for path, value in members(obj):
                if dump:
                    print("%s\t%s\t%s\t%s" % (program, command, path, type(value).__name__))
                rows = [row for row in FIELDS if row[0] == program and row[2] == path and covers(row[1], command)]
                if not rows:
                    failures.append("%s: `%s` is in no row of FIELDS for %s" % (shown, path, command))
                for row in rows:
                    seen.add(row)
                    if not fits(value, row[3]):
                        failures.append("%s: `%s` = %r is no %s" % (shown, path, value, row[3]))
        for row in FIELDS:
            if row not in seen and (row[0], row[1], row[2].split(".")[0]) not in NEEDS_HARDWARE:
                failures.append("%s %s: `%s` never came" % row[:3])
        # The README's table is the list, row for row.
        documented = readme_rows(os.path.join(srcdir, "README.md"))
        if not documented:
            failures.append("README.md: no table `| program | command | field | type |`")
        for row in set(documented) ^ set(FIELDS):
            failures.append("%s: %s" % ("only in README.md" if row in documented else "not in README.md", row))
    finally:
        p.close()
    for f in failures:
        print("FAIL: " + f)
    print("%d fields of the JSON of %d runs checked" % (len(FIELDS), len(cases_run)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
