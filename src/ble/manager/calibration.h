#pragma once
// Calibrating the gas sensors of the analyser in the slot, in place, through
// its driver (a KVX-1 against fresh air, a Calibre with its own 30-s run).
// Its breaths reach the pipeline again only after live streaming is started
// anew. A kind whose calibration is done elsewhere is refused with its text.
#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "ble/driver/drivers.h"
#include "ble/manager/manager.h"

namespace ventalora::ble {

// By the slot: "No spirometry device connected", the kind's refusal,
// "Not connected" for an analyser without its driver or link, else the
// device's step. The time is when the device step finished.
boost::asio::awaitable<std::expected<CalibrationTime, std::string>> calibrate_analyser(AnalyserSlot& analyser_slot);

}  // namespace ventalora::ble
