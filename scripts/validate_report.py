#!/usr/bin/env python3
"""Checks a run report (JSON) against docs/run_report.schema.json.

Usage: validate_report.py REPORT [--summary]
Exit status 0 when the report is valid, 1 with the validator's message otherwise. With --summary
a valid report is also printed in short, one line per table and per run error, for tests:
  table|NAME|STATUS|ROWS_READ|ROWS_WRITTEN|ROWS_REJECTED|REJECTED RECORDS|CHANGE KINDS|ERROR RECORDS
  error|CONTEXT|MESSAGE
  object|KIND|NAME|created DESTINATION or not converted|REASON
  outcome|RESULT|EXIT_STATUS
"""
import json
import os
import sys

import jsonschema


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
    return 0


if __name__ == "__main__":
    sys.exit(main())
