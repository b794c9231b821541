#include "ble/calibration.h"

#include "ble/calibre_protocol.h"
#include "ble/characteristics.h"
#include "ble/kvx1_protocol.h"
#include "log/log.h"

namespace ventalora::ble {

namespace {

using Failure = std::unexpected<std::string>;

constexpr auto kFreshAirWait = std::chrono::seconds(8);
constexpr auto kCalibreStopSettle = std::chrono::milliseconds(500);
constexpr auto kCalibreCalibrationWait = std::chrono::seconds(30);

}  // namespace

boost::asio::awaitable<std::expected<CalibrationTime, std::string>> calibrate_kvx1(Kvx1Device& device) {
  if (!device.peripheral) co_return Failure("Not connected");
  Peripheral& p = *device.peripheral;
  auto command = find_characteristic(p, kvx1::kCommand);
  if (!command) co_return Failure(std::move(command.error()));
  log::get("ventalora_lib::ble::kvx1")->info("KVX-1: sending CMD_FRC (fresh-air recalibration)");
  if (auto r = co_await write_byte(p, *command, kvx1::kCmdFrc); !r) {
    co_return Failure("Failed to write CMD_FRC: " + r.error());
  }
  co_await device.clock()->sleep(kFreshAirWait);
  co_return device.clock()->utc_now();
}

boost::asio::awaitable<std::expected<CalibrationTime, std::string>> calibrate_calibre(CalibreDevice& device) {
  if (!device.peripheral) co_return Failure("Not connected");
  auto log = log::get("ventalora_lib::ble::calibre");
  Peripheral& p = *device.peripheral;
  auto& clock = *device.clock();
  if (auto breath = find_characteristic(p, calibre::kBreath)) (void)co_await p.unsubscribe(*breath);
  device.breath_sender.reset();
  log->info("Stopped live stream for calibration");
  auto command = find_characteristic(p, calibre::kCommand);
  if (!command) co_return Failure(std::move(command.error()));
  log->info("Sending CMD_STOP (0x05)...");
  if (auto r = co_await write_byte(p, *command, calibre::kCmdStop); !r) {
    co_return Failure("Failed to write stop command: " + r.error());
  }
  co_await clock.sleep(kCalibreStopSettle);
  log->info("Sending CMD_CALIBRATE (0x03)...");
  if (auto r = co_await write_byte(p, *command, calibre::kCmdCalibrate); !r) {
    co_return Failure("Failed to write calibrate command: " + r.error());
  }
  log->info("Waiting 30 seconds for calibration...");
  co_await clock.sleep(kCalibreCalibrationWait);
  log->info("Sending CMD_LIVE (0x01) to resume measurement mode...");
  if (auto r = co_await write_byte(p, *command, calibre::kCmdLive); !r) {
    co_return Failure("Failed to write live command after calibration: " + r.error());
  }
  log->info("Calibration complete, device back in measurement mode");
  co_return clock.utc_now();
}

boost::asio::awaitable<std::expected<CalibrationTime, std::string>> calibrate_analyser(SpiroConnection& spiro) {
  if (!spiro.kind) co_return Failure("No spirometry device connected");
  if (*spiro.kind == DeviceType::Vo2Master) co_return Failure(std::string(kVo2MasterCalibrationError));
  if (auto* kvx1 = dynamic_cast<Kvx1Device*>(spiro.driver.get()); kvx1 && *spiro.kind == DeviceType::Kvx1) {
    co_return co_await calibrate_kvx1(*kvx1);
  }
  if (auto* calibre = dynamic_cast<CalibreDevice*>(spiro.driver.get()); calibre && *spiro.kind == DeviceType::Calibre) {
    co_return co_await calibrate_calibre(*calibre);
  }
  co_return Failure("Not connected");
}

}  // namespace ventalora::ble
