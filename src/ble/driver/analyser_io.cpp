/*
 * Holds the steps and text helpers that analyser drivers share. The coroutines find a peripheral
 * by id, check its link, write a command byte and build the device record from advertised data;
 * where they add context to a link error, they put it in front of the original text. The other
 * functions turn raw bytes and optional values into text without touching the device.
 */
#include "ble/driver/analyser_io.h"

#include <fmt/format.h>

#include "ble/manager/classify.h"
#include "json/utf8.h"
#include "json/writer.h"

namespace ventalora::ble {

WriteType write_type_for(const Characteristic& c) {
  return c.has(props::kWriteWithoutResponse) ? WriteType::without_response : WriteType::with_response;
}

BleResult<void> write_byte(Peripheral& p, const Characteristic& c, std::uint8_t byte) {
  // The array lives in the coroutine frame, so it stays valid while the write is awaited.
  const std::uint8_t value[1] = {byte};
  co_return co_await p.write(c, value, write_type_for(c));
}

std::string hex_text(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ':';
    out += fmt::format("{:02X}", bytes[i]);
  }
  return out;
}

std::string decimal_list(std::span<const std::uint8_t> bytes) { return fmt::format("[{}]", fmt::join(bytes, ", ")); }

std::string lossy_utf8(std::span<const std::uint8_t> bytes) {
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    // A length of 0 is taken as ill-formed: one byte is replaced and decoding resumes at the next,
    // so 41 FF 42 becomes A, U+FFFD, B.
    const std::size_t len = json::utf8_sequence_length(raw, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(raw.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::optional<std::string> firmware_text(std::span<const std::uint8_t> bytes, bool strip_nuls) {
  std::string text = lossy_utf8(bytes);
  // Plain comparisons depend neither on the locale nor on the sign of char, as std::isspace would.
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.back())) text.pop_back();
  std::size_t first = 0;
  while (first < text.size() && space(text[first])) ++first;
  text.erase(0, first);
  // Runs after the trimming, so white space in front of trailing NULs survives: "1.2 " followed by
  // a NUL keeps its space. Without strip_nuls, a value of NULs alone counts as text.
  if (strip_nuls) {
    while (!text.empty() && text.back() == '\0') text.pop_back();
  }
  if (text.empty()) return std::nullopt;
  return text;
}

boost::asio::awaitable<bool> linked(const PeripheralHandle& peripheral) {
  if (!peripheral) co_return false;
  auto connected = co_await peripheral->is_connected();
  co_return connected.value_or(false);
}

BleResult<PeripheralHandle> find_peripheral(const AdapterHandle& adapter, const std::string& id) {
  if (!adapter) co_return std::unexpected(std::string("BLE adapter not set. Call scan first."));
  auto listed = co_await adapter->peripherals();
  if (!listed) co_return std::unexpected("Failed to get peripherals: " + listed.error());
  for (auto& p : *listed) {
    // Null entries in the list are skipped.
    if (p && p->id() == id) co_return p;
  }
  co_return std::unexpected("Device " + id + " not found");
}

BleResult<DeviceInfo> advertised_identity(Peripheral& p, DeviceType type, std::string_view fallback,
                                          std::string_view serial_prefix) {
  auto ad = co_await p.properties();
  if (!ad) co_return std::unexpected("Failed to get properties: " + ad.error());
  DeviceInfo info;
  info.id = p.id();
  info.device_type = type;
  info.connected = true;
  // The query can succeed without any properties; the name then comes from the fallback and rssi
  // keeps its default.
  if (*ad) {
    info.name = shown_name((*ad)->local_name);
    info.rssi = (*ad)->rssi;
  }
  if (info.name.empty()) info.name = std::string(fallback);
  // Tested after the fallback is applied. A name that is just the prefix yields an empty text.
  if (info.name.starts_with(serial_prefix)) info.serial_number = info.name.substr(serial_prefix.size());
  co_return info;
}

// An empty text shows as Some(""), which keeps it apart from None.
std::string debug_form(const std::optional<std::string>& v) {
  if (!v) return "None";
  return "Some(" + json::string_literal_in_place(*v) + ")";
}

std::string debug_form(const std::optional<double>& v) {
  return v ? "Some(" + json::format_double(*v) + ")" : "None";
}

std::string debug_form(const std::optional<std::uint16_t>& v) {
  return v ? fmt::format("Some({})", *v) : "None";
}

std::string debug_form(const std::optional<std::uint8_t>& v) {
  return v ? fmt::format("Some({})", *v) : "None";
}

}  // namespace ventalora::ble
