#pragma once
// The licence notice of this build: the session-music credits and the licence
// texts of every native library and interface package the program ships. The
// text is generated when the program is built (scripts/license_notice.py) and
// compiled in compressed with zlib (about a seventh of its size); it is
// unpacked the first time it is asked for and kept from then on. Nothing is
// read from disk at run time.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace ventalora::app {

// The notice as the program carries it: zlib data (RFC 1950) and the size of
// the text it unpacks to. Generated.
struct PackedText {
  std::string_view bytes;
  std::size_t size = 0;
};
PackedText packed_license_notice();

// Unpacks zlib data that holds exactly `size` bytes; the failure's text
// otherwise (data damaged, or of another size).
std::expected<std::string, std::string> unpack_text(std::string_view packed, std::size_t size);

// The notice, unpacked on first use (safe from any thread) and kept; the
// reason when it cannot be unpacked, which only a damaged program gives.
const std::expected<std::string, std::string>& license_notice_text();

// The notice; empty when it cannot be unpacked.
std::string_view license_notice();

}  // namespace ventalora::app
