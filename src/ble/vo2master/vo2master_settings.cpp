/*
 * Converts venturi and mask sizes between numeric codes and stored names through two tables in
 * which a name's position is its code. Code-to-name lookups index a table after a range check, and
 * name-to-code lookups scan it. parse_vo2master_settings joins both parsers and fills gaps with
 * the default codes.
 */
#include "ble/vo2master/vo2master_settings.h"

#include <array>

namespace ventalora::ble {

namespace {
// The order must match VenturiSize: moving an entry would change what stored names decode to.
constexpr std::array<std::string_view, 5> kVenturiNames{"small", "medium", "large", "extra_large",
                                                        "resting"};
constexpr std::array<std::string_view, 5> kMaskNames{"petite", "x_small", "small", "medium", "large"};
constexpr std::uint8_t kDefaultVenturi = 1;  // medium
// Medium is index 3 here but 1 for the venturi, so the two defaults are not interchangeable.
constexpr std::uint8_t kDefaultMask = 3;     // medium

std::optional<std::uint8_t> index_of(const std::array<std::string_view, 5>& names, std::string_view name) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}
}  // namespace

std::string_view venturi_name(VenturiSize size) {
  const auto i = static_cast<std::size_t>(size);
  // The enum can hold any 8-bit value, so a cast 9 gives "medium" instead of reading past the
  // table.
  return i < kVenturiNames.size() ? kVenturiNames[i] : kVenturiNames[kDefaultVenturi];
}

std::string_view mask_name(MaskSize size) {
  const auto i = static_cast<std::size_t>(size);
  return i < kMaskNames.size() ? kMaskNames[i] : kMaskNames[kDefaultMask];
}

std::optional<VenturiSize> venturi_from_code(std::uint8_t code) {
  if (code < kVenturiNames.size()) return static_cast<VenturiSize>(code);
  return std::nullopt;
}

std::optional<MaskSize> mask_from_code(std::uint8_t code) {
  if (code < kMaskNames.size()) return static_cast<MaskSize>(code);
  return std::nullopt;
}

std::optional<std::uint8_t> parse_venturi_size(std::string_view name) { return index_of(kVenturiNames, name); }

std::uint8_t parse_mask_size(std::string_view name) { return index_of(kMaskNames, name).value_or(kUnknownMask); }

std::pair<std::uint8_t, std::uint8_t> parse_vo2master_settings(std::optional<std::string_view> venturi,
                                                               std::optional<std::string_view> mask) {
  const std::uint8_t venturi_code =
      venturi ? parse_venturi_size(*venturi).value_or(kDefaultVenturi) : kDefaultVenturi;
  std::uint8_t mask_code = mask ? parse_mask_size(*mask) : kUnknownMask;
  // One test covers both an absent and an unknown name: "Large" parses to 255 and becomes 3.
  if (mask_code == kUnknownMask) mask_code = kDefaultMask;
  return {venturi_code, mask_code};
}

}  // namespace ventalora::ble
