/*
 * Turns the raw bytes of characteristics into typed values and packs commands into bytes. A
 * decoder checks the length before it reads at fixed offsets, then scales the integers; the three
 * data records also pass a range check and say which check failed, while the other decoders answer
 * with an empty optional. Text takes a separate path: bytes are made valid UTF-8 and stripped, and
 * a version text can then be reduced to its major number. No state is kept between calls.
 */
#include "ble/vo2master/vo2master_records.h"

#include <charconv>

#include "json/utf8.h"

namespace ventalora::ble {

namespace {

// Does no bounds check, so the caller must have checked the length. Bytes 10 27 give 0x2710, that
// is 10000.
double u16_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<double>(static_cast<std::uint16_t>(b[at] | b[at + 1] << 8));
}

// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Both ends are excluded, so with a low bound of 0 a raw zero is rejected.
bool open_range(double v, double low, double high) { return v > low && v < high; }

// ASCII white space and controls, and the C1 controls (U+0080..U+009F).
std::size_t strippable_at(std::string_view s, std::size_t i) {
  // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and pass
  // the test for controls.
  const auto c = static_cast<unsigned char>(s[i]);
  if (c <= 0x20 || c == 0x7f) return 1;
  if (c == 0xc2 && i + 1 < s.size()) {
    const auto next = static_cast<unsigned char>(s[i + 1]);
    if (next >= 0x80 && next <= 0x9f) return 2;
    if (next == 0xa0) return 2;  // no-break space
  }
  return 0;
}

// A narrower set than strippable_at: NUL and the other controls are not trimmed here.
bool is_trim_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && is_trim_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_trim_space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// The last enumerator leaves the switch for the final return, so an enumerator added without a
// case would also get that name.
std::string_view record_error_variant(Vo2MasterRecordError e) {
  switch (e) {
    case Vo2MasterRecordError::ventilatory_length: return "VentilatoryLength";
    case Vo2MasterRecordError::ventilatory_range: return "VentilatoryRange";
    case Vo2MasterRecordError::gas_exchange_length: return "GasExchangeLength";
    case Vo2MasterRecordError::gas_exchange_range: return "GasExchangeRange";
    case Vo2MasterRecordError::environment_length: return "EnvironmentLength";
    case Vo2MasterRecordError::environment_range: break;
  }
  return "EnvironmentRange";
}

std::string_view record_error_key(Vo2MasterRecordError e) {
  switch (e) {
    case Vo2MasterRecordError::ventilatory_length: return "ventilatory_length";
    case Vo2MasterRecordError::ventilatory_range: return "ventilatory_range";
    case Vo2MasterRecordError::gas_exchange_length: return "gas_exchange_length";
    case Vo2MasterRecordError::gas_exchange_range: return "gas_exchange_range";
    case Vo2MasterRecordError::environment_length: return "environment_length";
    case Vo2MasterRecordError::environment_range: break;
  }
  return "environment_range";
}

std::expected<Vo2MasterVentilatory, Vo2MasterRecordError> decode_ventilatory(std::span<const std::uint8_t> b) {
  if (b.size() != 6) return std::unexpected(Vo2MasterRecordError::ventilatory_length);
  // The values fill the fields in declaration order. Raw 1500 becomes 15 breaths/min.
  const Vo2MasterVentilatory v{u16_at(b, 0) * 0.01, u16_at(b, 2) * 0.01, u16_at(b, 4) * 0.01};
  if (!open_range(v.respiratory_frequency, 0, 100) || !open_range(v.tidal_volume_l, 0, 10) ||
      !open_range(v.minute_ventilation_l_min, 0, 500)) {
    return std::unexpected(Vo2MasterRecordError::ventilatory_range);
  }
  return v;
}

std::expected<Vo2MasterGasExchange, Vo2MasterRecordError> decode_gas_exchange(std::span<const std::uint8_t> b) {
  if (b.size() != 16) return std::unexpected(Vo2MasterRecordError::gas_exchange_length);
  // Raw 12000 becomes 2000 mL/min; the largest raw value, 65535, becomes 10922.5 and fails the
  // range check.
  const Vo2MasterGasExchange g{u16_at(b, 0) * 0.01, u16_at(b, 2) * 0.01, u16_at(b, 4) / 6.0, u16_at(b, 6) / 6.0};
  if (!open_range(g.feo2_pct, 0, 21) || !open_range(g.feco2_pct, 0, 21) || !open_range(g.vo2_ml_min, 0, 10000) ||
      !open_range(g.vco2_ml_min, 0, 10000)) {
    return std::unexpected(Vo2MasterRecordError::gas_exchange_range);
  }
  return g;
}

std::expected<Vo2MasterEnvironment, Vo2MasterRecordError> decode_environment(std::span<const std::uint8_t> b) {
  if (b.size() != 10) return std::unexpected(Vo2MasterRecordError::environment_length);
  const Vo2MasterEnvironment e{u16_at(b, 0) * 0.1, u16_at(b, 2) * 0.01, u16_at(b, 4) * 0.01};
  // Humidity needs no lower bound because it is read unsigned; 0 is accepted, unlike a zero
  // pressure.
  if (!open_range(e.pressure_hpa, 0, 1200) || !open_range(e.temperature_c, -25, 85) || !(e.humidity_pct <= 100)) {
    return std::unexpected(Vo2MasterRecordError::environment_range);
  }
  return e;
}

std::optional<Vo2MasterCommandOutput> decode_command_output(std::span<const std::uint8_t> b) {
  if (b.size() != 4) return std::nullopt;
  const auto id = static_cast<std::uint16_t>(b[0] | b[1] << 8);
  // Bytes 01 00 05 07 give value 5, while 03 00 05 07 give 0x0705, that is 1797.
  const auto value = (id == 1 || id == 2) ? std::uint16_t{b[2]} : static_cast<std::uint16_t>(b[2] | b[3] << 8);
  return Vo2MasterCommandOutput{id, value};
}

std::optional<ReferenceReading> decode_reference(std::span<const std::uint8_t> b) {
  if (b.size() < 20) return std::nullopt;
  const std::uint32_t packed = u32_at(b, 12);
  ReferenceReading r;
  r.kind = static_cast<ReferenceKind>(packed >> 30);
  r.is_valid = u32_at(b, 8) > 65535;
  r.o2_pct = u16_at(b, 4) * 0.01;
  r.co2_pct = u16_at(b, 6) * 0.01;
  // The mask removes the two kind bits. A packed 0x4000278D has kind 1 and 10125 tenths, that is
  // 1012.5 hPa.
  r.pressure_hpa = static_cast<double>(packed & 0x3fffffffu) * 0.1;
  r.humidity_pct = u16_at(b, 16) * 0.01;
  r.temperature_c = u16_at(b, 18) * 0.01;
  return r;
}

std::array<std::uint8_t, 4> encode_command(std::uint16_t id, std::uint16_t value) {
  return {static_cast<std::uint8_t>(id & 0xff), static_cast<std::uint8_t>(id >> 8),
          static_cast<std::uint8_t>(value & 0xff), static_cast<std::uint8_t>(value >> 8)};
}

std::optional<std::string> device_text(std::span<const std::uint8_t> bytes) {
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string text;
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    const std::size_t n = json::utf8_sequence_length(raw, i);
    if (n == 0) {
      text += "\xEF\xBF\xBD";
      // Moves on by a single byte, so decoding resumes right after the bad one and the loop always
      // advances.
      ++i;
    } else {
      text.append(raw.substr(i, n));
      i += n;
    }
  }
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t n = strippable_at(text, begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // The last character starts at the last byte that is not a continuation byte.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) --start;
    // The whole character must be strippable, not just its last byte: "à" is C3 A0, and its A0
    // must not be taken for part of a no-break space.
    if (strippable_at(text, start) != end - start) break;
    end = start;
  }
  if (begin == end) return std::nullopt;
  return text.substr(begin, end - begin);
}

std::optional<std::uint32_t> firmware_major_version(std::string_view text) {
  text = trim_spaces(text);
  // Without a dot, find returns npos and substr keeps the whole text. The second trim handles a
  // space before the dot, as in "2 .5".
  text = trim_spaces(text.substr(0, text.find('.')));
  // from_chars does not accept a leading plus, so it is removed first; a lone "+" then leaves an
  // empty text.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t major = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), major);
  // The end test rejects trailing characters: "2a" parses as 2 but stops before the "a".
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return major;
}

}  // namespace ventalora::ble
