#pragma once
// The "metabolic-mode" payload: the model in force as the page sees it.
#include <optional>

#include "calc/metabolic_model.h"
#include "json/event_payloads.h"

namespace ventalora::pipeline {

// The model's id and label; empty (null) when no model is in force.
std::optional<json::MetabolicMode> metabolic_mode_payload(std::optional<calc::MetabolicModel> model);

}  // namespace ventalora::pipeline
