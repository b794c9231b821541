#!/usr/bin/env python3
"""Stores a long recorded session straight into the program's database, for
the export tests and benchmarks: one reading every 2 s (30 breaths a minute,
every exported column set, values with all their digits), raw samples at
30 Hz, and an analyser event every 10 minutes, under an existing person.

Usage: long_session.py DATABASE PERSON_ID HOURS [SECONDS_PER_READING]
(a reading every 2 s unless given). Prints {"sessionId", "readings", "rawSamples"} as JSON.
"""
import json
import math
import random
import sqlite3
import sys
import uuid

READING_COLUMNS = (
    "session_id, second, breath_count, breath_duration_s, oxygen_pct, carbon_dioxide_pct, breath_volume_ml, "
    "temperature_c, ambient_temperature_c, ambient_pressure_hpa, ve_stpd, vo2_ml_min, vco2_ml_min, rer, "
    "fat_pct, cho_pct, calories_per_min, respiratory_rate, heart_rate_bpm, power_watts, cadence_rpm, "
    "rer_raw, fat_pct_raw, cho_pct_raw, vo2_ml_min_raw, vco2_ml_min_raw, calories_per_min_raw, "
    "respiratory_rate_raw, ve_stpd_raw, end_tidal_o2_pct, end_tidal_co2_pct, device_rer"
)


def readings(session_id, count, rng, step=2):
    for i in range(count):
        load = 0.5 + 0.5 * math.sin(i / 300)
        vo2 = 1200 + 2400 * load + rng.random() * 80
        vco2 = vo2 * (0.82 + 0.2 * load) + rng.random() * 40
        rer = vco2 / vo2
        fat = max(0.0, min(100.0, (1.0 - rer) / 0.3 * 100))
        yield (session_id, i * step, i + 1, 2.0 + rng.random() * 0.5, 16.2 + rng.random(), 4.1 + rng.random(),
               1800 + rng.random() * 900, 31.0 + rng.random(), 21.5 + rng.random() * 0.1,
               1012.0 + rng.random(), 40 + 60 * load + rng.random(), vo2, vco2, rer, fat, 100 - fat,
               vo2 * 0.0049, 28 + rng.random() * 6, 120 + int(60 * load), 100 + int(250 * load),
               85 + int(rng.random() * 10), rer + rng.random() * 0.01, fat, 100 - fat, vo2 + rng.random() * 30,
               vco2 + rng.random() * 30, vo2 * 0.005, 28 + rng.random() * 6, 41 + 60 * load + rng.random(),
               15.0 + rng.random(), 5.0 + rng.random(), rer + rng.random() * 0.02)


def raw_samples(session_id, count, rng):
    for i in range(count):
        t = i * 1000 // 30
        yield (session_id, t, 1_000_000 + t, 16.0 + 4.5 * rng.random(), 0.04 + 4.5 * rng.random(),
               None if i % 4 == 0 else 0.7 + 0.4 * rng.random(), -250.0 + 500.0 * rng.random(), i % 3, i // 60)


def main(db_path, person_id, hours, step="2"):
    hours = float(hours)
    step = int(step)
    n_readings = round(hours * 3600 / step)
    n_samples = round(hours * 3600 * 30)
    rng = random.Random(13)
    session_id = str(uuid.uuid4())
    db = sqlite3.connect(db_path, timeout=30)
    db.execute("PRAGMA foreign_keys=ON")
    with db:
        db.execute(
            "INSERT INTO sessions (id, person_id, name, activity_type, protocol, protocol_config, started_at, "
            "ended_at, duration_seconds, total_breaths, status, has_power, has_hr, spiro_device_name, "
            "spiro_device_type, spiro_firmware, spiro_serial, spiro_battery_pct, hr_device_name, "
            "power_device_name, metabolic_model) VALUES (?, ?, ?, 'cycling', 'fatmax_gxt', ?, "
            "'2026-03-01 08:00:00', '2026-03-01 11:00:00', ?, ?, 'completed', 1, 1, 'KVX-1 0042', 'Kvx1', "
            "'2.4.1', 'K1-0042', 87, 'Polar H10', 'KICKR', 'kvx1')",
            (session_id, person_id, f"Long ride, {hours:g} h", '{"type":"fatmax_gxt","stages":[{"watts":100}]}',
             int(hours * 3600), n_readings))
        db.executemany(f"INSERT INTO session_readings ({READING_COLUMNS}) VALUES ({', '.join('?' * 32)})",
                       readings(session_id, n_readings, rng, step))
        db.executemany("INSERT INTO session_raw_samples (session_id, t_ms, dev_t_ms, o2_pct, co2_pct, rer, dp_pa, "
                       "phase, breath_n) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       raw_samples(session_id, n_samples, rng))
        db.executemany("INSERT INTO session_analyzer_events (session_id, t_ms, analyzer, kind, code, message) "
                       "VALUES (?, ?, 'kvx1', 'status', ?, 'sensor ok')",
                       ((session_id, i * 600_000, i) for i in range(int(hours * 6))))
    db.close()
    print(json.dumps({"sessionId": session_id, "readings": n_readings, "rawSamples": n_samples}))


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
