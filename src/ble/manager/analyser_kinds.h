#pragma once
// One row per analyser kind: how its driver is built, which metabolic model
// computes its breaths, what it offers. Adding an analyser adds its row here
// (and its kind with its texts in driver/device_info.cpp); the manager, the
// pipeline and the commands read the rows and never name a kind.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "ble/calibre/calibre_passcode.h"
#include "ble/driver/device_info.h"
#include "ble/driver/drivers.h"
#include "ble/kvx1/kvx1_debug_log.h"
#include "calc/metabolic_model.h"
#include "runtime/clock.h"

namespace ventalora::ble {

// What connecting builds each new analyser's driver with.
struct AnalyserSettings {
  std::optional<CalibrePasscode> calibre_passcode = build_calibre_passcode();
  Kvx1DebugLog kvx1_debug_log;  // without a file its lines are dropped
  std::uint8_t vo2master_venturi = 1;  // medium
  std::uint8_t vo2master_mask = 3;     // medium
};

struct AnalyserKind {
  DeviceType type;
  calc::MetabolicModel model;
  bool raw_samples;  // streams raw samples when a start asks for them
  // Calibration is done elsewhere: the answer to a calibration request.
  std::optional<std::string_view> calibration_refusal;
  // A fresh driver of the kind, not yet connected.
  std::shared_ptr<AnalyserDriver> (*make_driver)(const AnalyserSettings& settings,
                                                 const std::shared_ptr<runtime::Clock>& clock);
};

// The row of an analyser kind; null for a sensor kind.
const AnalyserKind* analyser_kind(DeviceType type);

}  // namespace ventalora::ble
