// Opens the EDF+ files the interface wrote with EDFlib, a reader that refuses
// files breaking the format, and compares what it reads with the expectation
// file written beside each one (tab-separated lines):
//   edf PATH | start Y M D h m s | patient_additional TEXT | equipment TEXT
//   recording_additional TEXT | records N
//   signal LABEL UNIT TRANSDUCER PHYSMIN PHYSMAX FS | values LABEL "v0 v1 ..."
//   annotation ONSET_S DURATION_TEXT TEXT
// Every physical sample must lie within one quantisation step of its value.
//
//   edf_reader_check FILE.expect...   (exit 0 when every file checks)
//   edf_reader_check --summary FILE.edf
//       prints what EDFlib reads of any file as one JSON line (file type,
//       records, record duration, labels, samples per record, annotations),
//       or exits 1 when it refuses the file
#include <edflib.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One parsed expectation file. Signal and annotation lines are kept whole and split when they are
// compared; the signal lines must come in the order of the signals in the EDF file. Lines with any
// other single-text keyword land in text under that keyword.
struct Expected {
  std::string path;
  std::vector<std::string> start, signal_lines, annotation_lines;
  std::map<std::string, std::string> text;
  std::map<std::string, std::vector<double>> values;
  // Stays -1 without a records line, so the comparison with the count read then fails.
  long long records = -1;
};

// Keeps empty fields, so two tabs in a row give an empty text between them. An empty line gives
// one empty field, which is why the caller can read f[0] of any line.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> out;
  std::string::size_type from = 0;
  while (true) {
    auto at = line.find('\t', from);
    out.push_back(line.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return out;
    from = at + 1;
  }
}

// EDF header fields are padded with spaces to a fixed width; the padding must go before they are
// compared with the expected text.
std::string trimmed(const char* text) {
  std::string s(text);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Counts and prints mismatches without stopping, so that one run reports as many as it can.
struct Checker {
  std::string file;
  int failures = 0;

  void fail(const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", file.c_str(), what.c_str());
    ++failures;
  }
  void same(const std::string& what, const std::string& got, const std::string& want) {
    if (got != want) fail(what + ": read \"" + got + "\", expected \"" + want + "\"");
  }
  void same(const std::string& what, long long got, long long want) {
    if (got != want) fail(what + ": read " + std::to_string(got) + ", expected " + std::to_string(want));
  }
};

// Returns the number of mismatches, 0 when the file checks. The whole expectation file is read
// before the EDF file is opened, so its lines may come in any order apart from the signals. Each
// line needs its full set of fields, since at() throws on a short one.
int check(const std::string& expect_path) {
  std::ifstream in(expect_path);
  Expected e;
  for (std::string line; std::getline(in, line);) {
    auto f = split(line);
    if (f[0] == "edf") e.path = f.at(1);
    else if (f[0] == "start") e.start.assign(f.begin() + 1, f.end());
    else if (f[0] == "records") e.records = std::stoll(f.at(1));
    else if (f[0] == "signal") e.signal_lines.push_back(line);
    else if (f[0] == "annotation") e.annotation_lines.push_back(line);
    else if (f[0] == "values") {
      std::istringstream numbers(f.at(2));
      std::vector<double> v;
      // Ends at the first text that is not a number or at the end of the field.
      for (double x; numbers >> x;) v.push_back(x);
      e.values[f.at(1)] = v;
    } else e.text[f[0]] = f.size() > 1 ? f[1] : "";
  }
  Checker c{expect_path};
  if (e.path.empty()) {
    c.fail("no edf line");
    return 1;
  }

  // The header struct has room for every signal EDFlib can handle, which makes it large for the
  // stack.
  auto hdr = std::make_unique<edf_hdr_struct>();
  // Annotations are loaded during the opening, which the annotation count and edf_get_annotation()
  // below depend on. On failure filetype holds the error code.
  if (edfopen_file_readonly(e.path.c_str(), hdr.get(), EDFLIB_READ_ALL_ANNOTATIONS) != 0) {
    c.fail("EDFlib refuses the file (error " + std::to_string(hdr->filetype) + ")");
    return 1;
  }
  const int handle = hdr->handle;
  c.same("file type (1 is EDF+)", hdr->filetype, EDFLIB_FILETYPE_EDFPLUS);
  // EDFLIB_TIME_DIMENSION is one second in units of 100 ns. With records of one second, the
  // samples per record equal the sampling rate, which is what the FS field is compared with below.
  c.same("record duration (100 ns)", hdr->datarecord_duration, EDFLIB_TIME_DIMENSION);
  c.same("records", hdr->datarecords_in_file, e.records);
  const long long start[] = {hdr->startdate_year, hdr->startdate_month, hdr->startdate_day,
                             hdr->starttime_hour, hdr->starttime_minute, hdr->starttime_second};
  for (std::size_t i = 0; i < 6 && i < e.start.size(); ++i) c.same("start field " + std::to_string(i), start[i], std::stoll(e.start[i]));
  // A keyword missing from the expectation file yields an empty text here, so the header field
  // must then be empty too.
  c.same("patient additional", trimmed(hdr->patient_additional), e.text["patient_additional"]);
  c.same("equipment", trimmed(hdr->equipment), e.text["equipment"]);
  c.same("recording additional", trimmed(hdr->recording_additional), e.text["recording_additional"]);
  c.same("signals", hdr->edfsignals, static_cast<long long>(e.signal_lines.size()));

  // Goes up to the shorter of the two lists; a difference in length has already been counted
  // above.
  for (int n = 0; n < hdr->edfsignals && n < static_cast<int>(e.signal_lines.size()); ++n) {
    const auto want = split(e.signal_lines[n]);
    const edf_param_struct& p = hdr->signalparam[n];
    const std::string label = trimmed(p.label);
    c.same("label " + std::to_string(n), label, want.at(1));
    c.same(label + " unit", trimmed(p.physdimension), want.at(2));
    c.same(label + " transducer", trimmed(p.transducer), want.at(3));
    if (std::fabs(p.phys_min - std::stod(want.at(4))) > 1e-9) c.fail(label + " physical minimum " + std::to_string(p.phys_min));
    if (std::fabs(p.phys_max - std::stod(want.at(5))) > 1e-9) c.fail(label + " physical maximum " + std::to_string(p.phys_max));
    c.same(label + " digital minimum", p.dig_min, -32768);
    c.same(label + " digital maximum", p.dig_max, 32767);
    c.same(label + " samples per record", p.smp_in_datarecord, std::stoll(want.at(6)));

    // Looked up by the label read from the file. A label without a values line gives an empty
    // list, and the sample count then fails unless the signal is empty too.
    const auto& values = e.values[label];
    c.same(label + " samples in file", p.smp_in_file, static_cast<long long>(values.size()));
    std::vector<double> read(static_cast<std::size_t>(p.smp_in_file));
    // The call returns how many samples it read, or -1. Anything but the full number skips this
    // signal's values and goes on with the next signal.
    if (edfread_physical_samples(handle, n, static_cast<int>(read.size()), read.data()) != static_cast<int>(read.size())) {
      c.fail(label + ": samples cannot be read");
      continue;
    }
    // The 65536 digital values have 65535 steps between them: a physical range of 655.35 gives a
    // step of 0.01. The small factor in the comparison leaves room for floating-point rounding.
    const double step = (p.phys_max - p.phys_min) / 65535.0;
    for (std::size_t i = 0; i < values.size() && i < read.size(); ++i) {
      if (std::fabs(read[i] - values[i]) > step * 1.000001) {
        c.fail(label + " sample " + std::to_string(i) + ": read " + std::to_string(read[i]) + ", expected " + std::to_string(values[i]));
        // One report per signal is enough, as a shift would make the later samples differ as well.
        break;
      }
    }
  }

  // Annotations: each expected one is found once (onset, duration, text).
  std::vector<edf_annotation_struct> found(static_cast<std::size_t>(hdr->annotations_in_file));
  for (std::size_t i = 0; i < found.size(); ++i) edf_get_annotation(handle, static_cast<int>(i), &found[i]);
  c.same("annotations", static_cast<long long>(found.size()), static_cast<long long>(e.annotation_lines.size()));
  std::vector<bool> used(found.size(), false);
  for (const auto& line : e.annotation_lines) {
    const auto want = split(line);
    // EDFlib gives onsets in units of 100 ns, so 1.5 s becomes 15000000. Rounding to the nearest
    // unit matters, because a decimal fraction may be stored slightly too low.
    const auto onset = std::llround(std::stod(want.at(1)) * EDFLIB_TIME_DIMENSION);
    bool hit = false;
    for (std::size_t i = 0; i < found.size() && !hit; ++i) {
      // A found annotation is used up by its match, so two equal expected lines need two
      // annotations in the file.
      if (used[i] || found[i].onset != onset || want.at(2) != found[i].duration || want.at(3) != found[i].annotation) continue;
      used[i] = hit = true;
    }
    if (!hit) c.fail("annotation not found: onset " + want.at(1) + " duration \"" + want.at(2) + "\" text \"" + want.at(3) + "\"");
  }
  edfclose_file(handle);
  // The header is the caller's own struct and stays readable after the file is closed.
  if (c.failures == 0) std::printf("%s: EDFlib reads %d signals, %lld records, %lld annotations as expected\n", e.path.c_str(), hdr->edfsignals, hdr->datarecords_in_file, hdr->annotations_in_file);
  return c.failures;
}

std::string json_text(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Prints the JSON line only after everything has been read, and returns the exit status for main.
int summary(const char* path) {
  auto hdr = std::make_unique<edf_hdr_struct>();
  if (edfopen_file_readonly(path, hdr.get(), EDFLIB_READ_ALL_ANNOTATIONS) != 0) {
    std::fprintf(stderr, "%s: EDFlib refuses the file (error %d)\n", path, hdr->filetype);
    return 1;
  }
  std::string labels, rates, texts;
  for (int n = 0; n < hdr->edfsignals; ++n) {
    labels += (n ? "," : "") + json_text(trimmed(hdr->signalparam[n].label));
    rates += (n ? "," : "") + std::to_string(hdr->signalparam[n].smp_in_datarecord);
  }
  for (long long i = 0; i < hdr->annotations_in_file; ++i) {
    edf_annotation_struct a{};
    edf_get_annotation(hdr->handle, static_cast<int>(i), &a);
    texts += (i ? "," : "") + json_text(a.annotation);
  }
  std::printf("{\"filetype\":%d,\"records\":%lld,\"recordDuration\":%lld,\"labels\":[%s],\"samplesPerRecord\":[%s],\"annotations\":[%s]}\n",
              hdr->filetype, hdr->datarecords_in_file, hdr->datarecord_duration, labels.c_str(), rates.c_str(), texts.c_str());
  edfclose_file(hdr->handle);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--summary") return summary(argv[2]);
  if (argc < 2) {
    std::fprintf(stderr, "usage: edf_reader_check FILE.expect...\n");
    return 2;
  }
  int failures = 0;
  for (int i = 1; i < argc; ++i) failures += check(argv[i]);
  // The count itself is no usable exit status: on POSIX systems only its low 8 bits survive, so
  // 256 failures would read as success.
  return failures == 0 ? 0 : 1;
}
