// The power-device diagnostic: what the first connected power device offers,
// what its power stream has seen, and the most likely reason power does not
// reach the live view. The layout is fixed: support reads these texts.
#include "ble/sensors/power_diagnostic.h"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "ble/link/frame_text.h"
#include "ble/link/link.h"
#include "ble/manager/manager.h"

namespace ventalora::ble {

namespace {

// Prints an absent value as None and a present one in the form Some(-60). The `if constexpr` keeps
// the fmt call from being instantiated for Uuid, which is printed through its own text() instead.
template <class T>
std::string debug_optional(const std::optional<T>& value) {
  if (!value) return "None";
  if constexpr (std::is_same_v<T, Uuid>) {
    return "Some(" + value->text() + ")";
  } else {
    return fmt::format("Some({})", *value);
  }
}

// Keeps a failed query, shown as Err with its text, distinct from a query that answered false.
std::string debug_outcome(const std::expected<bool, std::string>& outcome) {
  if (!outcome) return "Err(" + outcome.error() + ")";
  return *outcome ? "Ok(true)" : "Ok(false)";
}

// Works on its own copy, so the caller's list keeps its order. Sorting both levels by UUID makes
// the report independent of discovery order, although entries with equal UUIDs may come out either
// way round.
std::vector<Service> sorted_services(std::vector<Service> services) {
  auto by_uuid = [](const auto& a, const auto& b) { return a.uuid < b.uuid; };
  std::sort(services.begin(), services.end(), by_uuid);
  for (auto& s : services) std::sort(s.characteristics.begin(), s.characteristics.end(), by_uuid);
  return services;
}

// The first matching test wins, so the order carries meaning: each text may assume that the causes
// above it were ruled out. Moving the parse or power tests up would blame them before it is known
// that notifications arrive at all.
std::string_view likely_cause(const PowerStreamStats& s, std::optional<bool> subscribed_notifies) {
  if (!s.stream_started) {
    return "Power stream not started yet. Start a preview or recording session, then read this again — "
           "notifications only flow while streaming.";
  }
  // An empty optional does not equal false, so an unknown NOTIFY state falls through to the next
  // test instead of being reported as missing.
  if (subscribed_notifies == false) {
    return "The subscribed characteristic does NOT advertise the NOTIFY property. It will never push data. Pick a "
           "characteristic that has NOTIFY.";
  }
  if (s.notifs_any == 0 && s.notifs_target == 0) {
    return "Subscribed, but zero notifications on any characteristic. Common FTMS cause: the trainer only streams "
           "Indoor Bike Data once the machine is started (Start/Resume) or while the flywheel is turning — try "
           "pedalling. Also check the characteristic has NOTIFY above.";
  }
  // Reaching this with a zero target count means notifs_any is above zero, which is why the text
  // can say that other data arrives.
  if (s.notifs_target == 0) {
    return "Notifications ARE arriving, but on a different characteristic than the one we subscribed to. We picked "
           "the wrong power source — compare the GATT list above against the subscribed UUID.";
  }
  if (s.last_parse_ok == false) {
    return "Bytes are arriving on the right characteristic but PARSING fails — see the last frame and error above. "
           "This is a parser fix, not a BLE issue.";
  }
  if (s.last_power_w == 0) {
    return "Data flows and parses, but the trainer reports 0 W. On a smart trainer that means no load: it needs an "
           "active control mode. Ride a watt-target protocol (ERG), or check the FTMS set_simulation/"
           "set_target_power results in the exported log — a rejected control command leaves it freewheeling.";
  }
  return "Data is flowing, parsing succeeds and power is non-zero. If the UI still shows nothing, the gap is "
         "downstream of the parser (event emit / binding).";
}

}  // namespace

// Words come out in table order, not bit order, joined by single spaces: read plus notify gives
// "READ NOTIFY". Bits outside the table are ignored, so a value with only such bits gives the
// dash, as zero does.
std::string characteristic_property_names(std::uint8_t properties) {
  static constexpr std::array<std::pair<std::uint8_t, std::string_view>, 5> kWords{{
      {props::kRead, "READ"},
      {props::kWrite, "WRITE"},
      {props::kWriteWithoutResponse, "WRITE_NR"},
      {props::kNotify, "NOTIFY"},
      {props::kIndicate, "INDICATE"},
  }};
  std::string out;
  for (const auto& [bit, word] : kWords) {
    if ((properties & bit) == 0) continue;
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out.empty() ? "—" : out;
}

// Compares whole UUIDs and gives an empty view when none matches. The views point at string
// literals, so they stay valid after the call.
std::string_view standard_uuid_name(const Uuid& uuid) {
  static constexpr std::array<std::pair<std::uint16_t, std::string_view>, 13> kNames{{
      {0x180A, "Device Information"},
      {0x180D, "Heart Rate Service"},
      {0x180F, "Battery Service"},
      {0x1818, "Cycling Power Service"},
      {0x1826, "Fitness Machine Service (FTMS)"},
      {0x2A63, "Cycling Power Measurement"},
      {0x2A65, "Cycling Power Feature"},
      {0x2A66, "Cycling Power Control Point"},
      {0x2ACC, "Fitness Machine Feature"},
      {0x2AD2, "Indoor Bike Data"},
      {0x2AD8, "Supported Power Range"},
      {0x2AD9, "Fitness Machine Control Point"},
      {0x2ADA, "Fitness Machine Status"},
  }};
  // A new entry also needs the array's size raised.
  for (const auto& [id, name] : kNames) {
    if (Uuid::sig(id) == uuid) return name;
  }
  return {};
}

// Builds the report from copies of the sensor's data, one connection query and the stream's
// counters. Apart from having no power device, problems do not end it early: they are written into
// the text, so a dropped link still gives a full report.
boost::asio::awaitable<std::expected<std::string, std::string>> BleManager::power_diagnostic() {
  const ConnectedSensor* sensor = first_sensor(DeviceType::CyclingPower);
  if (sensor == nullptr) co_return std::unexpected(std::string("No power device connected."));
  // Copies: the map may change once this waits.
  const DeviceInfo info = sensor->info;
  const std::optional<PowerSource> source = sensor->power_source;
  const PeripheralHandle peripheral = sensor->peripheral;
  // Sharing ownership keeps this cell alive even if power_stats is pointed at another one during
  // the wait.
  const std::shared_ptr<PowerStatsCell> stats_cell = power_stats;

  // Stays in place when there is no peripheral handle, and then prints as Err(Not connected).
  std::expected<bool, std::string> connected = std::unexpected(std::string("Not connected"));
  // The only point where this coroutine can suspend; `sensor` may dangle afterwards and is not
  // used again.
  if (peripheral) connected = co_await peripheral->is_connected();

  std::string out;
  // Ends each text with a newline; the section headings also begin with one, which gives the blank
  // line before them.
  auto line = [&out](std::string_view text) {
    out += text;
    out += '\n';
  };
  line("=== Power device diagnostic ===");
  line("Name:        " + info.name);
  line("ID:          " + info.id);
  line("RSSI:        " + debug_optional(info.rssi) + " dBm");
  line(std::string("FTMS flag:   ") + (info.has_ftms ? "true" : "false"));
  line("Connected:   " + debug_outcome(connected));
  line("Power source chosen at connect: " + power_source_debug(source));

  std::optional<Uuid> subscribed;
  {
    // Held just long enough to copy the UUID, so the stream is not blocked while the GATT list is
    // formatted, and no lock is held across a co_await.
    std::lock_guard lock(stats_cell->mutex);
    subscribed = stats_cell->stats.subscribed_uuid;
  }
  line("\n--- GATT (discovered) ---");
  // A missing handle gives an empty list, so it leads to the same "no services" line as an empty
  // discovery.
  const auto services = peripheral ? sorted_services(peripheral->services()) : std::vector<Service>{};
  if (services.empty()) line("(no services discovered — connection may have dropped)");
  // Remains unset when nothing is subscribed or the subscribed UUID is not in the list;
  // likely_cause then passes over its NOTIFY test.
  std::optional<bool> subscribed_notifies;
  for (const auto& service : services) {
    line("service " + service.uuid.text() + " " + std::string(standard_uuid_name(service.uuid)));
    for (const auto& c : service.characteristics) {
      // False for every characteristic while `subscribed` is empty. If the same UUID appears in
      // several services, each is marked and the last one decides subscribed_notifies.
      const bool is_subscribed = subscribed == c.uuid;
      if (is_subscribed) subscribed_notifies = c.has(props::kNotify);
      line("  char " + c.uuid.text() + " [" + characteristic_property_names(c.properties) + "] " +
           std::string(standard_uuid_name(c.uuid)) + (is_subscribed ? "  <-- subscribed" : ""));
    }
  }

  // One snapshot feeds both the section below and the cause at the end, so the printed counts and
  // the conclusion agree even if frames arrive meanwhile.
  const PowerStreamStats s = stats_cell->copy();
  line("\n--- Live stream ---");
  line(std::string("Stream task started: ") + (s.stream_started ? "true" : "false"));
  line("Subscribed UUID:     " + debug_optional(s.subscribed_uuid));
  line(fmt::format("Notifs (any char):   {}", s.notifs_any));
  line(fmt::format("Notifs (target):     {}", s.notifs_target));
  line("Last frame:          " + s.last_frame.value_or("—"));
  // The optional has three states: unset is equal to neither true nor false, so a stream with no
  // parsed frame reaches the last branch.
  if (s.last_parse_ok == true) {
    line("Last decoded:        " + (s.last_power_w ? std::to_string(*s.last_power_w) : std::string("—")) +
         " W, cadence " + cadence_text(s.last_cadence_rpm));
    line("Last parse:          OK");
  } else if (s.last_parse_ok == false && s.last_parse_error) {
    line("Last parse:          FAILED — " + *s.last_parse_error);
  } else {
    line("Last parse:          (none yet)");
  }
  line("\n--- Likely cause ---");
  line(likely_cause(s, subscribed_notifies));
  co_return out;
}

}  // namespace ventalora::ble
