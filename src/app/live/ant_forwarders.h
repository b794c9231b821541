#pragma once
// The forwarders of the ANT+ streams: each turns the updates of one stream into
// events for the page and ends with the stream. They only emit: ANT+ heart rate
// and power are shown live but not stored with the readings.
//
// Per power update: "power-data", then "ant-device-identity" once per stream
// (see ant_identity_name), then "cycling-dynamics" when the update carries
// dynamics. Per heart-rate update: "hr-data" (contact true, the RR interval
// when there is one), then the identity once. When a stream ends: a log line
// ("ANT+ power stream ended" / "ANT+ HR stream ended", target ventalora_lib)
// and "ant-disconnected" with "power" or "hr".
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "ant/hr_pages.h"
#include "ant/power_pages.h"
#include "json/event_sink.h"
#include "runtime/channel.h"

namespace ventalora::app {

// The display name of a device once its manufacturer is known: "{maker} #{n}"
// with n the serial number modulo 10000 when a serial number other than 0 is
// known, else the maker's name alone; none before the manufacturer page.
std::optional<std::string> ant_identity_name(const ant::AntCommonPages& common);

boost::asio::awaitable<void> ant_power_forwarder(json::EventSinkPtr events,
                                                 runtime::Receiver<ant::AntPowerUpdate> updates);
boost::asio::awaitable<void> ant_hr_forwarder(json::EventSinkPtr events, runtime::Receiver<ant::AntHrUpdate> updates);

}  // namespace ventalora::app
