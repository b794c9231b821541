#pragma once
// Calibrating the gas sensors of the analyser in the slot, in place: a KVX-1
// recalibrates against fresh air (CMD_FRC, then 8 s), a Calibre Bio leaves
// live mode, runs its own calibration for 30 s and goes back to measuring.
// Its breaths reach the pipeline again only after live streaming is started
// anew: the breath subscription is not restored. A VO2 Master is calibrated
// with its maker's app and is refused here.
#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "ble/calibre_device.h"
#include "ble/kvx1_device.h"
#include "ble/manager.h"

namespace ventalora::ble {

inline constexpr std::string_view kVo2MasterCalibrationError =
    "The VO2 Master (firmware 2.x) is calibrated against a gas tank with the VO2 Master Manager app. Ventalora "
    "reads its calibration status instead.";

using CalibrationTime = std::chrono::system_clock::time_point;

// Errors: "Characteristic {} not found", "Failed to write CMD_FRC: {}".
boost::asio::awaitable<std::expected<CalibrationTime, std::string>> calibrate_kvx1(Kvx1Device& device);

// Errors: "Characteristic {} not found", "Failed to write stop command: {}",
// "Failed to write calibrate command: {}", "Failed to write live command
// after calibration: {}". The breath subscription and the breath sender are
// gone afterwards, whatever the outcome.
boost::asio::awaitable<std::expected<CalibrationTime, std::string>> calibrate_calibre(CalibreDevice& device);

// By the slot: "No spirometry device connected", the VO2 Master text above,
// "Not connected" for an analyser without its link, else the device's step.
// The time is when the device step finished.
boost::asio::awaitable<std::expected<CalibrationTime, std::string>> calibrate_analyser(SpiroConnection& spiro);

}  // namespace ventalora::ble
