#pragma once
// Starting and stopping a preview of the connected analyser, and the model
// in force. A preview streams, computes and shows every breath; nothing is
// stored until begin_recording.
#include <expected>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "ble/driver/device_info.h"
#include "calc/metabolic_model.h"
#include "json/event_sink.h"
#include "pipeline/live_state.h"

namespace ventalora::pipeline {

// Starts the devices' streams, chooses the model from the analyser, emits
// "metabolic-mode" and starts the preview's tasks on `executor`. Errors: the
// devices' texts (LiveDevices::start_streams), or "No spirometry device
// connected — cannot select a metabolic model".
boost::asio::awaitable<std::expected<void, std::string>> start_preview_session(
    LiveState state, json::EventSinkPtr events, boost::asio::any_io_executor executor, bool record_raw);

// Clears the recording flag, the live clock and the model (emitting
// "metabolic-mode" null), then stops the analyser. The session id is left.
boost::asio::awaitable<std::expected<void, std::string>> stop_preview(LiveState state, json::EventSinkPtr events);

// The model in force, if any.
boost::asio::awaitable<std::optional<calc::MetabolicModel>> get_metabolic_mode(LiveState state);

// The model that an analyser of this kind needs; none for other kinds.
std::optional<calc::MetabolicModel> model_for(ble::DeviceType kind);

}  // namespace ventalora::pipeline
