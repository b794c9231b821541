#pragma once
// The row of a new recording: its devices, model, demo flags and protocol.
#include <optional>
#include <string>
#include <vector>

#include "calc/metabolic_model.h"
#include "db/session.h"
#include "pipeline/live_devices.h"

namespace ventalora::pipeline {

// The text under "type" of a protocol configuration given as JSON text;
// none when it is absent, not JSON, not an object or "type" is not a text.
std::optional<std::string> protocol_type(const std::optional<std::string>& protocol_config);

// "resting" for the resting venturi (code 4), "medium" for every other.
std::string recorded_venturi(std::uint8_t venturi_code);

struct NewRecording {
  std::string person_id;
  std::string name;
  std::string activity_type;
  std::optional<std::string> protocol_config;  // stored as received
};

db::NewSession new_session_row(const NewRecording& recording, const DeviceRecords& devices,
                               std::optional<calc::MetabolicModel> model);

}  // namespace ventalora::pipeline
