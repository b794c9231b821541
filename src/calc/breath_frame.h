#pragma once
// One breath as an analyser reports it. Drivers fill every plain field (with a
// fixed default where their device reports nothing); an optional field that is
// empty means the device does not report that value for this breath, never 0.
// The two end-tidal values are set together or not at all.
#include <cstdint>
#include <optional>

namespace ventalora::calc {

struct BreathFrame {
  std::uint32_t breath_count = 0;       // the device's breath number
  double breath_duration_s = 0.0;       // s, whole breath
  double oxygen_pct = 0.0;              // %, mixed-expired O2
  double carbon_dioxide_pct = 0.0;      // %, mixed-expired CO2
  double breath_volume_ml = 0.0;        // mL, expired (tidal) volume
  double temperature_c = 0.0;           // °C, gas in the sampling line
  double humidity_pct = 0.0;            // % RH of the expired gas
  double ie_ratio = 0.0;                // inspiratory : expiratory time
  double ambient_temperature_c = 0.0;   // °C
  double ambient_humidity_pct = 0.0;    // % RH
  double ambient_pressure_hpa = 0.0;    // hPa
  std::optional<double> device_vo2_ml_min;   // mL/min
  std::optional<double> device_vco2_ml_min;  // mL/min
  std::optional<double> device_ve_l_min;     // L/min
  std::optional<double> inspired_volume_ml;  // mL
  std::optional<double> device_rer;
  std::optional<double> end_tidal_o2_pct;    // %
  std::optional<double> end_tidal_co2_pct;   // %

  friend bool operator==(const BreathFrame&, const BreathFrame&) = default;
};

}  // namespace ventalora::calc
