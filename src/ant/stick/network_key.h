#pragma once
// The ANT+ network key: 8 bytes sent to the stick before every channel is
// opened. It is a setting of the build (cmake/build_settings.cmake), empty by
// default; it is never written to a log or shown.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ventalora::ant {

using NetworkKey = std::array<std::uint8_t, 8>;

// What a search or a stream answers in a build without a key.
inline constexpr std::string_view kNoNetworkKeyError =
    "ANT+ is not available in this build: it has no ANT+ network key";

// The key of 16 hexadecimal digits; none for any other text (the empty one too).
std::optional<NetworkKey> parse_network_key(std::string_view hex);

// The key this program was built with, if any.
std::optional<NetworkKey> build_network_key();

}  // namespace ventalora::ant
