/*
 * Fills a database with fixed people, sessions, readings, samples and events, and compares export
 * text with stored golden files. People and sessions go in by raw SQL, since the store would pick
 * its own ids and timestamps, and the rest goes through Store. The tables must already exist when
 * write_export_fixture is called, because its first inserts run before it constructs a Store. The
 * values are picked for awkward cases: quotes, line breaks, rounding ties, zeros beside absent
 * values and rows out of order. Changing one can change the golden files.
 */
#include "db/support/export_fixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "db/store.h"
#include "db/support/sqlite_inspect.h"

namespace ventalora::db::testing {

namespace {

// Turns a failed insert into an exception, so a half-filled fixture stops the test instead of
// producing a misleading comparison.
void must(const std::expected<void, std::string>& r) {
  if (!r) throw std::runtime_error(r.error());
}

void add_reading(const Store& store, NewReading r) {
  if (!store.insert_reading(r)) throw std::runtime_error("reading not stored");
}

}  // namespace

// A constant moment, 2025-03-01 15:10:00.250 UTC, so text that includes the export time stays the
// same between runs. It lies shortly after the ramp session's end at 15:07:14.
std::chrono::system_clock::time_point fixture_export_time() {
  using namespace std::chrono;
  return sys_days{year{2025} / 3 / 1} + hours{15} + minutes{10} + milliseconds{250};
}

void write_export_fixture(const std::string& path) {
  {
    // Lives in its own block so that this connection is closed before the Store below opens the
    // same file.
    auto db = raw_connection(path);
    SQLite::Statement person(db,
                             "INSERT INTO persons (id, name, avatar_color, height_cm, weight_kg, "
                             "birth_year, gender, hr_max, ftp_watts, notes, is_active, created_at, "
                             "updated_at, primary_sport, units) "
                             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
    person.bind(1, kAdaId);
    // The quotes and comma here, and the line break in the notes, need quoting or escaping in text
    // formats.
    person.bind(2, "Ada \"The Lungs\", Lovelace");
    person.bind(3, "#10B981");
    person.bind(4, 168.5);
    person.bind(5, 61.25);  // a tie at one decimal: 61.2
    person.bind(6, 1990);
    person.bind(7, "female");
    person.bind(8, 188);
    person.bind(9, 240);
    person.bind(10, "Asthma since 2010;\nuses inhaler");
    person.bind(11, 1);
    person.bind(12, "2025-01-02 08:00:00");
    person.bind(13, "2025-02-03 09:30:00");
    person.bind(14, "cycling");
    person.bind(15, "metric");
    person.exec();
    // The explicit NULL for units overrides the column default of 'metric'; leaving the column out
    // would not.
    db.exec(
        "INSERT INTO persons (id, name, avatar_color, is_active, created_at, updated_at, units) "
        "VALUES ('22222222-2222-4222-8222-222222222222', 'Ben', '#3B82F6', 0, "
        "'2025-01-05 10:00:00', '2025-01-05 10:00:00', NULL)");

    SQLite::Statement session(
        db,
        "INSERT INTO sessions (id, person_id, name, activity_type, protocol, protocol_config, "
        "description, started_at, ended_at, duration_seconds, total_breaths, status, has_power, "
        "has_hr, rpe_data, created_at, spiro_device_name, spiro_device_type, spiro_firmware, "
        "spiro_serial, spiro_battery_pct, spiro_is_demo, hr_device_name, hr_is_demo, "
        "power_device_name, power_is_demo, metabolic_model, venturi_size, mask_size) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, "
        "?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29)");
    // Incremented before each bind, so the calls must follow the column list exactly from ?1 to
    // ?29. A call added or dropped in the middle shifts each one after it. device_id is not in the
    // list and stays NULL.
    int i = 0;
    session.bind(++i, kRampId);
    session.bind(++i, kAdaId);
    session.bind(++i, "Ramp, 25 W/min");
    session.bind(++i, "cycling");
    session.bind(++i, "ramp");
    // Shows whether the text is passed through or parsed and rebuilt: name occurs twice, the keys
    // are unsorted, and 1.50 and 2e2 are spellings that a rebuild would normally alter.
    session.bind(++i, R"({"stages":[{"watts":100,"dur":1.50}],"name":"Ramp","a":{"z":1,"b":2e2},"name":"Ramp 25"})");
    session.bind(++i, "First line\nsecond \"quoted\" line");
    session.bind(++i, "2025-03-01 14:05:09");
    session.bind(++i, "2025-03-01 15:07:14");
    // Agrees with the two times above: 3725 s is 1:02:05, and 14:05:09 plus that is 15:07:14.
    session.bind(++i, 3725);
    session.bind(++i, 4);
    session.bind(++i, "completed");
    session.bind(++i, 1);
    session.bind(++i, 1);
    session.bind(++i, R"({"final":7,"stages":[5,6]})");
    session.bind(++i, "2025-03-01 14:05:09");
    session.bind(++i, "KVX-1 Demo");
    session.bind(++i, "kvx1");
    session.bind(++i, "1.2.3");
    session.bind(++i, "SN-001");
    // A real zero, which must stay distinct from an absent battery level.
    session.bind(++i, 0);
    session.bind(++i, 1);
    session.bind(++i, "HRM-Pro");
    session.bind(++i, 0);
    session.bind(++i, "KICKR, demo");
    session.bind(++i, 1);
    session.bind(++i, "kvx1");
    session.bind(++i, "medium");
    session.bind(++i, "small");
    session.exec();
    // The sparse counterpart: columns not named take their defaults, so this session is still
    // active, with no end time or duration.
    db.exec(
        "INSERT INTO sessions (id, person_id, name, activity_type, started_at, created_at) "
        "VALUES ('bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb', '22222222-2222-4222-8222-222222222222', "
        "'Easy run', 'running', '2025-02-20 07:00:00', '2025-02-20 07:00:00')");
  }

  const Store store{path};
  // Inserted out of order: the exports list readings by second.
  add_reading(store, {.session_id = kRampId, .second = 5, .oxygen_pct = 15.995,
                      .breath_volume_ml = -0.4, .ve_stpd = 40.25, .vo2_ml_min = 2100.05,
                      .vco2_ml_min = 1995.0, .rer = 0.95, .calories_per_min = 10.125,
                      .heart_rate_bpm = -1, .power_watts = 250, .cadence_rpm = 0,
                      .rer_raw = -0.0004, .ve_stpd_raw = 1e6});
  // The one reading with a value in each field. Several test rounding: at two decimals 0.125 is an
  // exact tie in binary, while 2.675 is stored slightly below the tie. Power and cadence are zero,
  // not absent.
  add_reading(store, {.session_id = kRampId, .second = 0, .breath_count = 1,
                      .breath_duration_s = 2.345, .oxygen_pct = 16.5, .carbon_dioxide_pct = 4.125,
                      .breath_volume_ml = 512.5, .temperature_c = 31.25, .humidity_pct = 90.0,
                      .ie_ratio = 0.8, .ambient_temperature_c = -0.04, .ambient_humidity_pct = 40.0,
                      .ambient_pressure_hpa = 1013.25, .stpd_factor = 0.88, .volume_stpd_ml = 450.0,
                      .ve_stpd = 12.05, .vo2_ml_min = 512.6, .vco2_ml_min = 430.0, .rer = 0.8456,
                      .nrer = 0.85, .fat_pct = 52.25, .cho_pct = 47.75, .calories_per_min = 0.125,
                      .respiratory_rate = 14.0, .heart_rate_bpm = 92, .power_watts = 0,
                      .cadence_rpm = 0, .rer_raw = 0.8465, .fat_pct_raw = 50.0, .cho_pct_raw = 50.0,
                      .vo2_ml_min_raw = 520.0, .vco2_ml_min_raw = 440.0,
                      .calories_per_min_raw = 2.675, .respiratory_rate_raw = 15.0,
                      .ve_stpd_raw = 12.5, .end_tidal_o2_pct = 15.25, .end_tidal_co2_pct = 5.5,
                      .device_rer = 0.84});
  add_reading(store, {.session_id = kRampId, .second = 3});  // nothing but the second
  // Together the seconds are 0, 3, 5 and 8, so the series has gaps, and this reading has just two
  // measured values.
  add_reading(store, {.session_id = kRampId, .second = 8, .vo2_ml_min = 2200.0,
                      .end_tidal_o2_pct = 14.5});
  // Belongs to the other session, so 999.0 turning up in an export of the ramp session would mean
  // the session filter failed.
  add_reading(store, {.session_id = kBenRunId, .second = 1, .vo2_ml_min = 999.0});

  // Stored out of device-time order.
  must(store.insert_raw_samples(kRampId, {{.t_ms = 66, .dev_t_ms = 1066, .o2_pct = 20.5,
                                           .co2_pct = 0.5, .rer = 0.8, .dp_pa = -3.25,
                                           .phase = 2, .breath_n = 1},
                                          {.t_ms = 33, .dev_t_ms = 1033, .o2_pct = 20.93,
                                           .co2_pct = 0.04, .dp_pa = 12.0, .phase = 1,
                                           .breath_n = 1}}));
  // A second batch with the earliest device time. Insertion order is 1066, 1033, 1000, the exact
  // reverse of device order. The tiny rer of 1e-7 tests how very small numbers are written.
  must(store.insert_raw_samples(kRampId, {{.t_ms = 0, .dev_t_ms = 1000, .o2_pct = 21.0,
                                           .co2_pct = 0.0, .rer = 1e-7, .dp_pa = 0.0,
                                           .phase = 0, .breath_n = 0}}));
  must(store.insert_analyser_event(kRampId, {.t_ms = 1500, .analyzer = "kvx1", .kind = "warning",
                                             .code = 3, .message = "O2 drift \"high\",\ncheck"}));
  // Earlier in time than the event stored before it, and without a code.
  must(store.insert_analyser_event(kRampId, {.t_ms = 0, .analyzer = "vo2master", .kind = "status",
                                             .message = "snapshot"}));
}

std::string read_data_file(const std::string& name) {
  // Binary mode prevents line-ending translation, so golden files are compared byte for byte.
  std::ifstream in(std::string(VENTALORA_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("missing test data file " + name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Compares text with a golden file or, in update mode, replaces the file with it. An update run
// compares nothing here, so the new files need a normal run and a look at their differences.
void expect_golden(const std::string& actual, const std::string& name) {
  // Update mode needs the value to be exactly 1; anything else, such as 0 or true, still compares.
  if (const char* update = std::getenv("VENTALORA_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement.
    std::ofstream(std::string(VENTALORA_TEST_DATA_DIR) + "/" + name, std::ios::binary) << actual;
    return;
  }
  EXPECT_EQ(actual, read_data_file(name));
}

}  // namespace ventalora::db::testing
