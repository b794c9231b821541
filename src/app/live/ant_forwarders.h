#pragma once
// The forwarders of the ANT+ streams: each turns the updates of one stream into
// the sensor hub's values (which the breaths store) and events for the page,
// and ends with the stream.
//
// Per power update: the hub's power and cadence, "power-data", then
// "ant-device-identity" once per stream (see ant_identity_name; the hub's
// source takes the name), then "cycling-dynamics" when the update carries
// dynamics. Per heart-rate update: the hub's heart rate, "hr-data" (contact
// true, the RR interval when there is one), then the identity once. Once
// another source took over the kind, a forwarder stops. When a stream ends:
// a log line ("ANT+ power stream ended" / "ANT+ HR stream ended", target
// ventalora_lib), and, when the stream was still the kind's source (the
// device or the stick was lost, not let go or replaced), its values are
// cleared and "ant-disconnected" goes out with "power" or "hr".
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "ant/pages/hr_pages.h"
#include "ant/pages/power_pages.h"
#include "json/event_sink.h"
#include "pipeline/sensor_hub.h"
#include "runtime/channel.h"

namespace ventalora::app {

// The display name of a device once its manufacturer is known: "{maker} #{n}"
// with n the serial number modulo 10000 when a serial number other than 0 is
// known, else the maker's name alone; none before the manufacturer page.
std::optional<std::string> ant_identity_name(const ant::AntCommonPages& common);

boost::asio::awaitable<void> ant_power_forwarder(json::EventSinkPtr events, pipeline::SensorFeed feed,
                                                 runtime::Receiver<ant::AntPowerUpdate> updates);
boost::asio::awaitable<void> ant_hr_forwarder(json::EventSinkPtr events, pipeline::SensorFeed feed,
                                              runtime::Receiver<ant::AntHrUpdate> updates);

}  // namespace ventalora::app
