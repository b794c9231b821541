/*
 * Two coroutines of the same shape each drain one channel of ANT+ updates. An update goes to the
 * hub first, and only when the feed accepts it does the page get the event and then the identity,
 * so the page is not sent a value the hub refused. The loop ends when the channel yields nothing
 * or the feed refuses a value. Both ways lead to the shared ending, which asks the feed whether
 * the stream still held its kind.
 */
#include "app/live/ant_forwarders.h"

#include <fmt/format.h>

#include "json/event_payloads.h"
#include "log/log.h"

namespace ventalora::app {

namespace {

namespace events = json::events;

// Sends "ant-device-identity" with the first update whose manufacturer is
// known, and names the hub's source after it.
class Identity {
 public:
  explicit Identity(std::string device_type) : device_type_(std::move(device_type)) {}
  void announce(const json::EventSinkPtr& sink, pipeline::SensorFeed& feed, const ant::AntCommonPages& common) {
    if (sent_) return;
    auto name = ant_identity_name(common);
    // No name yet leaves sent_ false, so the next update tries again.
    if (!name) return;
    sent_ = true;
    // The hub's source is renamed before the name is moved into the event; the other way round it
    // would get a moved-from string.
    feed.rename(*name);
    json::emit(sink, events::kAntDeviceIdentity, json::AntDeviceIdentity{device_type_, std::move(*name)});
  }

 private:
  std::string device_type_;
  // Lives as long as one forwarder, so a new stream announces its device again.
  bool sent_ = false;
};

// The "cycling-dynamics" payload of a power meter's dynamics.
json::CyclingDynamics dynamics_payload(const ant::CyclingDynamics& d) {
  json::CyclingDynamics p;
  p.torque_effectiveness_left = d.torque_effectiveness_left;
  p.torque_effectiveness_right = d.torque_effectiveness_right;
  p.pedal_smoothness_left = d.pedal_smoothness_left;
  p.pedal_smoothness_right = d.pedal_smoothness_right;
  p.pedal_smoothness_combined = d.pedal_smoothness_combined;
  p.power_phase_start_left = d.power_phase_start_left;
  p.power_phase_end_left = d.power_phase_end_left;
  p.power_phase_start_right = d.power_phase_start_right;
  p.power_phase_end_right = d.power_phase_end_right;
  p.peak_power_phase_start_left = d.peak_power_phase_start_left;
  p.peak_power_phase_end_left = d.peak_power_phase_end_left;
  p.peak_power_phase_start_right = d.peak_power_phase_start_right;
  p.peak_power_phase_end_right = d.peak_power_phase_end_right;
  p.seated = d.seated;
  // An absent offset leaves the payload's field at its default.
  if (d.platform_center_offset_left) p.platform_center_offset_left = *d.platform_center_offset_left;
  if (d.platform_center_offset_right) p.platform_center_offset_right = *d.platform_center_offset_right;
  return p;
}

boost::asio::awaitable<void> stream_ended(const json::EventSinkPtr& sink, pipeline::SensorFeed& feed,
                                          std::string_view log_line, std::string_view kind) {
  log::get(log::kApp)->info("{}", log_line);
  // The feed is ended before the event goes out, so the hub has let the values go by the time the
  // page hears of the loss. A stream that was replaced gets false here and sends nothing.
  const bool lost = co_await feed.end();
  if (lost) json::emit_json(sink.get(), events::kAntDisconnected, json::text_payload(kind));
}

}  // namespace

std::optional<std::string> ant_identity_name(const ant::AntCommonPages& common) {
  if (!common.manufacturer_name) return std::nullopt;
  // A serial number of 0 counts as unknown.
  if (common.serial_number && *common.serial_number != 0) {
    // Serial 987654321 gives "#4321". The remainder is not padded: 120042 gives "#42".
    return fmt::format("{} #{}", *common.manufacturer_name, *common.serial_number % 10000);
  }
  return *common.manufacturer_name;
}

boost::asio::awaitable<void> ant_power_forwarder(json::EventSinkPtr sink, pipeline::SensorFeed feed,
                                                 runtime::Receiver<ant::AntPowerUpdate> updates) {
  Identity identity("power");
  while (auto update = co_await updates.recv()) {
    json::PowerData power;
    power.power_watts = static_cast<std::int16_t>(update->power_watts);  // carried over bit for bit
    if (update->cadence_rpm) power.cadence_rpm = *update->cadence_rpm;
    if (update->pedal_power_pct) power.pedal_balance_pct = *update->pedal_power_pct;
    // The hub is given the numbers already put into the payload, so it and the page see the same
    // watts and cadence.
    const bool fed = co_await feed.power(power.power_watts, power.cadence_rpm);
    if (!fed) break;  // another source took over
    json::emit(sink, events::kPowerData, power);
    // Comes after the feed check, so a stream that was just replaced neither renames the source
    // nor announces itself.
    identity.announce(sink, feed, update->common);
    if (update->dynamics) json::emit(sink, events::kCyclingDynamics, dynamics_payload(*update->dynamics));
  }
  // Reached after a takeover as well as after the channel's end; the feed tells the two apart.
  co_await stream_ended(sink, feed, "ANT+ power stream ended", "power");
}

boost::asio::awaitable<void> ant_hr_forwarder(json::EventSinkPtr sink, pipeline::SensorFeed feed,
                                              runtime::Receiver<ant::AntHrUpdate> updates) {
  Identity identity("hr");
  while (auto update = co_await updates.recv()) {
    json::HrData hr;
    hr.heart_rate_bpm = update->heart_rate_bpm;
    // Set for every update, not read from it.
    hr.contact_detected = true;
    // One update adds at most one interval; without one the list stays empty.
    if (update->rr_interval_ms) hr.rr_intervals_ms.push_back(*update->rr_interval_ms);
    const bool fed = co_await feed.heart_rate(hr.heart_rate_bpm);
    if (!fed) break;  // another source took over
    json::emit(sink, events::kHrData, hr);
    identity.announce(sink, feed, update->common);
  }
  co_await stream_ended(sink, feed, "ANT+ HR stream ended", "hr");
}

}  // namespace ventalora::app
