#pragma once
// The last step of every finished breath, whoever computed it (the breath
// loop from an analyser's frame, the demo analyser from its own): shown live
// as "breath-data" and, while a session is recorded, stored as one reading.
#include <cstdint>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "calc/gas_exchange.h"
#include "json/event_sink.h"
#include "pipeline/breath_records.h"
#include "pipeline/live_cells.h"

namespace ventalora::pipeline {

// What became of one breath.
enum class BreathOutcome {
  emitted,             // shown, not stored (previewing, or no session id)
  stored,              // shown and stored
  store_failed,        // shown; the insert failed (logged, told to the page)
  invalid,             // recording and the frame failed validation
  no_device_values,    // device-trusted model without device VO2/VCO2
  rejected_by_smoother,
};

// How a failed insert is logged: "Failed to save {what}: {error}" on the
// logger of `target`.
struct StoreFailureLog {
  std::string_view target;
  std::string_view what;
};

// Emits the breath's live reading, then, while recording with a session id,
// inserts its row; a failed insert is logged and told to the page. The insert runs under the session-id lock, so a stop that
// takes the id either waits for this row (and counts it) or leaves none to
// write to.
boost::asio::awaitable<BreathOutcome> show_and_store(const RecordingTarget& target, const json::EventSinkPtr& events,
                                                     const calc::GasExchange& g, std::int32_t second,
                                                     const SensorValues& sensors, StoreFailureLog failure_log);

}  // namespace ventalora::pipeline
