#!/usr/bin/env python3
"""Reads a session CSV export with Python's csv module and checks its shape.

Header records (up to and including the lone "#") must be one field each,
starting with "#"; then the 27-name column record; then data rows of 27
fields: an integer second, and every other field empty or a number.

Prints a JSON summary on success ({"header": [...], "rows": N}); exits 1 with
the reason on the first fault.
"""
import csv
import json
import sys

csv.field_size_limit(sys.maxsize)

COLUMNS = ("second,vo2_ml_min,vco2_ml_min,rer,calories_per_min,fat_pct,cho_pct,"
           "respiratory_rate,breath_volume_ml,ve_stpd,breath_duration_s,oxygen_pct,"
           "carbon_dioxide_pct,temperature_c,ambient_temperature_c,ambient_pressure_hpa,"
           "heart_rate_bpm,power_watts,cadence_rpm,rer_raw,fat_pct_raw,cho_pct_raw,"
           "vo2_ml_min_raw,vco2_ml_min_raw,calories_per_min_raw,respiratory_rate_raw,"
           "ve_stpd_raw").split(",")
INTEGER_COLUMNS = {"second", "heart_rate_bpm", "power_watts", "cadence_rpm"}


def fail(reason):
    print(reason)
    sys.exit(1)


def main(path):
    with open(path, newline="", encoding="utf-8") as f:
        reader = csv.reader(f, strict=True)
        header = []
        for record in reader:
            if len(record) != 1 or not record[0].startswith("#"):
                fail(f"header record {len(header) + 1} is not one '#' field: {record!r}")
            header.append(record[0])
            if record[0] == "#":
                break
        else:
            fail("no lone '#' closes the header block")
        columns = next(reader, None)
        if columns != COLUMNS:
            fail(f"column record differs: {columns!r}")
        rows = 0
        for record in reader:
            rows += 1
            if len(record) != 27:
                fail(f"row {rows} has {len(record)} fields")
            for name, value in zip(COLUMNS, record):
                if value == "":
                    if name == "second":
                        fail(f"row {rows} has no second")
                    continue
                try:
                    int(value) if name in INTEGER_COLUMNS else float(value)
                except ValueError:
                    fail(f"row {rows} column {name}: {value!r} is not a number")
    print(json.dumps({"header": header, "rows": rows}))


if __name__ == "__main__":
    main(sys.argv[1])
