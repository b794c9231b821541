#include "pipeline/support/fake_devices.h"

namespace ventalora::test {

boost::asio::awaitable<std::expected<ble::LiveStreams, std::string>> FakeAnalyser::start_live(bool raw_wanted) {
  ++starts;
  last_raw_wanted = raw_wanted;
  if (start_error) co_return std::unexpected(*start_error);
  auto [breath_sender, breath_rx] = runtime::channel<calc::BreathFrame>(ble::kBreathChannelCapacity);
  auto [battery_sender, battery_rx] = runtime::channel<std::uint8_t>(ble::kBatteryChannelCapacity);
  breath_tx = std::move(breath_sender);
  battery_tx = std::move(battery_sender);
  ble::LiveStreams streams{std::move(breath_rx), std::move(battery_rx), std::nullopt};
  if (raw_wanted && offers_raw) {
    auto [raw_sender, raw_rx] = runtime::channel<ble::Kvx1RawSample>(ble::kRawChannelCapacity);
    raw_tx = std::move(raw_sender);
    streams.raw_rx = std::move(raw_rx);
  }
  co_return streams;
}

boost::asio::awaitable<std::expected<void, std::string>> FakeAnalyser::stop_live() {
  ++stops;
  if (stop_error) co_return std::unexpected(*stop_error);
  co_return std::expected<void, std::string>{};
}

std::optional<runtime::Receiver<json::HrData>> FakeSensor::stream_heart_rate() {
  auto [tx, rx] = runtime::channel<json::HrData>(ble::kHrChannelCapacity);
  hr_tx = std::move(tx);
  return std::move(rx);
}

std::optional<runtime::Receiver<ble::PowerMeasurement>> FakeSensor::stream_power() {
  auto [tx, rx] = runtime::channel<ble::PowerMeasurement>(ble::kPowerChannelCapacity);
  power_tx = std::move(tx);
  return std::move(rx);
}

}  // namespace ventalora::test
