// A scripted KVX-1 breathing through its real driver into a preview and a
// recording: the stored readings follow the gas-exchange equations from the
// values on the wire, and the raw samples are stored with them.
#include <cmath>
#include <thread>

#include "app/support/kvx1_in_slot.h"
#include "support/le_bytes.h"

namespace ventalora::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Breath `n` as the KVX-1 sends it: 5 s, 800 mL out, 780 mL in, O2 16.75 %,
// CO2 3.75 %, 1013.0 hPa, gas 32.0 °C, room 22.5 °C, RER 0.88, end-tidal
// 15.5 % / 5.25 %.
std::vector<std::uint8_t> breath(std::uint16_t n) {
  std::vector<std::uint8_t> b(38, 0);
  ventalora::testing::put_le16(b, 0, n);
  ventalora::testing::put_le16(b, 6, 5000);
  ventalora::testing::put_le16(b, 8, 800);
  ventalora::testing::put_le16(b, 10, 780);
  ventalora::testing::put_le16(b, 12, 4288);
  ventalora::testing::put_le16(b, 14, 960);
  ventalora::testing::put_le16(b, 18, 10130);
  ventalora::testing::put_le16(b, 20, 320);
  ventalora::testing::put_le16(b, 26, 225);
  ventalora::testing::put_le16(b, 28, 880);
  ventalora::testing::put_le16(b, 34, 3968);
  ventalora::testing::put_le16(b, 36, 1344);
  return b;
}

// VO2 and VCO2 (mL/min) of a breath by the Haldane transformation on a dry
// basis at standard conditions.
struct Uptake {
  double vo2, vco2;
};
Uptake haldane(double feo2_pct, double feco2_pct, double volume_ml, double duration_s, double gas_c,
               double pressure_hpa) {
  const double water_hpa = 6.1 * std::exp(17.27 * gas_c / (237.3 + gas_c));
  const double v_stpd = volume_ml * (pressure_hpa - water_hpa) / (gas_c + 273.15) * 0.2695;
  const double feo2 = feo2_pct / 100, feco2 = feco2_pct / 100;
  const double v_in = (1 - feo2 - feco2) * v_stpd / 0.7901;  // nitrogen balance
  const double per_min = 60 / duration_s;
  return {(0.2095 * v_in - feo2 * v_stpd) * per_min, (feco2 * v_stpd - 0.0004 * v_in) * per_min};
}

template <class P>
bool eventually(P done) {
  for (int i = 0; i < 5000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return false;
}

using Kvx1Session = Kvx1InSlot;

TEST_F(Kvx1Session, BreathsOfAPreviewAndARecordingAreStoredByTheGasExchangeEquations) {
  add_active_person();
  connect();
  const Answer started = call_waiting("start_preview_session", R"({"recordRaw":true})", milliseconds(300));
  ASSERT_TRUE(started.ok) << started.text;
  EXPECT_EQ(ok("get_metabolic_mode"), nlohmann::json::parse(R"({"id":"kvx1","label":"Ventalora KVX-1 · Dry-basis Haldane"})"));
  ASSERT_TRUE(peripheral->notify(ble::kvx1::kBreath, breath(1)));
  ASSERT_TRUE(sink->wait_for("breath-data", 1));

  const auto session_id = ok("begin_recording", R"({"activityType":"cycling"})").get<std::string>();
  for (std::uint16_t n = 2; n <= 4; ++n) {
    clock->advance(seconds(5));
    const std::vector<std::uint8_t> raw = {0x10, 0x27, 0, 0, 0x00, 0x11, 0x00, 0x01, 0, 0, 0x64, 0, 2,
                                           static_cast<std::uint8_t>(n), 0};
    ASSERT_TRUE(peripheral->notify(ble::kvx1::kRaw, raw));
    ASSERT_TRUE(peripheral->notify(ble::kvx1::kBreath, breath(n)));
    ASSERT_TRUE(sink->wait_for("breath-data", n));
  }
  ASSERT_TRUE(eventually([&] {
    auto rows = store().get_readings(session_id);
    return rows && rows->size() == 3;
  }));
  const Answer stopped = call("stop_live");
  ASSERT_TRUE(stopped.ok) << stopped.text;
  const auto writes = peripheral->calls();
  EXPECT_EQ(writes.back().op, "unsubscribe");  // the stop sequence ran

  auto readings = store().get_readings(session_id);
  ASSERT_TRUE(readings && readings->size() == 3);
  const Uptake want = haldane(16.75, 3.75, 800, 5, 32.0, 1013.0);
  for (const auto& r : *readings) {
    EXPECT_DOUBLE_EQ(*r.oxygen_pct, 16.75);
    EXPECT_DOUBLE_EQ(*r.carbon_dioxide_pct, 3.75);
    EXPECT_DOUBLE_EQ(*r.breath_volume_ml, 800);
    EXPECT_DOUBLE_EQ(*r.ambient_temperature_c, 22.5);
    EXPECT_NEAR(*r.vo2_ml_min_raw, want.vo2, 1e-9);
    EXPECT_NEAR(*r.vco2_ml_min_raw, want.vco2, 1e-9);
    EXPECT_NEAR(*r.rer_raw, want.vco2 / want.vo2, 1e-12);
    EXPECT_NEAR(*r.respiratory_rate_raw, 12.0, 1e-12);
    EXPECT_DOUBLE_EQ(*r.device_rer, 0.88);
    EXPECT_DOUBLE_EQ(*r.end_tidal_o2_pct, 15.5);
    EXPECT_DOUBLE_EQ(*r.end_tidal_co2_pct, 5.25);
  }
  // The raw samples are stored in batches; the last one when the link ends.
  peripheral->drop_connection();
  ASSERT_TRUE(eventually([&] {
    auto raw = store().get_raw_samples(session_id);
    return raw && raw->size() == 3;
  }));

  auto session = store().get_session(session_id);
  ASSERT_TRUE(session && *session);
  EXPECT_EQ((*session)->metabolic_model, "kvx1");
  EXPECT_EQ((*session)->spiro_device_name, "KVX1-0042");
}

}  // namespace
}  // namespace ventalora::test
