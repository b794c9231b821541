/*
 * Turns a stored session into CSV text, either as one returned string or record by record through
 * a sink. Both ways use write_header for the comment block and column line, then append_row for
 * the readings, so they share one layout. The helpers append to a string the caller owns, and the
 * header has to go in before the first row. An error from the store ends the export and is passed
 * on with its own text.
 */
#include "db/csv_export.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "db/export_info.h"
#include "db/export_sink.h"
#include "json/time_text.h"

namespace ventalora::db {

// append_row writes its values by position, so a column added, removed or moved here needs the
// same change there; nothing at compile time ties the two together.
const char* const kCsvColumnLine =
    "second,vo2_ml_min,vco2_ml_min,rer,calories_per_min,fat_pct,cho_pct,respiratory_rate,"
    "breath_volume_ml,ve_stpd,breath_duration_s,oxygen_pct,carbon_dioxide_pct,temperature_c,"
    "ambient_temperature_c,ambient_pressure_hpa,heart_rate_bpm,power_watts,cadence_rpm,rer_raw,"
    "fat_pct_raw,cho_pct_raw,vo2_ml_min_raw,vco2_ml_min_raw,calories_per_min_raw,"
    "respiratory_rate_raw,ve_stpd_raw";

namespace {

// The longest 64-bit integer, the minimum, takes 20 characters with its sign, so the buffer cannot
// run out.
void append_int(std::string& out, std::int64_t v) {
  std::array<char, 24> buf;
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  out.append(buf.data(), r.ptr);
}

// ",value" or "," for an absent value.
void append_opt(std::string& out, const std::optional<double>& v, int decimals) {
  // The comma is written even when the value is absent, which keeps later values under their own
  // column names: 80, absent, 90 gives ",80,,90".
  out.push_back(',');
  if (v) append_fixed(out, *v, decimals);
}

void append_opt(std::string& out, const std::optional<std::int32_t>& v) {
  out.push_back(',');
  if (v) append_int(out, *v);
}

// The second goes first without a comma; each later value brings its own. Decimals are set per
// column, so a rer of 0.85 is written as 0.850.
void append_row(std::string& out, const SessionReading& r) {
  append_int(out, r.second);
  append_opt(out, r.vo2_ml_min, 1);
  append_opt(out, r.vco2_ml_min, 1);
  append_opt(out, r.rer, 3);
  append_opt(out, r.calories_per_min, 2);
  append_opt(out, r.fat_pct, 1);
  append_opt(out, r.cho_pct, 1);
  append_opt(out, r.respiratory_rate, 1);
  append_opt(out, r.breath_volume_ml, 0);
  append_opt(out, r.ve_stpd, 1);
  append_opt(out, r.breath_duration_s, 2);
  append_opt(out, r.oxygen_pct, 2);
  append_opt(out, r.carbon_dioxide_pct, 2);
  append_opt(out, r.temperature_c, 1);
  append_opt(out, r.ambient_temperature_c, 1);
  append_opt(out, r.ambient_pressure_hpa, 1);
  append_opt(out, r.heart_rate_bpm);
  append_opt(out, r.power_watts);
  append_opt(out, r.cadence_rpm);
  append_opt(out, r.rer_raw, 3);
  append_opt(out, r.fat_pct_raw, 1);
  append_opt(out, r.cho_pct_raw, 1);
  append_opt(out, r.vo2_ml_min_raw, 1);
  append_opt(out, r.vco2_ml_min_raw, 1);
  append_opt(out, r.calories_per_min_raw, 2);
  append_opt(out, r.respiratory_rate_raw, 1);
  append_opt(out, r.ve_stpd_raw, 1);
  out.push_back('\n');
}

// Length of the line break that starts `text`, 0 when it starts with none.
std::size_t line_break_at(std::string_view text) {
  // Where char is signed, bytes from 0x80 up are negative and would never match the labels 0xC2
  // and 0xE2; hence the cast. The text must not be empty, since byte 0 is read unconditionally.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  switch (byte(0)) {
    case '\r': return text.size() > 1 && text[1] == '\n' ? 2 : 1;
    case '\n':
    case '\v':
    case '\f':
    case 0x1C:  // file, group and record separators
    case 0x1D:
    case 0x1E: return 1;
    case 0xC2: return text.size() > 1 && byte(1) == 0x85 ? 2 : 0;  // U+0085
    case 0xE2:  // U+2028, U+2029
      // The length is checked before the later bytes are read, so a sequence cut off at the end of
      // the text counts as ordinary bytes.
      return text.size() > 2 && byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9) ? 3 : 0;
    default: return 0;
  }
}

// Builds the header block line by line: literal, value, suffix, line feed.
class HeaderBlock {
 public:
  explicit HeaderBlock(std::string& out) : out_(out) {}

  // Only the value has its line breaks replaced; literal and suffix are written as given and must
  // not contain any.
  void line(std::string_view literal, std::string_view value = {}, std::string_view suffix = {}) {
    out_.append(literal);
    append_header_text(out_, value);
    out_.append(suffix);
    out_.push_back('\n');
  }
  void line(std::string_view literal, std::int64_t value, std::string_view suffix = {}) {
    out_.append(literal);
    append_int(out_, value);
    out_.append(suffix);
    out_.push_back('\n');
  }
  // Without a name there is no line, even when the demo flag is set.
  void device(std::string_view literal, const std::optional<std::string>& name, bool demo) {
    if (name) line(literal, *name, demo ? " (demo)" : "");
  }
  template <class T>
  void optional(std::string_view literal, const std::optional<T>& value, std::string_view suffix = {}) {
    // The type of the value picks the overload: text goes through append_header_text, integers
    // through append_int. An absent value leaves out the whole line, whereas in a row it leaves an
    // empty field.
    if (value) line(literal, *value, suffix);
  }

 private:
  std::string& out_;
};

}  // namespace

void append_fixed(std::string& out, double v, int decimals) {
  // The longest fixed text of a double: 309 integer digits, sign, point, decimals.
  std::array<char, 400> buf;
  // The buffer leaves room for 89 decimals after the longest integer part; the calls in this file
  // ask for at most 3.
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, decimals);
  out.append(buf.data(), r.ptr);
}

void append_header_text(std::string& out, std::string_view text) {
  std::size_t start = 0;
  // Text between breaks is copied in runs that begin at start. For "a", CR, LF, "b" the break is
  // found at i = 1 with n = 2: "a" and a blank are appended, start becomes 3, and the final append
  // adds "b". Two LFs in a row give two blanks.
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = line_break_at(text.substr(i));
    if (n == 0) {
      ++i;
      continue;
    }
    out.append(text.substr(start, i - start));
    out.push_back(' ');
    i += n;
    start = i;
  }
  out.append(text.substr(start));
}

namespace {

// The header block and the column line.
void write_header(std::string& out, const Session& s, const std::optional<Person>& person,
                  std::string_view exported_at, std::int64_t raw_samples_dropped) {
  HeaderBlock h(out);
  h.line("# Ventalora Export v", kExportAppVersion);
  h.line("# Exported At: ", exported_at);
  h.optional("# Metabolic Model: ", s.metabolic_model);
  h.line("# Session: ", s.name);
  h.optional("# Description: ", s.description);
  h.line("# Activity: ", s.activity_type);
  h.optional("# Protocol: ", s.protocol);
  h.line("# Date: ", s.started_at);
  h.optional("# Duration: ", s.duration_seconds, "s");
  h.line("# Breaths: ", s.total_breaths);
  if (raw_samples_dropped > 0) h.line("# Raw Samples Dropped: ", raw_samples_dropped);
  if (person) {
    h.line("# Person: ", person->name);
    if (person->weight_kg) {
      std::string weight;
      // The weight is formatted first because line takes only text or integers: 72.46 gives "#
      // Weight: 72.5 kg".
      append_fixed(weight, *person->weight_kg, 1);
      h.line("# Weight: ", weight, " kg");
    }
  }
  h.optional("# RPE: ", s.rpe_data);
  h.device("# Spiro Device: ", s.spiro_device_name, s.spiro_is_demo);
  h.optional("# Spiro Type: ", s.spiro_device_type);
  h.optional("# Spiro Firmware: ", s.spiro_firmware);
  h.optional("# Spiro Serial: ", s.spiro_serial);
  h.optional("# Spiro Battery: ", s.spiro_battery_pct, "%");
  h.optional("# VO2 Master Venturi: ", s.venturi_size);
  h.optional("# VO2 Master Mask: ", s.mask_size);
  h.device("# HR Device: ", s.hr_device_name, s.hr_is_demo);
  h.device("# Power Device: ", s.power_device_name, s.power_is_demo);
  h.line("#");

  out.append(kCsvColumnLine);
  out.push_back('\n');
}

}  // namespace

std::string session_csv(const Session& s, const std::optional<Person>& person,
                        const std::vector<SessionReading>& readings, std::string_view exported_at,
                        std::int64_t raw_samples_dropped) {
  std::string out;
  // About 150 bytes a row; the header block is small.
  out.reserve(1024 + readings.size() * 160);
  write_header(out, s, person, exported_at, raw_samples_dropped);
  for (const SessionReading& r : readings) append_row(out, r);
  return out;
}

std::expected<std::string, std::string> export_session_csv(const Store& store,
                                                           const std::string& session_id,
                                                           std::chrono::system_clock::time_point now) {
  auto session = store.get_session(session_id);
  if (!session) return std::unexpected(std::move(session.error()));
  // The outer result tells whether the read worked, the inner optional whether the session exists,
  // so both are checked before the session is used.
  if (!*session) return std::unexpected(std::string(kSessionNotFound));
  auto readings = store.get_readings(session_id);
  if (!readings) return std::unexpected(std::move(readings.error()));
  auto person = store.get_person((*session)->person_id);
  if (!person) return std::unexpected(std::move(person.error()));
  auto dropped = store.raw_samples_dropped(session_id);
  if (!dropped) return std::unexpected(std::move(dropped.error()));
  return session_csv(**session, *person, *readings, json::rfc3339_utc(now), *dropped);
}

std::expected<void, std::string> write_session_csv(const Store& store, const std::string& session_id,
                                                   std::chrono::system_clock::time_point now, ExportSink& sink) {
  auto session = store.get_session(session_id);
  if (!session) return std::unexpected(std::move(session.error()));
  if (!*session) return std::unexpected(std::string(kSessionNotFound));
  auto person = store.get_person((*session)->person_id);
  if (!person) return std::unexpected(std::move(person.error()));
  auto dropped = store.raw_samples_dropped(session_id);
  if (!dropped) return std::unexpected(std::move(dropped.error()));
  // The header is in the sink before any reading is read, so an error further on can leave part of
  // the document already with the writer.
  write_header(sink.text(), **session, *person, json::rfc3339_utc(now), *dropped);
  // The text is fetched from the sink again for each row, because piece_done may have handed it on
  // and emptied it. Its false answer asks the store to stop reading.
  auto read = store.each_reading(session_id, [&](const SessionReading& r) {
    append_row(sink.text(), r);
    return sink.piece_done();
  });
  // A failed read returns before finish, so text still waiting in the sink is not handed on. A
  // writer failure is reported by finish.
  if (!read) return std::unexpected(std::move(read.error()));
  return sink.finish();
}

}  // namespace ventalora::db
