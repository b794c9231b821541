#pragma once
// The VO2 Master driver: connecting (with its settings handshake), live mode,
// disconnecting, command writes and the notification loop. Unlike the other
// analysers the loop runs from connect to disconnect: it keeps the device's
// status current all the time and sends breaths only while a start of live
// mode has put a breath sender into the shared cell.
//
// Every operation of the record is called with the device manager's lock
// held; the loop reaches only the shared state, the sender cell and its own
// status sender, each lock held for an update or a copy, never across a wait.
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "ble/driver/analyser_io.h"
#include "ble/driver/device_info.h"
#include "ble/driver/drivers.h"
#include "ble/link/link.h"
#include "ble/vo2master/vo2master_state.h"
#include "runtime/channel.h"
#include "runtime/clock.h"
#include "runtime/runtime.h"
#include "runtime/stop.h"

namespace ventalora::ble {

// The sender the loop hands completed breaths to, if any.
struct BreathSenderCell {
  std::mutex mutex;
  std::optional<runtime::Sender<calc::BreathFrame>> sender;
};

using Vo2MasterCommand = std::pair<std::uint16_t, std::uint16_t>;  // (id, value)

// Writes one command and waits 200 ms after it. "Failed to write command
// {id}: {error}".
boost::asio::awaitable<std::expected<void, std::string>> vo2master_send_command(Peripheral& peripheral,
                                                                                 const Characteristic& command,
                                                                                 runtime::Clock& clock,
                                                                                 std::uint16_t id,
                                                                                 std::uint16_t value);

// The nine commands sent after connecting: venturi and mask, reporting mode,
// then the requests that make the device report its state and settings.
std::vector<Vo2MasterCommand> vo2master_connection_commands(std::uint8_t venturi_code, std::uint8_t mask_code);

// Turns the peripheral's notifications into breaths and status updates until
// the stream ends or its stop is requested.
boost::asio::awaitable<void> vo2master_notification_loop(runtime::Receiver<Notification> stream,
                                                         std::shared_ptr<SharedVo2MasterState> state,
                                                         std::shared_ptr<BreathSenderCell> breath_cell,
                                                         runtime::Sender<Vo2MasterStatusUpdate> status_tx,
                                                         runtime::StopToken stop);

// The answer to a calibration: the device is calibrated with its maker's
// app, and only its status is read here.
inline constexpr std::string_view kVo2MasterCalibrationError =
    "The VO2 Master (firmware 2.x) is calibrated against a gas tank with the VO2 Master Manager app. Ventalora "
    "reads its calibration status instead.";

class Vo2MasterDevice final : public AnalyserDriver, public std::enable_shared_from_this<Vo2MasterDevice> {
 public:
  DeviceType kind() const override { return DeviceType::Vo2Master; }
  // The venturi and mask codes the application has configured.
  Vo2MasterDevice(std::uint8_t venturi_code, std::uint8_t mask_code,
                  std::shared_ptr<runtime::Clock> clock = runtime::system_clock());
  Vo2MasterDevice(const Vo2MasterDevice&) = delete;
  Vo2MasterDevice& operator=(const Vo2MasterDevice&) = delete;

  void set_adapter(AdapterHandle adapter) override { adapter_ = std::move(adapter); }

  // Connects the peripheral with this id, checks its firmware, starts the
  // notification loop, sends the connection commands and publishes the
  // first status. On success the record holds the status receiver.
  boost::asio::awaitable<std::expected<DeviceInfo, std::string>> connect(std::string device_id) override;

  // Subscribes the three data records and tells the device to record.
  boost::asio::awaitable<std::expected<LiveStreams, std::string>> start_live(LiveOptions options) override;
  // Unsubscribes the data records; the device keeps recording.
  boost::asio::awaitable<std::expected<void, std::string>> stop_live() override;
  boost::asio::awaitable<bool> link_up() override { return linked(peripheral_); }
  std::optional<RecordingSnapshot> recording_snapshot() const override;

  // Disconnects the peripheral, then tears the record down.
  boost::asio::awaitable<std::expected<void, std::string>> disconnect() override;
  // Ends the loop and lets go of the peripheral and every sender, so the
  // status and breath channels close.
  void teardown() override;
  // Refused: kVo2MasterCalibrationError.
  boost::asio::awaitable<std::expected<CalibrationTime, std::string>> calibrate() override;

  // Sends the commands in order, stopping at the first failure.
  boost::asio::awaitable<std::expected<void, std::string>> send_commands(std::vector<Vo2MasterCommand> commands);

  // The user chose new sizes: expected codes, a "settings" event, and the
  // four commands that tell the device and ask for its echoes.
  boost::asio::awaitable<std::expected<void, std::string>> change_settings(std::uint8_t venturi_code,
                                                                           std::uint8_t mask_code);

  // Sends (event, status now) on the status channel; nothing without one.
  void publish_status(std::optional<AnalyserEvent> event);

  std::pair<std::uint8_t, std::uint8_t> expected_settings() const;
  bool connected() const { return connected_; }
  // The status while connected; none otherwise.
  std::optional<Vo2MasterStatus> status() const;
  const std::optional<DeviceInfo>& info() const { return info_; }
  // The status channel's receiver left by connect, once.
  std::optional<runtime::Receiver<Vo2MasterStatusUpdate>> take_status_receiver();
  std::optional<runtime::Receiver<Vo2MasterStatusUpdate>> take_status_updates() override { return take_status_receiver(); }
  std::shared_ptr<Vo2MasterDevice> vo2master() override { return shared_from_this(); }

 private:
  std::shared_ptr<runtime::Clock> clock_;
  std::shared_ptr<SharedVo2MasterState> state_ = std::make_shared<SharedVo2MasterState>();
  std::shared_ptr<BreathSenderCell> breath_cell_ = std::make_shared<BreathSenderCell>();
  AdapterHandle adapter_;
  PeripheralHandle peripheral_;
  std::optional<DeviceInfo> info_;
  std::optional<runtime::Receiver<Vo2MasterStatusUpdate>> status_receiver_;
  std::optional<runtime::Sender<Vo2MasterStatusUpdate>> status_sender_;
  runtime::StopSource loop_stop_;  // ends the notification loop
  bool connected_ = false;
};

}  // namespace ventalora::ble
