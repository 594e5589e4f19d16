#!/usr/bin/env python3
"""Checks a run report (JSON) against docs/run_report.schema.json, and that its counts agree with
its lists: the summary's figures are the sums of the tables' and the lengths of the lists, the
tables' statuses add up to the tables, and the phases add up to the run's seconds.

Usage: validate_report.py REPORT [--summary] [--figures]
Exit status 0 when the report is valid, 1 with the validator's message otherwise. With --summary
a valid report is also printed in short, one line per table and per run error, for tests:
  table|NAME|STATUS|ROWS_READ|ROWS_WRITTEN|ROWS_REJECTED|REJECTED RECORDS|CHANGE KINDS|ERROR RECORDS
  error|CONTEXT|MESSAGE
  object|KIND|NAME|created DESTINATION or not converted|REASON
  outcome|RESULT|EXIT_STATUS
With --figures, the figures a run's summary shows, as the report has them:
  figures|SCHEMA.NAME|STATUS|ROWS_READ|ROWS_WRITTEN|ROWS_REJECTED|SECONDS
  totals|TABLES|ROWS_READ|ROWS_WRITTEN|ROWS_REJECTED
  phase|PHASE|SECONDS
  elapsed|SECONDS
  outcome-text|TEXT
"""
import json
import os
import sys

import jsonschema


STATUS_COUNTS = {
    "finished": "tables_finished", "verified": "tables_verified", "rows refused": "tables_with_rows_refused",
    "differs": "tables_differing",
    "failed": "tables_failed", "missing": "tables_missing", "kept": "tables_kept", "created": "tables_created",
    "unfinished": "tables_unfinished", "not started": "tables_not_started",
}


def disagreements(report):
    """What the report's counts say that its lists do not."""
    found = []
    summary, tables = report["summary"], report["tables"]

    def agree(name, counted, listed):
        if counted != listed:
            found.append("summary/%s: %s, but the report lists %s" % (name, counted, listed))

    agree("tables", summary["tables"], len(tables))
    for status, name in STATUS_COUNTS.items():
        agree(name, summary[name], sum(1 for t in tables if t["status"] == status))
    for figure in ("rows_read", "rows_written", "rows_rejected"):
        agree(figure, summary[figure], sum(t[figure] for t in tables))
    agree("changes", summary["changes"], sum(len(t["changes"]) for t in tables))
    agree("notes", summary["notes"], sum(1 for t in tables for c in t["changes"] if c["note"]))
    agree("errors", summary["errors"], len(report["errors"]) + sum(len(t["errors"]) for t in tables))
    agree("not_converted", summary["not_converted"], len(report["not_converted"]))
    agree("views_created", summary["views_created"], sum(1 for o in report["objects"] if o["converted"]))
    agree("objects_not_converted", summary["objects_not_converted"],
          sum(1 for o in report["objects"] if not o["converted"]))
    for t in tables:
        agree("tables/%s/rejected" % t["name"], t["rows_rejected"], len(t["rejected"]) + t["rejected_not_listed"])
    if report["seconds"] is not None:
        phases = sum(p["seconds"] for p in report["phases"])
        # Each figure is written with three decimals.
        if abs(phases - report["seconds"]) > 0.001 * (len(report["phases"]) + 1):
            found.append("phases: %.3f seconds in all, but the run took %.3f" % (phases, report["seconds"]))
    return found


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "docs", "run_report.schema.json"), encoding="utf-8") as f:
        schema = json.load(f)
    with open(sys.argv[1], encoding="utf-8") as f:
        report = json.load(f)
    validator = jsonschema.Draft202012Validator(schema)
    errors = sorted(validator.iter_errors(report), key=lambda e: list(e.path))
    if errors:
        for error in errors:
            print("%s: %s" % ("/".join(str(p) for p in error.path), error.message), file=sys.stderr)
        return 1
    found = disagreements(report)
    if found:
        for disagreement in found:
            print(disagreement, file=sys.stderr)
        return 1
    if "--summary" in sys.argv[2:]:
        print("outcome|%s|%s" % (report["outcome"]["result"], report["outcome"]["exit_status"]))
        for t in report["tables"]:
            print("table|%s|%s|%d|%d|%d|%s|%s|%s" % (
                t["name"], t["status"], t["rows_read"], t["rows_written"], t["rows_rejected"],
                ",".join(str(r["record"]) for r in t["rejected"]),
                ",".join(c["kind"] for c in t["changes"]),
                ",".join("-" if e["record"] is None else str(e["record"]) for e in t["errors"])))
        for t in report["tables"]:
            v = t["verification"]
            if v is not None:
                print("verified|%s|%s|%d|%d" % (t["name"], "equal" if v["equal"] else "differs",
                                                v["source_rows"], v["dest_rows"]))
        for o in report["objects"]:
            print("object|%s|%s|%s|%s" % (o["kind"], o["name"],
                                          "created " + o["destination"] if o["converted"] else "not converted",
                                          o["reason"] or ""))
        for e in report["errors"]:
            print("error|%s|%s" % (e["context"], e["message"]))
    if "--figures" in sys.argv[2:]:
        for t in report["tables"]:
            name = t["name"]
            if t["schema"] and not name.startswith(t["schema"] + "."):
                name = t["schema"] + "." + name
            seconds = "-" if t["seconds"] is None else "%.3f" % t["seconds"]
            print("figures|%s|%s|%d|%d|%d|%s" % (name, t["status"], t["rows_read"], t["rows_written"],
                                                t["rows_rejected"], seconds))
        s = report["summary"]
        print("totals|%d|%d|%d|%d" % (s["tables"], s["rows_read"], s["rows_written"], s["rows_rejected"]))
        for p in report["phases"]:
            print("phase|%s|%.3f" % (p["phase"], p["seconds"]))
        print("elapsed|%.3f" % report["seconds"])
        print("outcome-text|%s" % report["outcome"]["text"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
