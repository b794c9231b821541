#pragma once
// The zero-offset calibration of a connected Bluetooth power meter through
// its Cycling Power Control Point (cycling_power_control.h has the bytes).
// The rider keeps the cranks still while the meter compensates; the meter
// then answers with its new offset or a refusal.
#include <chrono>
#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>

namespace ventalora::ble {

class BleManager;

// How long a meter may take to answer (the time-out of a control point
// procedure).
inline constexpr std::chrono::seconds kCalibrationAnswerWait{30};

// Calibrates the first connected power device (manager's lock held by the
// caller), waiting through the manager's clock. Success is the text for the
// user:
//   "Zero-offset calibration done: the power meter reports an offset of {}."
//   "Zero-offset calibration done (the power meter reported no offset value)."
//   "Calibration request sent. Keep cranks still for 5 seconds." (a Control
//   Point that cannot indicate: the meter has no way to answer)
// Errors: "No power meter connected", the no-control-point text, "Failed to
// enable Cycling Power Control Point indications: {}", "Failed to listen for
// the power meter's answer: {}", "Calibration write failed: {}", "The power
// meter refused the zero-offset calibration: {}", "The power meter did not
// answer the zero-offset calibration within 30 s.", "The power meter's
// connection ended before it answered the zero-offset calibration.".
boost::asio::awaitable<std::expected<std::string, std::string>> zero_offset_calibration(BleManager& manager);

}  // namespace ventalora::ble
