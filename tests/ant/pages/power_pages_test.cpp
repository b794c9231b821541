// The power meter's pages in sequences, as one meter sends them.
#include "ant/pages/power_pages.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

namespace ventalora::ant {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The dynamics of an update as the page gets them: every value that is set,
// by name, in the record's order; "none" without dynamics.
std::string dynamics_text(const AntPowerUpdate& u) {
  // No dynamics at all must read differently from dynamics in which nothing is set, which end as
  // "no values" below.
  if (!u.dynamics) return "none";
  const CyclingDynamics& d = *u.dynamics;
  std::ostringstream text;
  // Empty until the first value is written, so the text never starts with a comma.
  const char* separator = "";
  auto add = [&](std::string_view name, const auto& value) {
    // Tests whether the optional is set, not what it holds: a seated value of false or an offset
    // of 0 is still written.
    if (!value) return;
    text << separator << name << ' ';
    // Streams treat std::int8_t as a character, so an offset of 5 would come out as a control
    // character without the cast.
    if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, std::int8_t>) {
      text << static_cast<int>(*value);
    } else {
      text << std::boolalpha << *value;
    }
    separator = ", ";
  };
  add("torqueEffectivenessLeft", d.torque_effectiveness_left);
  add("torqueEffectivenessRight", d.torque_effectiveness_right);
  add("pedalSmoothnessLeft", d.pedal_smoothness_left);
  add("pedalSmoothnessRight", d.pedal_smoothness_right);
  add("pedalSmoothnessCombined", d.pedal_smoothness_combined);
  add("powerPhaseStartLeft", d.power_phase_start_left);
  add("powerPhaseEndLeft", d.power_phase_end_left);
  add("powerPhaseStartRight", d.power_phase_start_right);
  add("powerPhaseEndRight", d.power_phase_end_right);
  add("peakPowerPhaseStartLeft", d.peak_power_phase_start_left);
  add("peakPowerPhaseEndLeft", d.peak_power_phase_end_left);
  add("peakPowerPhaseStartRight", d.peak_power_phase_start_right);
  add("peakPowerPhaseEndRight", d.peak_power_phase_end_right);
  add("seated", d.seated);
  add("platformCenterOffsetLeft", d.platform_center_offset_left);
  add("platformCenterOffsetRight", d.platform_center_offset_right);
  const std::string written = text.str();
  return written.empty() ? "no values" : written;
}

struct PowerOnlyCase {
  const char* name;
  Bytes page;
  std::uint16_t power;
  std::optional<std::uint8_t> cadence;
  std::optional<std::uint8_t> pedal_power;
};

// Power is little-endian in bytes 6 and 7, cadence is byte 3 and pedal power the low seven bits of
// byte 2: 0xB2 without bit 7 is 0x32, or 50. 0xFF means no value and has to be recognised before
// the bit is masked off, or it would read as 127. A zero is a real value, as the last case shows
// for cadence and pedal power.
TEST(PowerPageDecoder, PowerOnlyPage) {
  const PowerOnlyCase cases[] = {
      {"worked example", {0x10, 0x05, 0x32, 0x5A, 0x00, 0x00, 0xC8, 0x00}, 200, 90, 50},
      {"bit 7 of pedal power ignored", {0x10, 0x05, 0xB2, 0x5A, 0x00, 0x00, 0xC8, 0x00}, 200, 90, 50},
      {"no pedal power", {0x10, 0x05, 0xFF, 0x5A, 0x00, 0x00, 0xC8, 0x00}, 200, 90, {}},
      {"no cadence", {0x10, 0x05, 0x32, 0xFF, 0x00, 0x00, 0xC8, 0x00}, 200, {}, 50},
      {"16-bit power", {0x10, 0x05, 0x00, 0x00, 0x00, 0x00, 0x34, 0x12}, 0x1234, 0, 0},
  };
  for (const auto& c : cases) {
    PowerPageDecoder decoder;
    auto update = decoder.decode(c.page);
    ASSERT_TRUE(update) << c.name;
    EXPECT_EQ(update->power_watts, c.power) << c.name;
    EXPECT_EQ(update->cadence_rpm, c.cadence) << c.name;
    EXPECT_EQ(update->pedal_power_pct, c.pedal_power) << c.name;
    EXPECT_EQ(dynamics_text(*update), "none") << c.name;
  }
}

TEST(PowerPageDecoder, OnlyAFullPowerOnlyPageGivesAnUpdate) {
  const Bytes pages[] = {
      {0x10, 0x05, 0x32, 0x5A, 0x00, 0x00, 0xC8},  // seven bytes
      {0x13, 0x01, 0x50, 0xFF, 0x46, 0xFE, 0, 0}, {0xE0, 0, 10, 20, 30, 40, 0, 0},
      {0xE2, 0, 0, 0, 0, 0, 0, 0},                  {0x50, 0, 0, 1, 32, 0, 0, 0},
      {0x11, 0, 0, 0, 0, 0, 0, 0},                  {},
  };
  // One decoder takes all the pages in turn, so what earlier pages left in it must not bring about
  // an update either.
  PowerPageDecoder decoder;
  for (const auto& page : pages) EXPECT_FALSE(decoder.decode(page)) << ::testing::PrintToString(page);
}

struct DynamicsCase {
  const char* name;
  std::vector<Bytes> pages;  // before the power page
  std::string dynamics;      // of the next power-only page
};

// Sent after the pages under test, because the dynamics can only be seen in the update that a
// power-only page gives.
const Bytes kPowerPage = {0x10, 0x05, 0x32, 0x5A, 0x00, 0x00, 0xC8, 0x00};

TEST(PowerPageDecoder, DynamicsFromTheTorqueAndPedallingPages) {
  // Torque page values count in half percent: 0x50 is 80, or 40 %, and 0x46 is 70, or 35 %. 0xFF
  // in byte 3 leaves the right effectiveness unset, and 0xFE in byte 5 says that byte 4 is the
  // smoothness of both legs combined. A torque page that is too short is not just skipped: it
  // wipes the values of the torque page before it.
  const DynamicsCase cases[] = {
      {"torque page with combined smoothness", {{0x13, 0x01, 0x50, 0xFF, 0x46, 0xFE, 0x00, 0x00}},
       "torqueEffectivenessLeft 40, pedalSmoothnessCombined 35"},
      {"a position page alone makes no dynamics", {{0xE2, 0x00, 0x00, 0x05, 0xFB, 0x00, 0, 0}}, "none"},
      {"a short torque page clears the torque group",
       {{0x13, 0x01, 0x50, 0xFF, 0x46, 0xFE, 0x00, 0x00}, {0x13, 0x01, 0x50, 0xFF, 0x46}}, "none"},
      {"short pedalling pages are ignored", {{0xE0, 0x00, 0x10, 0x20, 0x30}}, "none"},
  };
  for (const auto& c : cases) {
    PowerPageDecoder decoder;
    for (const auto& page : c.pages) decoder.decode(page);
    auto update = decoder.decode(kPowerPage);
    ASSERT_TRUE(update) << c.name;
    EXPECT_EQ(dynamics_text(*update), c.dynamics) << c.name;
  }
}

TEST(PowerPageDecoder, LeftAndRightSmoothness) {
  PowerPageDecoder decoder;
  // Byte 5 is 0x48 and not 0xFE, so 0x46 now counts as the left smoothness, 35, and 0x48 as the
  // right, 36.
  decoder.decode(Bytes{0x13, 0x01, 0x50, 0x52, 0x46, 0x48, 0x00, 0x00});
  EXPECT_EQ(dynamics_text(*decoder.decode(kPowerPage)),
            "torqueEffectivenessLeft 40, torqueEffectivenessRight 41, pedalSmoothnessLeft 35, pedalSmoothnessRight 36");
}

TEST(PowerPageDecoder, PedallingValuesJoinOnceAPowerPhaseIsKnownAndPersist) {
  PowerPageDecoder decoder;
  decoder.decode(Bytes{0xE2, 0x00, 0x00, 0x05, 0xFB, 0x00, 0, 0});  // seated, +5, -5
  // The position values are stored already but held back, since no power phase has come yet.
  EXPECT_EQ(dynamics_text(*decoder.decode(kPowerPage)), "none");
  decoder.decode(Bytes{0xE0, 0x00, 0x14, 0xFF, 0x28, 0x32, 0, 0});  // left: 10, unchanged, 20, 25
  // Angles come in steps of half a degree, so 0x14 is 10. The end of the left phase was 0xFF with
  // nothing known before, so it is missing from the text, while the position page sent earlier now
  // shows up.
  EXPECT_EQ(dynamics_text(*decoder.decode(kPowerPage)),
            "powerPhaseStartLeft 10, peakPowerPhaseStartLeft 20, peakPowerPhaseEndLeft 25, seated true, "
            "platformCenterOffsetLeft 5, platformCenterOffsetRight -5");

  // 0xFF leaves a value as it was; the other values stay.
  decoder.decode(Bytes{0xE0, 0x00, 0xFF, 0x1E, 0xFF, 0xFF, 0, 0});
  // The right side has a page of its own, which must not disturb the left values: 0x16 is 11, 0x2A
  // is 21, 0x2C is 22 and 0x2E is 23.
  decoder.decode(Bytes{0xE1, 0x00, 0x16, 0x2A, 0x2C, 0x2E, 0, 0});
  // As a signed byte 0xFF would be -1, so the check for "unchanged" has to come before the offsets
  // are converted.
  decoder.decode(Bytes{0xE2, 0x00, 0x01, 0xFF, 0xFF, 0x00, 0, 0});  // standing
  // Values gathered over five pages appear together. No torque page was sent, so a power phase
  // alone is enough for dynamics to exist.
  EXPECT_EQ(dynamics_text(*decoder.decode(kPowerPage)),
            "powerPhaseStartLeft 10, powerPhaseEndLeft 15, powerPhaseStartRight 11, powerPhaseEndRight 21, "
            "peakPowerPhaseStartLeft 20, peakPowerPhaseEndLeft 25, peakPowerPhaseStartRight 22, "
            "peakPowerPhaseEndRight 23, seated false, platformCenterOffsetLeft 5, platformCenterOffsetRight -5");
}

TEST(PowerPageDecoder, CommonPagesReachLaterUpdates) {
  PowerPageDecoder decoder;
  decoder.decode(Bytes{0x50, 0xFF, 0xFF, 0x01, 0x20, 0x00, 0, 0});
  // The manufacturer page gave no update of its own; its name travels with the next power page.
  EXPECT_EQ(decoder.decode(kPowerPage)->common.manufacturer_name, "Wahoo");
}

}  // namespace
}  // namespace ventalora::ant
