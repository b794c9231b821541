#pragma once
// The zero-offset calibration of a connected Bluetooth power meter through
// its Cycling Power Control Point (cycling_power_control.h has the bytes).
// The command only sends the request and tells the rider to keep the cranks
// still; it never waits for the compensation, so the manager's lock is held
// through the write alone.
//
// A standard meter takes the request only from a client that has enabled the
// Control Point's indications, so they are enabled before the write. The
// meter's answer, when it comes, is noted in the Bluetooth event log by a
// task of its own, after the command has answered and let go of the lock.
#include <chrono>
#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>

namespace ventalora::ble {

class BleManager;

// How long the meter's answer is looked out for (the time-out of a control
// point procedure).
inline constexpr std::chrono::seconds kCalibrationAnswerWait{30};

// Sends Start Offset Compensation to the first connected power device
// (manager's lock held by the caller). Success is "Calibration request sent.
// Keep cranks still for 5 seconds.". Errors: "No power meter connected",
// "This device has no Cycling Power Control Point (0x2A66) and cannot be
// zero-offset calibrated. FTMS-only trainers are calibrated by a spindown in
// the manufacturer's own app.", "Calibration write failed: {}".
//
// The answer's event-log line, within 30 s on the manager's clock:
// "zero-offset calibration = ok (offset {})", "zero-offset calibration = ok"
// (no offset value), "zero-offset calibration = ERR: {response}", or
// "zero-offset calibration: no answer from the power meter" (none in time,
// or the link ended first).
boost::asio::awaitable<std::expected<std::string, std::string>> zero_offset_calibration(BleManager& manager);

}  // namespace ventalora::ble
