/*
 * Decodes the manufacturer, product and battery pages into an AntCommonPages that the caller
 * keeps. decode_common_page chooses by byte 0, and each page decoder checks number and length
 * again, so it can also be called directly. Nothing is remembered here between calls.
 */
#include "ant/pages/common_pages.h"

#include <array>
#include <utility>

#include "ant/pages/le_bytes.h"

namespace ventalora::ant {

namespace {

constexpr std::size_t kPageSize = 8;

// Searched from the front, so the order is free and the first match wins. The size must equal the
// number of entries: a larger one would add pairs of id 0 with an empty name.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 27> kManufacturers{{
    {1, "Garmin"},     {2, "Garmin"},   {7, "Dynastream"}, {8, "IPC"},      {15, "Suunto"},
    {29, "Timex"},     {32, "Wahoo"},   {38, "Osynce"},    {48, "SRM"},     {51, "Favero"},
    {52, "BkoolS"},    {54, "Tacx"},    {56, "Pioneer"},   {59, " 4iiii"},  {63, "Bryton"},
    {69, "Quarq"},     {73, "Saris"},   {76, "Mio"},       {78, "Rotor"},   {80, "Geonaute"},
    {85, "Magene"},    {86, "Elite"},   {89, "Stages"},    {95, "Xplova"},  {96, "COOSPO"},
    {98, "Zwift"},     {100, "Hammerhead"},
}};

bool is_page(std::span<const std::uint8_t> data, std::uint8_t page) {
  // The length is tested first, which makes data[0] and every later read up to byte 7 valid.
  return data.size() >= kPageSize && data[0] == page;
}

// Indexed by a three-bit number, so eight entries cover every possible value.
constexpr std::array<std::string_view, 8> kBatteryStatus{"Unknown", "New", "Good", "Ok",
                                                          "Low",     "Critical", "Unknown", "Unknown"};

}  // namespace

std::string_view ant_manufacturer_name(std::uint16_t id) {
  for (const auto& [known, name] : kManufacturers) {
    if (known == id) return name;
  }
  return "Unknown";
}

void decode_manufacturer_page(std::span<const std::uint8_t> data, AntCommonPages& pages) {
  if (!is_page(data, kManufacturerPage)) return;
  const std::uint16_t id = le16(data, 4);
  pages.hw_revision = data[3];
  pages.manufacturer_id = id;
  pages.manufacturer_name = std::string(ant_manufacturer_name(id));
}

void decode_product_page(std::span<const std::uint8_t> data, AntCommonPages& pages) {
  if (!is_page(data, kProductPage)) return;
  pages.software_revision = le16(data, 2);
  pages.serial_number = le32(data, 4);
}

void decode_battery_page(std::span<const std::uint8_t> data, AntCommonPages& pages) {
  if (!is_page(data, kBatteryPage)) return;
  // With byte 6 = 0x80 and byte 7 = 0x23 the voltage is 3 + 128/256 = 3.5 V, and the status index
  // is 2, "Good".
  pages.battery_voltage = static_cast<double>(data[7] & 0x0F) + static_cast<double>(data[6]) / 256.0;
  pages.battery_status = std::string(kBatteryStatus[(data[7] >> 4) & 0x07]);
}

// True means the page number is a common one, even if the page was too short to decode. The
// heart-rate decoder relies on this to avoid reading such a page as a pulse.
bool decode_common_page(std::span<const std::uint8_t> data, AntCommonPages& pages) {
  if (data.empty()) return false;
  switch (data[0]) {
    case kManufacturerPage: decode_manufacturer_page(data, pages); return true;
    case kProductPage: decode_product_page(data, pages); return true;
    case kBatteryPage: decode_battery_page(data, pages); return true;
    default: return false;
  }
}

}  // namespace ventalora::ant
