/*
 * Checks how 8-byte common pages are decoded into one AntCommonPages record. The first byte picks
 * the page: 0x50 sets the manufacturer and hardware revision, 0x51 the software revision and
 * serial number, 0x52 the battery voltage and status. The caller passes the record in by
 * reference, so fields gather over several pages, and a rejected page leaves it as it was.
 * Manufacturer names come from a lookup that is tested over the full 16-bit id range.
 */
#include "ant/pages/common_pages.h"

#include <vector>

#include <gtest/gtest.h>

namespace ventalora::ant {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(AntManufacturers, TheWholeTableAndUnknownIds) {
  const std::pair<std::uint16_t, const char*> table[] = {
      {1, "Garmin"},   {2, "Garmin"},   {7, "Dynastream"}, {8, "IPC"},      {15, "Suunto"},  {29, "Timex"},
      {32, "Wahoo"},   {38, "Osynce"},  {48, "SRM"},       {51, "Favero"},  {52, "BkoolS"},  {54, "Tacx"},
      {56, "Pioneer"}, {59, " 4iiii"},  {63, "Bryton"},    {69, "Quarq"},   {73, "Saris"},   {76, "Mio"},
      {78, "Rotor"},   {80, "Geonaute"}, {85, "Magene"},   {86, "Elite"},   {89, "Stages"},  {95, "Xplova"},
      {96, "COOSPO"},  {98, "Zwift"},   {100, "Hammerhead"},
  };
  std::size_t named = 0;
  // The counter is wider than the id: a 16-bit one would wrap from 0xFFFF to 0 and the loop would
  // not end.
  for (std::uint32_t id = 0; id <= 0xFFFF; ++id) {
    const auto name = ant_manufacturer_name(static_cast<std::uint16_t>(id));
    if (name != "Unknown") ++named;
  }
  // Catches an id that the function names but the table lacks.
  EXPECT_EQ(named, std::size(table));
  for (const auto& [id, name] : table) EXPECT_EQ(ant_manufacturer_name(id), name) << id;
  for (std::uint16_t id : {0, 3, 101, 255, 0xFFFF}) EXPECT_EQ(ant_manufacturer_name(id), "Unknown") << id;
}

struct PageCase {
  const char* name;
  Bytes data;
  AntCommonPages expected;  // starting from nothing known
};

TEST(AntCommonPages, EachPageFillsItsFields) {
  // Multi-byte values are little-endian: 0x15 0xCD 0x5B 0x07 is 0x075BCD15, or 123456789. A
  // battery page ends in a fraction byte and a byte with the status above the whole volts: 0x80
  // 0x23 gives 128/256 + 3 = 3.5 V and status 2, Good.
  const PageCase cases[] = {
      {"manufacturer 32", {0x50, 0xFF, 0xFF, 0x07, 0x20, 0x00, 0x34, 0x12},
       {.manufacturer_id = 32, .manufacturer_name = "Wahoo", .hw_revision = 7}},
      {"manufacturer id over 255", {0x50, 0, 0, 1, 0x01, 0x01, 0, 0},
       {.manufacturer_id = 257, .manufacturer_name = "Unknown", .hw_revision = 1}},
      {"product", {0x51, 0xFF, 0x05, 0x02, 0x15, 0xCD, 0x5B, 0x07},
       {.software_revision = 0x0205, .serial_number = 123456789}},
      {"battery 3.5 V good", {0x52, 0xFF, 0xFF, 0, 0, 0, 0x80, 0x23},
       {.battery_voltage = 3.5, .battery_status = "Good"}},
      {"battery status 7 unknown", {0x52, 0xFF, 0xFF, 0, 0, 0, 0x80, 0x73},
       {.battery_voltage = 3.5, .battery_status = "Unknown"}},
      {"battery status 0 unknown", {0x52, 0, 0, 0, 0, 0, 0x00, 0x0F},
       {.battery_voltage = 15.0, .battery_status = "Unknown"}},
      {"battery new", {0x52, 0, 0, 0, 0, 0, 0x40, 0x12}, {.battery_voltage = 2.25, .battery_status = "New"}},
      {"battery critical", {0x52, 0, 0, 0, 0, 0, 0x00, 0x51}, {.battery_voltage = 1.0, .battery_status = "Critical"}},
      {"seven bytes are ignored", {0x50, 0xFF, 0xFF, 0x07, 0x20, 0x00, 0x34}, {}},
      {"another page is ignored", {0x10, 0xFF, 0xFF, 0x07, 0x20, 0x00, 0x34, 0x12}, {}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) {
    AntCommonPages pages;
    const bool common = decode_common_page(c.data, pages);
    EXPECT_EQ(pages, c.expected) << c.name;
    // The first byte alone decides the result, so the seven-byte 0x50 page still counts as common
    // although it fills nothing.
    EXPECT_EQ(common, !c.data.empty() && c.data[0] >= 80 && c.data[0] <= 82) << c.name;
  }
}

TEST(AntCommonPages, PagesAddUpAndALaterPageOverwrites) {
  AntCommonPages pages;
  decode_manufacturer_page(Bytes{0x50, 0, 0, 2, 0x20, 0, 0, 0}, pages);
  decode_battery_page(Bytes{0x52, 0, 0, 0, 0, 0, 0x80, 0x23}, pages);
  decode_manufacturer_page(Bytes{0x50, 0, 0, 3, 0x30, 0, 0, 0}, pages);  // 48
  decode_battery_page(Bytes{0x50, 0, 0, 0, 0, 0, 0x00, 0x41}, pages);    // not page 82: ignored
  // Had the battery decoder taken the 0x50 page, the voltage would be 1.0 here.
  EXPECT_EQ(pages, (AntCommonPages{.manufacturer_id = 48, .manufacturer_name = "SRM", .hw_revision = 3,
                                   .battery_voltage = 3.5, .battery_status = "Good"}));
}

}  // namespace
}  // namespace ventalora::ant
