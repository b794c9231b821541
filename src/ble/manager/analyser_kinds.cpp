/*
 * Keeps one table row per supported analyser, tying its device type to its metabolic model, its
 * other traits and the function that builds its driver. A lookup by type gives the row, and the
 * caller then builds the driver through it.
 */
#include "ble/manager/analyser_kinds.h"

#include <array>

#include "ble/calibre/calibre_device.h"
#include "ble/kvx1/kvx1_device.h"
#include "ble/vo2master/vo2master_device.h"

namespace ventalora::ble {

namespace {

std::shared_ptr<AnalyserDriver> make_calibre(const AnalyserSettings& settings,
                                             const std::shared_ptr<runtime::Clock>& clock) {
  return std::make_shared<CalibreDevice>(clock, settings.calibre_passcode);
}

std::shared_ptr<AnalyserDriver> make_kvx1(const AnalyserSettings& settings,
                                          const std::shared_ptr<runtime::Clock>& clock) {
  return std::make_shared<Kvx1Device>(clock, settings.kvx1_debug_log);
}

// The factories share one signature so that the table can hold them; this constructor takes the
// clock last, the other two take it first.
std::shared_ptr<AnalyserDriver> make_vo2master(const AnalyserSettings& settings,
                                               const std::shared_ptr<runtime::Clock>& clock) {
  return std::make_shared<Vo2MasterDevice>(settings.vo2master_venturi, settings.vo2master_mask, clock);
}

// Rows are filled by position, so their values must follow the field order of AnalyserKind; a new
// analyser also needs a larger array size.
const std::array<AnalyserKind, 3> kAnalysers{{
    {DeviceType::Calibre, calc::MetabolicModel::Calibre, false, std::nullopt, make_calibre},
    {DeviceType::Kvx1, calc::MetabolicModel::Kvx1, true, std::nullopt, make_kvx1},
    {DeviceType::Vo2Master, calc::MetabolicModel::DeviceTrusted, false, kVo2MasterCalibrationError, make_vo2master},
}};

}  // namespace

// Gives null for a type without a row, so check before use; the pointer refers to the static table
// and needs no freeing.
const AnalyserKind* analyser_kind(DeviceType type) {
  for (const auto& kind : kAnalysers) {
    if (kind.type == type) return &kind;
  }
  return nullptr;
}

}  // namespace ventalora::ble
