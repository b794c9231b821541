#pragma once
// The gas-exchange model of a session and the default title of a new recording.
//
// The model is chosen once per preview from the kind of the connected analyser
// and stored with each recorded session by its id ("calibre", "kvx1",
// "device-trusted"). The two Haldane models compute VO2 and VCO2 from the
// measured fractions and volumes; DeviceTrusted takes the analyser's own values.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace ventalora::calc {

enum class MetabolicModel { Calibre, Kvx1, DeviceTrusted };

// A model's fixed id and label, as the interface receives them.
struct ModelDescriptor {
  std::string id;
  std::string label;
};

ModelDescriptor descriptor(MetabolicModel model);

// The stored id of a model; also its text in log lines.
std::string_view model_id(MetabolicModel model);

// The model with exactly this id (case-sensitive); empty for any other text.
std::optional<MetabolicModel> parse_metabolic_model(std::string_view id);

// "<Word> dd Mon yyyy HH:MM" with the computer's local time now.
// Word: "rest" -> "RMR", "running" -> "Running", "cycling" -> "Cycling",
// anything else -> "Session" (exact, case-sensitive comparison).
std::string default_session_name(std::string_view activity_type);

// Same, with the given local time (English month names whatever the locale).
std::string default_session_name(std::string_view activity_type, const std::tm& local_time);

}  // namespace ventalora::calc
