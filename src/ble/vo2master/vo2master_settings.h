#pragma once
// The VO2 Master's venturi and mask sizes: their codes, their names (the
// values stored under "vo2master.venturi" and "vo2master.mask") and the
// parsers that turn stored names back into codes.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace ventalora::ble {

enum class VenturiSize : std::uint8_t { small = 0, medium = 1, large = 2, extra_large = 3, resting = 4 };
enum class MaskSize : std::uint8_t { petite = 0, x_small = 1, small = 2, medium = 3, large = 4 };

inline constexpr std::uint8_t kUnknownMask = 255;

std::string_view venturi_name(VenturiSize size);
std::string_view mask_name(MaskSize size);

// The size with this code; empty for a code outside 0..4.
std::optional<VenturiSize> venturi_from_code(std::uint8_t code);
std::optional<MaskSize> mask_from_code(std::uint8_t code);

// The venturi code of a name ("small" 0 ... "resting" 4); empty for any other
// text. Byte-for-byte comparison.
std::optional<std::uint8_t> parse_venturi_size(std::string_view name);

// The mask code of a name ("petite" 0 ... "large" 4); 255 for any other text.
std::uint8_t parse_mask_size(std::string_view name);

// (venturi code, mask code) of stored names; never fails. An unknown or absent
// venturi gives 1 (medium), an unknown or absent mask 3 (medium).
std::pair<std::uint8_t, std::uint8_t> parse_vo2master_settings(std::optional<std::string_view> venturi,
                                                               std::optional<std::string_view> mask);

}  // namespace ventalora::ble
