#!/usr/bin/env python3
"""Reads a session CSV export the ways users do and checks its shape.

The header block: every line, split both by the file reader and by
str.splitlines (which also breaks at VT, FF, U+0085, U+2028, ...), is "#" or
starts with "# ", up to the lone "#". After it, Python's csv module must see
the 27-name column record, then data rows of 27 fields: an integer second, and
every other field empty or a number. pandas.read_csv(path, comment='#') must
read the whole file to the same 27 columns and the same values.

Prints a JSON summary on success ({"header": [...], "rows": N}); exits 1 with
the reason on the first fault.
"""
import csv
import io
import json
import math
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


def header_block(lines, how):
    """The header lines up to the lone "#", and the index of the line after it."""
    for i, line in enumerate(lines):
        if line == "#":
            return lines[:i + 1], i + 1
        if not line.startswith("# "):
            fail(f"{how}: header line {i + 1} is not a '# ' comment: {line[:200]!r}")
    fail(f"{how}: no lone '#' closes the header block")


def read_with_csv_module(text):
    # Lines as a file reader gives them (newline="": CR, LF and CR LF end a line).
    lines = [line.rstrip("\r\n") for line in io.StringIO(text, newline="")]
    header, after = header_block(lines, "file lines")
    split_header, _ = header_block(text.splitlines(), "str.splitlines")
    if split_header != header:
        fail("str.splitlines sees another header block than the file reader")
    body = "".join(io.StringIO(text, newline="").readlines()[after:])
    reader = csv.reader(io.StringIO(body, newline=""), strict=True)
    columns = next(reader, None)
    if columns != COLUMNS:
        fail(f"column record differs: {columns!r}")
    records = []
    for record in reader:
        row = len(records) + 1
        if len(record) != 27:
            fail(f"row {row} has {len(record)} fields")
        values = []
        for name, value in zip(COLUMNS, record):
            if value == "":
                if name == "second":
                    fail(f"row {row} has no second")
                values.append(None)
                continue
            try:
                values.append(int(value) if name in INTEGER_COLUMNS else float(value))
            except ValueError:
                fail(f"row {row} column {name}: {value!r} is not a number")
        records.append(values)
    return header, records


def read_with_pandas(path, records):
    try:
        import pandas
    except ImportError:
        fail("pandas is missing (Debian package python3-pandas; scripts/setup installs it)")
    try:
        frame = pandas.read_csv(path, comment="#")
    except Exception as e:  # the reader's own complaint is the finding
        fail(f"pandas.read_csv(comment='#') failed: {e}")
    if list(frame.columns) != COLUMNS:
        fail(f"pandas columns differ: {list(frame.columns)!r}")
    if len(frame) != len(records):
        fail(f"pandas read {len(frame)} rows, the csv module {len(records)}")
    for row, (got, want) in enumerate(zip(frame.itertuples(index=False), records), 1):
        for name, a, b in zip(COLUMNS, got, want):
            missing = math.isnan(a)
            if (b is None) != missing or (b is not None and a != b):
                fail(f"row {row} column {name}: pandas read {a!r}, the csv module {b!r}")


def main(path):
    with open(path, encoding="utf-8", newline="") as f:
        text = f.read()
    header, records = read_with_csv_module(text)
    read_with_pandas(path, records)
    print(json.dumps({"header": header, "rows": len(records)}))


if __name__ == "__main__":
    main(sys.argv[1])
