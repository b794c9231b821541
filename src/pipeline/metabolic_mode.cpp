/*
 * Maps the optional model to the optional payload, moving both texts out of a local descriptor.
 */
#include "pipeline/metabolic_mode.h"

namespace ventalora::pipeline {

std::optional<json::MetabolicMode> metabolic_mode_payload(std::optional<calc::MetabolicModel> model) {
  if (!model) return std::nullopt;
  calc::ModelDescriptor d = calc::descriptor(*model);
  return json::MetabolicMode{std::move(d.id), std::move(d.label)};
}

}  // namespace ventalora::pipeline
