/*
 * Pins the exact JSON text of the event payloads: key names, key order, number format and what
 * becomes null. Each test fills a payload, turns it into text and compares the whole string, so a
 * renamed, moved or added key fails here. Payloads are checked both filled in and with values
 * absent, because readers of the events can count on every key being there.
 */
#include "json/event_payloads.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>


namespace {

using namespace ventalora::json;

// JSON has no NaN, so the tests use this to check that such a value is written as null.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every field has a value of its own, so two swapped fields cannot go unnoticed. Whole doubles
// keep their decimal (2200.0), while integers such as the heart rate have none.
TEST(LiveReadingJson, Full) {
  LiveReading r;
  r.second = 125;
  r.breath_count = 42;
  r.vo2 = 2500.5;
  r.vco2 = 2200.0;
  r.rer = 0.88;
  r.nrer = 0.87;
  r.calories_per_min = 12.25;
  r.fat_pct = 40.0;
  r.carb_pct = 60.0;
  r.breath_rate = 12.0;
  r.minute_ventilation = 55.5;
  r.oxygen_pct = 16.5;
  r.carbon_dioxide_pct = 4.1;
  r.temperature_c = 31.0;
  r.ambient_temperature_c = 21.5;
  r.ambient_pressure_hpa = 1013.25;
  r.heart_rate_bpm = 150;
  // A negative power must keep its sign.
  r.power_watts = -12;
  r.cadence_rpm = 90.0;
  r.vo2_raw = 2600.0;
  r.vco2_raw = 2300.0;
  r.rer_raw = 0.885;
  r.fat_pct_raw = 38.5;
  r.carb_pct_raw = 61.5;
  r.calories_per_min_raw = 12.5;
  r.breath_rate_raw = 13.0;
  r.minute_ventilation_raw = 56.0;
  r.tidal_volume_ml = 2500.0;
  r.device_rer = 0.9;
  r.end_tidal_o2_pct = 15.1;
  r.end_tidal_co2_pct = 5.2;
  EXPECT_EQ(to_text(r),
            R"({"second":125,"breathCount":42,"vo2":2500.5,"vco2":2200.0,"rer":0.88,"nrer":0.87,)"
            R"("caloriesPerMin":12.25,"fatPct":40.0,"carbPct":60.0,"breathRate":12.0,"minuteVentilation":55.5,)"
            R"("oxygenPct":16.5,"carbonDioxidePct":4.1,"temperatureC":31.0,"ambientTemperatureC":21.5,)"
            R"("ambientPressureHpa":1013.25,"heartRateBpm":150,"powerWatts":-12,"cadenceRpm":90.0,)"
            R"("vo2Raw":2600.0,"vco2Raw":2300.0,"rerRaw":0.885,"fatPctRaw":38.5,"carbPctRaw":61.5,)"
            R"("caloriesPerMinRaw":12.5,"breathRateRaw":13.0,"minuteVentilationRaw":56.0,)"
            R"("tidalVolumeMl":2500.0,"deviceRer":0.9,"endTidalO2Pct":15.1,"endTidalCo2Pct":5.2})");
}

// Separates two kinds of field. Plain numbers left unset come out as 0 or 0.0, such as `vco2` and
// `tidal_volume_ml`; optional ones left unset come out as null, such as `heart_rate_bpm`. NaN and
// infinity turn into null in both kinds.
TEST(LiveReadingJson, AbsentAndNonFiniteAreNullButEveryKeyStays) {
  LiveReading r;
  r.second = -1;
  r.rer = kNaN;
  r.vo2 = std::numeric_limits<double>::infinity();
  // An optional that holds NaN reads the same as one that holds nothing.
  r.vo2_raw = kNaN;
  EXPECT_EQ(to_text(r),
            R"({"second":-1,"breathCount":0,"vo2":null,"vco2":0.0,"rer":null,"nrer":0.0,)"
            R"("caloriesPerMin":0.0,"fatPct":0.0,"carbPct":0.0,"breathRate":0.0,"minuteVentilation":0.0,)"
            R"("oxygenPct":0.0,"carbonDioxidePct":0.0,"temperatureC":0.0,"ambientTemperatureC":0.0,)"
            R"("ambientPressureHpa":0.0,"heartRateBpm":null,"powerWatts":null,"cadenceRpm":null,)"
            R"("vo2Raw":null,"vco2Raw":null,"rerRaw":null,"fatPctRaw":null,"carbPctRaw":null,)"
            R"("caloriesPerMinRaw":null,"breathRateRaw":null,"minuteVentilationRaw":null,)"
            R"("tidalVolumeMl":0.0,"deviceRer":null,"endTidalO2Pct":null,"endTidalCo2Pct":null})");
  // Parsing keeps one entry per key, so a key written twice would lower the count below 31.
  EXPECT_EQ(nlohmann::json::parse(to_text(r)).size(), 31u);
}

TEST(PreviewDataJson, Full) {
  // The values go in by position, in the same order as the keys in the text. 4294967295 is the
  // largest 32-bit unsigned number; written as signed it would turn into -1.
  PreviewData p{4294967295u, 16.2, 4.3, 2100.5, 3.5, 32.0, 95.0, 22.0, 1000.0, 0.85, 3100.25, true};
  EXPECT_EQ(to_text(p),
            R"({"breathCount":4294967295,"oxygenPct":16.2,"carbonDioxidePct":4.3,"breathVolumeMl":2100.5,)"
            R"("breathDurationS":3.5,"temperatureC":32.0,"humidityPct":95.0,"ambientTemperatureC":22.0,)"
            R"("ambientPressureHpa":1000.0,"rer":0.85,"vo2MlMin":3100.25,"sensorStable":true})");
  PreviewData empty;
  // Only the ratio is made non-finite, so it alone is null among the default zeros.
  empty.rer = kNaN;
  EXPECT_EQ(to_text(empty),
            R"({"breathCount":0,"oxygenPct":0.0,"carbonDioxidePct":0.0,"breathVolumeMl":0.0,)"
            R"("breathDurationS":0.0,"temperatureC":0.0,"humidityPct":0.0,"ambientTemperatureC":0.0,)"
            R"("ambientPressureHpa":0.0,"rer":null,"vo2MlMin":0.0,"sensorStable":false})");
}

TEST(SmallPayloadsJson, FullAndAbsent) {
  // The text is made while the table is built; the loop at the end only compares.
  struct Case {
    std::string text;
    const char* expected;
  };
  // Sixteen values by position; the fourteenth, `true`, is `seated`, the only one that is not a
  // number.
  CyclingDynamics dyn_full{1.5, 2.0, 3.0, 4.0, 5.0, -10.0, 170.0, 190.0, 350.0, 20.0, 150.0, 200.0, 330.0,
                           true, -1.0, 2.0};
  // The limits of the number types come first in several rows: 65535, -32768 and 255 must not wrap
  // or change sign. An empty interval list is [] and not null, while an absent mode makes the
  // whole payload null. Quotes inside a label are escaped. The calibration log is given a
  // timestamp only, and its "success" status comes from the writer. A text payload is a JSON
  // string with its quotes, not bare text.
  const Case cases[] = {
      {to_text(HrData{65535, true, {812.5, 790.0}}),
       R"({"heartRateBpm":65535,"contactDetected":true,"rrIntervalsMs":[812.5,790.0]})"},
      {to_text(HrData{60, std::nullopt, {}}), R"({"heartRateBpm":60,"contactDetected":null,"rrIntervalsMs":[]})"},
      {to_text(PowerData{-32768, 85.5, 51.0}), R"({"powerWatts":-32768,"cadenceRpm":85.5,"pedalBalancePct":51.0})"},
      {to_text(PowerData{250, std::nullopt, kNaN}), R"({"powerWatts":250,"cadenceRpm":null,"pedalBalancePct":null})"},
      {to_text(MetabolicMode{"kvx1", "KVX-1 \"Haldane\""}), R"({"id":"kvx1","label":"KVX-1 \"Haldane\""})"},
      {to_text(std::optional<MetabolicMode>{}), "null"},
      {to_text(BatteryLevel{255}), R"({"level":255})"},
      {to_text(CalibrationLog{"2024-05-01T09:30:00.250+00:00"}),
       R"({"status":"success","timestamp":"2024-05-01T09:30:00.250+00:00"})"},
      {to_text(AntDeviceIdentity{"power", "Acme 12345"}), R"({"deviceType":"power","name":"Acme 12345"})"},
      {to_text(dyn_full),
       R"({"torqueEffectivenessLeft":1.5,"torqueEffectivenessRight":2.0,"pedalSmoothnessLeft":3.0,)"
       R"("pedalSmoothnessRight":4.0,"pedalSmoothnessCombined":5.0,"powerPhaseStartLeft":-10.0,)"
       R"("powerPhaseEndLeft":170.0,"powerPhaseStartRight":190.0,"powerPhaseEndRight":350.0,)"
       R"("peakPowerPhaseStartLeft":20.0,"peakPowerPhaseEndLeft":150.0,"peakPowerPhaseStartRight":200.0,)"
       R"("peakPowerPhaseEndRight":330.0,"seated":true,"platformCenterOffsetLeft":-1.0,"platformCenterOffsetRight":2.0})"},
      {to_text(CyclingDynamics{}),
       R"({"torqueEffectivenessLeft":null,"torqueEffectivenessRight":null,"pedalSmoothnessLeft":null,)"
       R"("pedalSmoothnessRight":null,"pedalSmoothnessCombined":null,"powerPhaseStartLeft":null,)"
       R"("powerPhaseEndLeft":null,"powerPhaseStartRight":null,"powerPhaseEndRight":null,)"
       R"("peakPowerPhaseStartLeft":null,"peakPowerPhaseEndLeft":null,"peakPowerPhaseStartRight":null,)"
       R"("peakPowerPhaseEndRight":null,"seated":null,"platformCenterOffsetLeft":null,"platformCenterOffsetRight":null})"},
      {text_payload("spiro"), R"("spiro")"},
      {text_payload("hr"), R"("hr")"},
  };
  // EXPECT rather than ASSERT, so one run shows every row that differs.
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace
