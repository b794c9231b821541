#include "calc/gas_exchange.h"

#include <cmath>

namespace ventalora::calc {

namespace {

// Inspired (ambient) gas fractions: O2, CO2, and N2 = 1 - O2 - CO2.
constexpr double kInspiredO2 = 0.2095;
constexpr double kInspiredCo2 = 0.0004;
constexpr double kInspiredN2 = 0.7901;

// Magnus form of the saturated water-vapour pressure, hPa.
constexpr double kMagnusBase = 6.1;
constexpr double kMagnusA = 17.27;
constexpr double kMagnusB = 237.3;

constexpr double kZeroCelsiusK = 273.15;
// Dry-gas standard conditions: 273.15 K / 1013.25 hPa, folded into one factor
// as the stored sessions have always used it.
constexpr double kStpdScale = 0.2695;

// Body conditions (37 °C, saturated) to standard conditions.
constexpr double kBodyWaterVapourHpa = 62.66134;
constexpr double kBodyToStandardTemp = 0.8811290322580645;  // 273.15 / 310
constexpr double kStandardPressureHpa = 1013.25;

// Substrate shares and the abbreviated Weir equation.
constexpr double kRerLow = 0.71;
constexpr double kRerHigh = 1.0;
constexpr double kRerSpan = 0.29;
constexpr double kWeirO2 = 3.941;
constexpr double kWeirCo2 = 1.106;

// max(x, 0) that also gives 0 for a value that is not a number.
double positive_or_zero(double x) { return x > 0.0 ? x : 0.0; }

double finite_or_zero(double x) { return std::isfinite(x) ? x : 0.0; }

double breathing_rate(double duration_s) {
  return duration_s > 0.0 ? finite_or_zero(60.0 / duration_s) : 0.0;
}

bool has_finite(const std::optional<double>& v) { return v && std::isfinite(*v); }

void haldane(GasExchange& g) {
  const BreathFrame& f = g.frame;
  const double t = f.temperature_c;
  const double rate = g.respiratory_rate;

  const double feo2 = f.oxygen_pct / 100.0;
  const double feco2 = f.carbon_dioxide_pct / 100.0;
  const double ph2o = kMagnusBase * std::exp(kMagnusA * t / (kMagnusB + t));
  // At or below absolute zero the quotient is meaningless; the factor is 0.
  const double factor =
      positive_or_zero(positive_or_zero(f.ambient_pressure_hpa - ph2o) / (t + kZeroCelsiusK) * kStpdScale);
  g.stpd_factor = finite_or_zero(factor);
  g.volume_stpd_ml = finite_or_zero(f.breath_volume_ml * g.stpd_factor);

  const double vi = finite_or_zero((1.0 - feo2 - feco2) * g.volume_stpd_ml / kInspiredN2);
  g.vo2_ml_min = finite_or_zero(positive_or_zero(kInspiredO2 * vi - feo2 * g.volume_stpd_ml) * rate);
  g.vco2_ml_min = finite_or_zero(positive_or_zero(feco2 * g.volume_stpd_ml - kInspiredCo2 * vi) * rate);
  g.ve_stpd = finite_or_zero(rate * g.volume_stpd_ml / 1000.0);
}

void device_trusted(GasExchange& g) {
  const BreathFrame& f = g.frame;
  g.stpd_factor = finite_or_zero(positive_or_zero(
      (f.ambient_pressure_hpa - kBodyWaterVapourHpa) * kBodyToStandardTemp / kStandardPressureHpa));
  g.volume_stpd_ml = finite_or_zero(f.breath_volume_ml * g.stpd_factor);
  const double ve = has_finite(f.device_ve_l_min) ? *f.device_ve_l_min
                                                  : f.breath_volume_ml / 1000.0 * g.respiratory_rate;
  g.ve_stpd = finite_or_zero(ve * g.stpd_factor);
  g.vo2_ml_min = *f.device_vo2_ml_min;
  g.vco2_ml_min = *f.device_vco2_ml_min;
}

}  // namespace

void derive_ratio_and_energy(GasExchange& g) {
  g.rer = g.vo2_ml_min > 0.0 ? finite_or_zero(g.vco2_ml_min / g.vo2_ml_min) : 0.0;
  g.nrer = g.rer;
  // A ratio that is not a number passes the clamp unchanged.
  double r = g.rer;
  if (r < kRerLow) r = kRerLow;
  if (r > kRerHigh) r = kRerHigh;
  g.fat_pct = (1.0 - r) / kRerSpan * 100.0;
  g.cho_pct = 100.0 - g.fat_pct;
  g.calories_per_min = finite_or_zero((kWeirO2 * g.vo2_ml_min + kWeirCo2 * g.vco2_ml_min) / 1000.0);
}

std::optional<GasExchange> gas_exchange(MetabolicModel model, const BreathFrame& frame) {
  if (model == MetabolicModel::DeviceTrusted &&
      !(has_finite(frame.device_vo2_ml_min) && has_finite(frame.device_vco2_ml_min))) {
    return std::nullopt;
  }
  GasExchange g;
  g.frame = frame;
  g.respiratory_rate = breathing_rate(frame.breath_duration_s);
  switch (model) {
    case MetabolicModel::Calibre:
    case MetabolicModel::Kvx1:
      haldane(g);
      break;
    case MetabolicModel::DeviceTrusted:
      device_trusted(g);
      break;
  }
  derive_ratio_and_energy(g);
  return g;
}

}  // namespace ventalora::calc
