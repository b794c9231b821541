#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace ventalora::db {

// A version-4 (random) UUID from 16 bytes of the operating system's random
// source: 36 lower-case hexadecimal characters in groups 8-4-4-4-12.
std::string new_uuid_v4();

// The text form of 16 bytes with the version nibble set to 4 and the RFC 4122
// variant bits set.
std::string uuid_v4_text(std::array<std::uint8_t, 16> bytes);

}  // namespace ventalora::db
