#pragma once
// Starting and stopping the demo devices, and the demo preview.
#include <optional>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "calc/metabolic_model.h"
#include "demo/demo_devices.h"
#include "demo/demo_env.h"
#include "pipeline/live_cells.h"

namespace ventalora::demo {

// Starts the named device's source on `executor`: true when one was
// started, false when the device ran already or the text names none.
bool start_device(const DemoEnv& env, const boost::asio::any_io_executor& executor, std::string_view device_type);

// Stops the named device; its source ends at its next check.
void stop_device(DemoDevices& devices, std::string_view device_type);

// Stops all three, analyser first.
void stop_all(DemoDevices& devices);

// Sets the live clock to now and the model to Calibre, emits
// "metabolic-mode", and, while the demo analyser runs, starts a preview
// source that replaces any earlier one.
boost::asio::awaitable<void> start_demo_preview(DemoEnv env, boost::asio::any_io_executor executor,
                                                runtime::Shared<std::optional<calc::MetabolicModel>> metabolic_model);

}  // namespace ventalora::demo
