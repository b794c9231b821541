#pragma once
// The answer of get_live_state: what runs now and on which devices, for a
// page that loads in the middle of a preview or recording (its renderer was
// replaced, say) to show it again: the phase, the session with its activity
// and protocol as stored, the time on the live clock, the model, and the
// analyser, heart-rate and power devices the cards show.
//
//   {"phase":"recording","sessionId":"…","elapsedMs":95600,
//    "metabolicMode":{"id":"kvx1","label":"…"},"activityType":"cycling","protocolConfig":"{…}",
//    "analyser":{"id":"…","name":"KVX1-0042","deviceType":"Kvx1","serialNumber":"0042","battery":null,"isDemo":false},
//    "heartRate":{"origin":"ant","name":"Garmin #4321","deviceId":null},
//    "power":{"origin":"bluetooth","name":"Smart Trainer X1","deviceId":"F0:…","hasFtms":true}}
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "app/app_state.h"
#include "json/writer.h"
#include "pipeline/live_snapshot.h"
#include "pipeline/sensor_hub.h"

namespace ventalora::app {

struct LiveAnalyser {
  std::optional<ble::DeviceInfo> info;  // none for the demo analyser
  bool demo = false;
};

struct LiveStateAnswer {
  pipeline::LiveSnapshot snapshot;
  std::optional<std::string> activity_type;    // of the session being recorded
  std::optional<std::string> protocol_config;  // as stored, with its jumps and added stages
  std::optional<LiveAnalyser> analyser;
  std::optional<pipeline::SensorSource> heart_rate;
  std::optional<pipeline::SensorSource> power;
  bool power_has_ftms = false;
};

// A failed read of the session row leaves its activity and protocol out.
boost::asio::awaitable<LiveStateAnswer> read_live_state(const AppState& state);

void write_json(json::Writer& w, const LiveStateAnswer& answer);

}  // namespace ventalora::app
