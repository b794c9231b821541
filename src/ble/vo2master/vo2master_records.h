#pragma once
// The VO2 Master's GATT layout and the decoders of its records. Every
// characteristic shares the base xxxxxxxx-1212-efde-1523-785feabcd123; all
// fields are little-endian, and a u16 is widened to a double before scaling.
//
//   command         1525  write   [id u16][value u16]
//   command output  1526  notify  [id u16][value u16]; ids 1 and 2: value = byte 2
//   ventilatory     1527  notify  6 bytes: Rf u16 x0.01 /min, Tv u16 x0.01 L,
//                                 Ve u16 x0.01 L/min
//   gas exchange    1528  notify  16 bytes: FeO2 u16 x0.01 %, FeCO2 u16 x0.01 %,
//                                 VO2 u16 /6 mL/min, VCO2 u16 /6 mL/min, 8 unread
//   environment     1529  notify  10 bytes: pressure u16 x0.1 hPa,
//                                 temperature u16 x0.01 C, humidity u16 x0.01 %,
//                                 4 unread
//   reference       1531  notify  >= 20 bytes: 4 unread, O2 u16 x0.01 %,
//                                 CO2 u16 x0.01 %, u32 (valid when > 65535),
//                                 u32 (bits 0-29 x0.1 hPa, bits 30-31 kind),
//                                 humidity u16 x0.01 %, temperature u16 x0.01 C
//   Model Number String 2A24, Firmware Revision String 2A26: read, text
//
// Range bounds are exclusive except the humidity's "at most 100".
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ble/link/uuid.h"
#include "ble/vo2master/vo2master_status.h"

namespace ventalora::ble {

namespace vo2master_uuids {
// 0000XXXX-1212-efde-1523-785feabcd123
constexpr Uuid base(std::uint16_t short_id) {
  Uuid u{{0x00, 0x00, 0x00, 0x00, 0x12, 0x12, 0xef, 0xde, 0x15, 0x23, 0x78, 0x5f, 0xea, 0xbc, 0xd1, 0x23}};
  u.bytes[2] = static_cast<std::uint8_t>(short_id >> 8);
  u.bytes[3] = static_cast<std::uint8_t>(short_id & 0xff);
  return u;
}
inline constexpr Uuid kCommand = base(0x1525);
inline constexpr Uuid kCommandOutput = base(0x1526);
inline constexpr Uuid kVentilatory = base(0x1527);
inline constexpr Uuid kGasExchange = base(0x1528);
inline constexpr Uuid kEnvironment = base(0x1529);
inline constexpr Uuid kReference = base(0x1531);
inline constexpr Uuid kModelNumber = Uuid::sig(0x2A24);
inline constexpr Uuid kFirmwareRevision = Uuid::sig(0x2A26);
}  // namespace vo2master_uuids

// Why a data record was dropped, in the order the status lists them.
enum class Vo2MasterRecordError {
  ventilatory_length,
  ventilatory_range,
  gas_exchange_length,
  gas_exchange_range,
  environment_length,
  environment_range,
};

// "VentilatoryLength" ... (log lines).
std::string_view record_error_variant(Vo2MasterRecordError e);
// "ventilatory_length" ... (the published status).
std::string_view record_error_key(Vo2MasterRecordError e);

struct Vo2MasterVentilatory {
  double respiratory_frequency = 0;  // breaths/min
  double tidal_volume_l = 0;
  double minute_ventilation_l_min = 0;
  bool operator==(const Vo2MasterVentilatory&) const = default;
};

struct Vo2MasterGasExchange {
  double feo2_pct = 0;
  double feco2_pct = 0;
  double vo2_ml_min = 0;
  double vco2_ml_min = 0;
  bool operator==(const Vo2MasterGasExchange&) const = default;
};

struct Vo2MasterEnvironment {
  double pressure_hpa = 0;
  double temperature_c = 0;
  double humidity_pct = 0;
  bool operator==(const Vo2MasterEnvironment&) const = default;
};

// One answer on the command output characteristic.
struct Vo2MasterCommandOutput {
  std::uint16_t id = 0;
  std::uint16_t value = 0;
  bool operator==(const Vo2MasterCommandOutput&) const = default;
};

std::expected<Vo2MasterVentilatory, Vo2MasterRecordError> decode_ventilatory(std::span<const std::uint8_t> bytes);
std::expected<Vo2MasterGasExchange, Vo2MasterRecordError> decode_gas_exchange(std::span<const std::uint8_t> bytes);
std::expected<Vo2MasterEnvironment, Vo2MasterRecordError> decode_environment(std::span<const std::uint8_t> bytes);

// None unless exactly 4 bytes.
std::optional<Vo2MasterCommandOutput> decode_command_output(std::span<const std::uint8_t> bytes);

// None under 20 bytes; bytes past 20 are not read.
std::optional<ReferenceReading> decode_reference(std::span<const std::uint8_t> bytes);

// The 4 bytes of a command.
std::array<std::uint8_t, 4> encode_command(std::uint16_t id, std::uint16_t value);

// A text characteristic's value: UTF-8 with invalid sequences replaced by
// U+FFFD, white space and control characters (NUL included) stripped from
// both ends; none when nothing is left.
std::optional<std::string> device_text(std::span<const std::uint8_t> bytes);

// The leading number of a firmware text: what stands before the first ".",
// trimmed, as an unsigned 32-bit decimal with an optional "+". "2.5.1" gives
// 2, " 3 " gives 3; a letter, a minus sign, nothing or an overflow gives none.
std::optional<std::uint32_t> firmware_major_version(std::string_view text);

}  // namespace ventalora::ble
