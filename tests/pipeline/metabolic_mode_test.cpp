/*
 * Checks the exact JSON text for each listed metabolic model and for no model, which becomes a
 * bare null.
 */
#include "pipeline/metabolic_mode.h"

#include <gtest/gtest.h>

#include "json/writer.h"

namespace {

using namespace ventalora;

TEST(MetabolicModePayload, IsTheModelsIdAndLabelOrNull) {
  const struct {
    std::optional<calc::MetabolicModel> model;
    std::string_view json;
  } cases[] = {
      {calc::MetabolicModel::Calibre, "{\"id\":\"calibre\",\"label\":\"Calibre Bio \u00B7 Dry-basis Haldane\"}"},
      {calc::MetabolicModel::Kvx1, "{\"id\":\"kvx1\",\"label\":\"Ventalora KVX-1 \u00B7 Dry-basis Haldane\"}"},
      {calc::MetabolicModel::DeviceTrusted, R"({"id":"device-trusted","label":"Device-native VO2"})"},
      {std::nullopt, "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::to_text(pipeline::metabolic_mode_payload(c.model)), c.json);
  }
}

}  // namespace
