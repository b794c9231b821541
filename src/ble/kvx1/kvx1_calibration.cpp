// The KVX-1's fresh-air recalibration.
#include "ble/kvx1/kvx1_device.h"
#include "ble/kvx1/kvx1_protocol.h"
#include "ble/link/characteristics.h"
#include "log/log.h"

namespace ventalora::ble {

namespace {

using Failure = std::unexpected<std::string>;

constexpr auto kFreshAirWait = std::chrono::seconds(8);

}  // namespace

boost::asio::awaitable<std::expected<CalibrationTime, std::string>> Kvx1Device::calibrate() {
  if (!peripheral) co_return Failure("Not connected");
  const PeripheralHandle link = peripheral;  // kept for the whole step
  Peripheral& p = *link;
  auto command = find_characteristic(p, kvx1::kCommand);
  if (!command) co_return Failure(std::move(command.error()));
  log::get("ventalora_lib::ble::kvx1")->info("KVX-1: sending CMD_FRC (fresh-air recalibration)");
  if (auto r = co_await write_byte(p, *command, kvx1::kCmdFrc); !r) {
    co_return Failure("Failed to write CMD_FRC: " + r.error());
  }
  // Reached only after the write went through. Nothing is read back from the device, so success
  // means the command was written and the wait passed. The clock is read after the wait: a command
  // written at 09:00:00 returns about 09:00:08.
  co_await clock_->sleep(kFreshAirWait);
  co_return clock_->utc_now();
}

}  // namespace ventalora::ble
