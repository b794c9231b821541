#pragma once
// Metabolic values of one breath from what the analyser measured.
//
// Haldane models (Calibre, KVX-1): VO2 and VCO2 from the expired fractions and
// the breath volume on a dry basis at standard conditions.
// DeviceTrusted (VO2 Master): the device's own VO2 and VCO2; only volumes are
// converted to standard conditions.
//
// Every derived value is a finite number: a clamp at 0 also turns a value that
// is not a number into 0, and a value that would come out infinite or not a
// number from absurd input (zero or sub-absolute-zero temperature, overflowing
// volumes) is given as 0.
#include <optional>

#include "calc/breath_frame.h"
#include "calc/metabolic_model.h"

namespace ventalora::calc {

struct GasExchange {
  BreathFrame frame;  // copied unchanged

  // Values before smoothing; empty until the smoother fills them.
  std::optional<double> rer_raw;
  std::optional<double> fat_pct_raw;
  std::optional<double> cho_pct_raw;
  std::optional<double> vo2_ml_min_raw;
  std::optional<double> vco2_ml_min_raw;
  std::optional<double> calories_per_min_raw;
  std::optional<double> respiratory_rate_raw;
  std::optional<double> ve_stpd_raw;

  double stpd_factor = 0.0;       // measured volume -> standard temperature and pressure, dry
  double volume_stpd_ml = 0.0;    // mL
  double ve_stpd = 0.0;           // L/min
  double vo2_ml_min = 0.0;        // mL/min
  double vco2_ml_min = 0.0;       // mL/min
  double rer = 0.0;
  double nrer = 0.0;              // always equal to rer
  double fat_pct = 0.0;           // % of energy from fat
  double cho_pct = 0.0;           // % of energy from carbohydrate
  double calories_per_min = 0.0;  // kcal/min
  double respiratory_rate = 0.0;  // breaths/min
};

// No result only for DeviceTrusted when the frame lacks a finite device VO2 or
// VCO2. A device ventilation that is not finite counts as absent.
std::optional<GasExchange> gas_exchange(MetabolicModel model, const BreathFrame& frame);

// Sets rer, nrer, fat_pct, cho_pct and calories_per_min from g's vo2_ml_min
// and vco2_ml_min (the steps both models and the smoother share).
void derive_ratio_and_energy(GasExchange& g);

}  // namespace ventalora::calc
