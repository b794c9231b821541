/*
 * Looks up the gas-exchange models in one fixed table and builds the default title of a new
 * recording. Lookups by enumerator go through entry(), while parsing an id scans the same table in
 * the other direction, so a model's id reads back to the same model. The title is put together
 * piece by piece from a word for the activity and the fields of a broken-down local time. The
 * one-argument overload only supplies the current time; the other does the formatting and depends
 * on no clock or locale.
 */
#include "calc/metabolic_model.h"

#include <array>
#include <charconv>

namespace ventalora::calc {

namespace {

struct ModelEntry {
  MetabolicModel model;
  std::string_view id;
  std::string_view label;
};

// The labels carry a middle dot (U+00B7) between blanks.
constexpr std::array<ModelEntry, 3> kModels{{
    {MetabolicModel::Calibre, "calibre", "Calibre Bio \u00B7 Dry-basis Haldane"},
    {MetabolicModel::Kvx1, "kvx1", "Ventalora KVX-1 \u00B7 Dry-basis Haldane"},
    {MetabolicModel::DeviceTrusted, "device-trusted", "Device-native VO2"},
}};

// Returns a reference into the constant table, so the view that model_id() hands out stays valid
// for the whole run.
const ModelEntry& entry(MetabolicModel model) {
  for (const auto& e : kModels) {
    if (e.model == model) return e;
  }
  return kModels[0];  // unreachable for a valid enumerator
}

constexpr std::array<std::string_view, 12> kMonths{
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Appends value with at least `width` digits, zero-padded; locale-free.
void append_number(std::string& out, long value, int width) {
  std::array<char, 24> buf{};
  bool negative = value < 0;
  // Negating in unsigned arithmetic keeps the most negative long defined, where -value would
  // overflow.
  unsigned long magnitude = negative ? 0UL - static_cast<unsigned long>(value)
                                     : static_cast<unsigned long>(value);
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude);
  (void)ec;
  int digits = static_cast<int>(end - buf.data());
  if (negative) out.push_back('-');
  // The width counts digits and not the sign: 7 with width 2 gives "07", and -7 gives "-07".
  for (int i = digits; i < width; ++i) out.push_back('0');
  out.append(buf.data(), end);
}

std::string_view title_word(std::string_view activity_type) {
  if (activity_type == "rest") return "RMR";
  if (activity_type == "running") return "Running";
  if (activity_type == "cycling") return "Cycling";
  return "Session";
}

}  // namespace

ModelDescriptor descriptor(MetabolicModel model) {
  const auto& e = entry(model);
  return {std::string(e.id), std::string(e.label)};
}

std::string_view model_id(MetabolicModel model) { return entry(model).id; }

std::optional<MetabolicModel> parse_metabolic_model(std::string_view id) {
  for (const auto& e : kModels) {
    if (e.id == id) return e.model;
  }
  return std::nullopt;
}

std::string default_session_name(std::string_view activity_type, const std::tm& t) {
  std::string out(title_word(activity_type));
  out.push_back(' ');
  append_number(out, t.tm_mday, 2);
  out.push_back(' ');
  // A month outside 0..11 cannot come from localtime; keep the title well-formed anyway.
  int month = ((t.tm_mon % 12) + 12) % 12;
  // The double remainder brings negative months into range too: -1 becomes 11 ("Dec") and 12
  // becomes 0 ("Jan"). The year is not adjusted to match.
  out.append(kMonths[static_cast<std::size_t>(month)]);
  out.push_back(' ');
  // tm_year counts from 1900, so 124 is written as 2024.
  append_number(out, 1900L + t.tm_year, 4);
  out.push_back(' ');
  append_number(out, t.tm_hour, 2);
  out.push_back(':');
  append_number(out, t.tm_min, 2);
  return out;
}

std::string default_session_name(std::string_view activity_type) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return default_session_name(activity_type, local);
}

}  // namespace ventalora::calc
