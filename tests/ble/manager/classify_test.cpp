/*
 * Checks how an advertisement becomes a device record or an unrecognised name, how raw name bytes
 * are made printable, and how the scan's summary lines are worded. The advertisement rows go
 * through classify_advertisement one by one and cover the precedence of the rules: name prefix
 * first, then the power services, then heart rate. The bytes that shown_name replaces matter to
 * classification too, since a damaged prefix no longer matches. No Bluetooth is involved: input
 * and output are plain values.
 */
#include "ble/manager/classify.h"

#include <gtest/gtest.h>

namespace ventalora::ble {
namespace {

const Uuid kPower = Uuid::sig(0x1818);
const Uuid kFtms = Uuid::sig(0x1826);
const Uuid kHr = Uuid::sig(0x180D);

struct Case {
  const char* what;
  // Written as name, listed services, service data and signal strength.
  Advertisement ad;
  // When this is none, name is compared with unrecognised_name and has_ftms is not looked at.
  std::optional<DeviceType> kind;  // none: no record
  std::string name;                // the record's name, or the unrecognised name
  // True for rows that carry the fitness machine service, whether in the list or as service data.
  bool has_ftms = false;
};

TEST(ClassifyAdvertisement, TheRulesInOrder) {
  // A device without a name gets one from its services. With only kFtms it is "Smart Trainer";
  // with kFtms and kPower it is "Power Meter", yet has_ftms stays true. An address in place of a
  // name counts as no name.
  const Case cases[] = {
      {"calibre by name beats the heart-rate service", {"CALIBRE-0042", {kHr}, {}, -50}, DeviceType::Calibre,
       "CALIBRE-0042"},
      {"calibre prefix alone", {"CALIBRE-", {}, {}, {}}, DeviceType::Calibre, "CALIBRE-"},
      {"lower-case calibre prefix is not one", {"calibre-7", {}, {}, {}}, std::nullopt, "calibre-7"},
      {"vo2 master", {"VO2 Master 1234", {kPower}, {}, {}}, DeviceType::Vo2Master, "VO2 Master 1234"},
      {"nine characters of the vo2 master prefix", {"VO2 Maste", {}, {}, {}}, std::nullopt, "VO2 Maste"},
      {"kvx-1", {"KVX1-0042", {}, {}, {}}, DeviceType::Kvx1, "KVX1-0042"},
      {"kvx1 without the dash", {"KVX10042", {}, {}, {}}, std::nullopt, "KVX10042"},
      {"named power meter", {"Crank", {kPower}, {}, {}}, DeviceType::CyclingPower, "Crank"},
      {"unnamed power meter", {std::nullopt, {kPower}, {}, {}}, DeviceType::CyclingPower, "Power Meter"},
      {"unnamed trainer, fitness machine as service data only",
       {std::nullopt, {}, {{kFtms, {0x01, 0x20, 0x00}}}, {}}, DeviceType::CyclingPower, "Smart Trainer", true},
      {"unnamed trainer, fitness machine in the list", {"", {kFtms}, {}, {}}, DeviceType::CyclingPower,
       "Smart Trainer", true},
      {"unnamed, both power services", {std::nullopt, {kFtms, kPower}, {}, {}}, DeviceType::CyclingPower,
       "Power Meter", true},
      {"power beats heart rate", {"Trainer", {kHr, kFtms}, {}, {}}, DeviceType::CyclingPower, "Trainer", true},
      {"named strap", {"Strap", {kHr}, {}, {}}, DeviceType::HeartRate, "Strap"},
      {"unnamed strap", {std::nullopt, {kHr}, {}, {}}, DeviceType::HeartRate, "HR Monitor"},
      {"heart rate only as service data is not recognised", {"Band", {}, {{kHr, {}}}, {}}, std::nullopt, "Band"},
      {"named, nothing recognised", {"Toothbrush", {Uuid::sig(0x180F)}, {}, {}}, std::nullopt, "Toothbrush"},
      {"unnamed, nothing recognised", {std::nullopt, {}, {}, {}}, std::nullopt, ""},
      {"bluez names an unnamed strap by its address", {"AA-BB-CC-DD-EE-FF", {kHr}, {}, {}}, DeviceType::HeartRate,
       "HR Monitor"},
      {"or with colons, in lower case", {"aa:bb:cc:dd:ee:0f", {kPower}, {}, {}}, DeviceType::CyclingPower,
       "Power Meter"},
      {"an address-like name with mixed separators is a name", {"AA-BB:CC-DD-EE-FF", {kHr}, {}, {}},
       DeviceType::HeartRate, "AA-BB:CC-DD-EE-FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The id is the same for every row, while one address-like name is aa:bb:cc:dd:ee:0f. Such
    // names are therefore told by their shape, not by comparison with the id.
    Classified got = classify_advertisement("AA:BB:CC:DD:EE:FF", c.ad);
    if (!c.kind) {
      EXPECT_FALSE(got.device);
      EXPECT_EQ(got.unrecognised_name, c.name);
      // There is no record to inspect, so the checks below would dereference an empty optional.
      continue;
    }
    ASSERT_TRUE(got.device);
    EXPECT_EQ(got.device->device_type, *c.kind);
    EXPECT_EQ(got.device->name, c.name);
    EXPECT_EQ(got.device->has_ftms, c.has_ftms);
    EXPECT_EQ(got.device->id, "AA:BB:CC:DD:EE:FF");
    EXPECT_EQ(got.device->rssi, c.ad.rssi);
    // An advertisement cannot supply these fields, so they keep their unset values until a
    // connection fills them.
    EXPECT_FALSE(got.device->connected);
    EXPECT_FALSE(got.device->battery);
    EXPECT_FALSE(got.device->firmware_version);
    EXPECT_FALSE(got.device->serial_number);
  }
}

TEST(ShownName, AnyBytesBecomeASafeName) {
  const std::string long_name(248, 'x');
  struct NameCase {
    std::optional<std::string> raw;
    std::string shown;
  };
  // Each offending byte is replaced by itself: the two bytes of the cut sequence E2 82 give two
  // U+FFFD, not one. The row with a NUL passes its length of 6, because the string would otherwise
  // end at "nul".
  const NameCase cases[] = {
      {std::nullopt, ""},
      {"", ""},
      {"Polar H10 \xC3\xA9", "Polar H10 \xC3\xA9"},          // UTF-8 passes through
      {"Bad\xFF\xFE", "Bad\xEF\xBF\xBD\xEF\xBF\xBD"},        // stray bytes become U+FFFD
      {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},      // a truncated sequence too
      {"two\nlines\x7f", "two\xEF\xBF\xBDlines\xEF\xBF\xBD"},  // no line breaks in log lines
      {std::string("nul\0in", 6), "nul\xEF\xBF\xBDin"},
      {long_name, long_name},
  };
  for (const NameCase& c : cases) EXPECT_EQ(shown_name(c.raw), c.shown);
  // A prefix split by a bad byte does not match.
  EXPECT_FALSE(classify_advertisement("id", {"KVX1\xFF-1", {}, {}, {}}).device);
}

TEST(ScanLines, CountsAndNames) {
  std::vector<DeviceInfo> devices = {
      {.device_type = DeviceType::Calibre},      {.device_type = DeviceType::HeartRate},
      {.device_type = DeviceType::HeartRate},    {.device_type = DeviceType::CyclingPower},
      {.device_type = DeviceType::Kvx1},
  };
  // The counts add up to the total, 1 + 0 + 1 + 2 + 1 = 5, and a kind that was not seen is still
  // printed as 0.
  EXPECT_EQ(scan_complete_line(devices),
            "Scan complete: 5 device(s) found (1 Calibre, 0 VO2Master, 1 KVX-1, 2 HR, 1 Power)");
  EXPECT_EQ(scan_complete_line({}), "Scan complete: 0 device(s) found (0 Calibre, 0 VO2Master, 0 KVX-1, 0 HR, 0 Power)");
  EXPECT_EQ(unrecognised_line({"Toothbrush", "TV"}),
            "Scan saw 2 named device(s) with no recognised service in their advertisement: Toothbrush, TV");
}

}  // namespace
}  // namespace ventalora::ble
