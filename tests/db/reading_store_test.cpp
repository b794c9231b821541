/*
 * Stores breath readings for one session and reads them back, as a list or through a visitor. A
 * reading is written with more values than are read back, so the first test looks at some columns
 * by SQL and at the rest through the JSON text. The other tests cover missing sensor values,
 * order, unknown sessions and columns holding another type than expected. The last one checks the
 * export form on a reading that is never stored.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "db/support/sqlite_inspect.h"
#include "db/support/store_fixture.h"
#include "json/writer.h"

namespace ventalora::db {
namespace {

// Each test gets a session of its own person, since a reading without an existing session is
// refused by the foreign key.
class ReadingStoreTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    session = add_session(add_person("Ada").id);
  }
  Session session;
};

// Every one of the 38 values distinct, so a swapped parameter shows.
NewReading full_reading(const std::string& session_id) {
  return {.session_id = session_id, .second = 42, .breath_count = 17,
          .breath_duration_s = 2.5, .oxygen_pct = 16.25, .carbon_dioxide_pct = 4.5,
          .breath_volume_ml = 1800.0, .temperature_c = 31.5, .humidity_pct = 90.5,
          .ie_ratio = 0.75, .ambient_temperature_c = 21.5, .ambient_humidity_pct = 40.25,
          .ambient_pressure_hpa = 1013.25, .stpd_factor = 0.875, .volume_stpd_ml = 1575.5,
          .ve_stpd = 38.5, .vo2_ml_min = 1500.0, .vco2_ml_min = 1350.5, .rer = 0.9,
          .nrer = 0.91, .fat_pct = 33.5, .cho_pct = 66.5, .calories_per_min = 7.25,
          .respiratory_rate = 24.5, .heart_rate_bpm = 150, .power_watts = 210,
          .cadence_rpm = 90, .rer_raw = 0.92, .fat_pct_raw = 30.5, .cho_pct_raw = 69.5,
          .vo2_ml_min_raw = 1520.5, .vco2_ml_min_raw = 1398.5, .calories_per_min_raw = 7.5,
          .respiratory_rate_raw = 25.5, .ve_stpd_raw = 39.5, .end_tidal_o2_pct = 15.5,
          .end_tidal_co2_pct = 5.25, .device_rer = 0.95};
}

TEST_F(ReadingStoreTest, EveryValueLandsInItsColumnAndReadsBack) {
  EXPECT_EQ(ok(store.insert_reading(full_reading(session.id))), 1);

  auto db = testing::raw_connection(path);
  // These seven columns are written but are not part of what get_readings returns, so only SQL can
  // check them. Together with session_id and the 30 fields in the JSON below they make up the 38
  // values.
  EXPECT_EQ(testing::rows(db,
                          "SELECT breath_count, humidity_pct, ie_ratio, ambient_humidity_pct, "
                          "stpd_factor, volume_stpd_ml, nrer FROM session_readings"),
            std::vector<std::string>{"17|90.5|0.75|40.25|0.875|1575.5|0.91"});

  auto readings = ok(store.get_readings(session.id));
  ASSERT_EQ(readings.size(), 1u);
  // Float fields keep their .0 when whole, as in 1500.0, while second, heart rate, power and
  // cadence are written as integers. The keys stand in the order in which the columns are read.
  EXPECT_EQ(json::to_text(readings),
            "[{\"second\":42,\"vo2MlMin\":1500.0,\"vco2MlMin\":1350.5,\"rer\":0.9,"
            "\"caloriesPerMin\":7.25,\"fatPct\":33.5,\"choPct\":66.5,\"respiratoryRate\":24.5,"
            "\"breathDurationS\":2.5,\"oxygenPct\":16.25,\"carbonDioxidePct\":4.5,"
            "\"temperatureC\":31.5,\"ambientTemperatureC\":21.5,\"ambientPressureHpa\":1013.25,"
            "\"heartRateBpm\":150,\"powerWatts\":210,\"cadenceRpm\":90,\"veStpd\":38.5,"
            "\"breathVolumeMl\":1800.0,\"rerRaw\":0.92,\"fatPctRaw\":30.5,\"choPctRaw\":69.5,"
            "\"vo2MlMinRaw\":1520.5,\"vco2MlMinRaw\":1398.5,\"caloriesPerMinRaw\":7.5,"
            "\"respiratoryRateRaw\":25.5,\"veStpdRaw\":39.5,\"endTidalO2Pct\":15.5,"
            "\"endTidalCo2Pct\":5.25,\"deviceRer\":0.95}]");
}

TEST_F(ReadingStoreTest, MissingSensorsStoreNullAndReadBackNull) {
  ok(store.insert_reading({.session_id = session.id, .second = 3, .vo2_ml_min = 900.0}));
  // A missing sensor has to be NULL in the table, because a stored 0 would look like a measured
  // value.
  EXPECT_EQ(count("session_readings",
                  "heart_rate_bpm IS NULL AND power_watts IS NULL AND cadence_rpm IS NULL"),
            1);
  auto r = ok(store.get_readings(session.id)).at(0);
  // Tests whether the optionals hold a value, not what it is, so a stored 0 would fail here as
  // well.
  EXPECT_FALSE(r.heart_rate_bpm || r.power_watts || r.cadence_rpm);
  auto text = json::to_text(r);
  EXPECT_NE(text.find("\"heartRateBpm\":null,\"powerWatts\":null,\"cadenceRpm\":null"),
            std::string::npos);
}

TEST_F(ReadingStoreTest, OrderedBySecondThenInsertion) {
  // The second number gives the place in the insertion order, so readings of the same second can
  // be told apart.
  for (auto [second, vo2] : std::vector<std::pair<int, double>>{
           {5, 1.0}, {2, 2.0}, {5, 3.0}, {1, 4.0}, {2, 5.0}, {5, 6.0}})
    ok(store.insert_reading({.session_id = session.id, .second = second, .vo2_ml_min = vo2}));
  std::vector<std::pair<int, double>> got;
  // Taking the value out of the optional is valid because all six readings were stored with one.
  for (const auto& r : ok(store.get_readings(session.id))) got.emplace_back(r.second, *r.vo2_ml_min);
  // Second 5 was stored first, third and last, and comes back as 1.0, 3.0, 6.0: ties keep the
  // insertion order.
  EXPECT_EQ(got, (std::vector<std::pair<int, double>>{
                     {1, 4.0}, {2, 2.0}, {2, 5.0}, {5, 1.0}, {5, 3.0}, {5, 6.0}}));
}

TEST_F(ReadingStoreTest, EachReadingInOrderUntilTheVisitorStops) {
  for (int second : {3, 1, 2}) ok(store.insert_reading({.session_id = session.id, .second = second}));
  std::vector<int> seen;
  ok(store.each_reading(session.id, [&](const SessionReading& r) {
    seen.push_back(r.second);
    // The visitor answers true for second 1 and false for second 2, so 2 is still seen and 3 is
    // never visited, although 3 was stored first.
    return r.second < 2;
  }));
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST_F(ReadingStoreTest, OtherAndUnknownSessionsGiveEmptyLists) {
  // The other session belongs to the same person, which shows that readings are selected by
  // session and not by person.
  auto other = add_session(session.person_id, "other");
  ok(store.insert_reading({.session_id = session.id, .second = 1}));
  EXPECT_TRUE(ok(store.get_readings(other.id)).empty());
  EXPECT_EQ(json::to_text(ok(store.get_readings("missing"))), "[]");
}

TEST_F(ReadingStoreTest, UnknownSessionFailsAndStoresNothing) {
  auto r = store.insert_reading({.session_id = "missing", .second = 1});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "FOREIGN KEY constraint failed");
  EXPECT_EQ(count("session_readings"), 0);
}

TEST_F(ReadingStoreTest, ColumnRulesForStoredValues) {
  ok(store.insert_reading({.session_id = session.id, .second = 1}));
  exec("UPDATE session_readings SET vo2_ml_min = 1500");  // INTEGER in a float column
  auto r = ok(store.get_readings(session.id)).at(0);
  EXPECT_EQ(r.vo2_ml_min, 1500.0);
  // The stored integer 1500 must come out as 1500.0, the same text as a value stored as a float.
  EXPECT_NE(json::to_text(r).find("\"vo2MlMin\":1500.0,"), std::string::npos);

  ok(store.insert_reading({.session_id = session.id, .second = 2}));
  // Only the reading at second 2 is damaged, yet the whole list fails, without returning the valid
  // first row.
  exec("UPDATE session_readings SET power_watts = 250.5 WHERE second = 2");
  auto bad = store.get_readings(session.id);
  ASSERT_FALSE(bad.has_value());
  // The index counts the columns read from zero, in the order of the JSON keys: second is 0, heart
  // rate 14 and power 15. A column added before it changes this text.
  EXPECT_EQ(bad.error(), "Invalid column type Real at index: 15, name: power_watts");
}

TEST(ReadingJson, ExportFormIsSortedAndNonFiniteIsNull) {
  // JSON has no way to write NaN, so the writer has to turn it into null.
  SessionReading r{.second = 1, .vo2_ml_min = 1500.0,
                   .rer = std::numeric_limits<double>::quiet_NaN()};
  auto text = json::to_text(r, json::Style::compact, json::KeyOrder::sorted);
  // Checks only the two ends of the text, enough to show the sorting: ambientPressureHpa comes
  // first and vo2MlMinRaw last.
  EXPECT_TRUE(text.starts_with("{\"ambientPressureHpa\":null,\"ambientTemperatureC\":null,"))
      << text;
  EXPECT_TRUE(text.ends_with("\"vo2MlMin\":1500.0,\"vo2MlMinRaw\":null}")) << text;
  EXPECT_NE(text.find("\"rer\":null,"), std::string::npos);
  // Parsing proves that the text is valid JSON, and the count shows that fields without a value
  // keep their key.
  EXPECT_EQ(nlohmann::json::parse(text).size(), 30u);
  // The default form must treat NaN the same way as the sorted one.
  EXPECT_NE(json::to_text(r).find("\"rer\":null,"), std::string::npos);
}

}  // namespace
}  // namespace ventalora::db
