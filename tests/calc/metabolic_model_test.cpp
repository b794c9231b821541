/*
 * Fixes the texts that identify a calculation model and name a session. A model maps to an id and
 * a label, and parsing the id leads back to the model. A session title joins a word chosen by
 * activity type with a time in a fixed layout, either passed in or taken from the clock.
 */
#include "calc/metabolic_model.h"

#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <regex>
#include <string>

namespace ventalora::calc {
namespace {

TEST(MetabolicModel, DescriptorTableAndIdRoundTrip) {
  struct Case {
    MetabolicModel model;
    const char* id;
    const char* label;
  };
  // Each row is followed both ways, so an id changed on one side only breaks the round trip.
  const Case cases[] = {
      {MetabolicModel::Calibre, "calibre", "Calibre Bio \u00B7 Dry-basis Haldane"},
      {MetabolicModel::Kvx1, "kvx1", "Ventalora KVX-1 \u00B7 Dry-basis Haldane"},
      {MetabolicModel::DeviceTrusted, "device-trusted", "Device-native VO2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const auto d = descriptor(c.model);
    EXPECT_EQ(d.id, c.id);
    EXPECT_EQ(d.label, c.label);
    EXPECT_EQ(model_id(c.model), c.id);
    EXPECT_EQ(parse_metabolic_model(c.id), c.model);
  }
}

TEST(MetabolicModel, LabelsCarryUtf8MiddleDot) {
  // U+00B7 is the two bytes C2 B7 between blanks.
  EXPECT_NE(descriptor(MetabolicModel::Calibre).label.find(" \xC2\xB7 "), std::string::npos);
}

TEST(MetabolicModel, ParseRejectsAnyOtherText) {
  // Matching is exact: case is not folded, blanks are not trimmed and an underscore does not stand
  // for a hyphen.
  for (const char* text : {"", "Calibre", "KVX1", "device_trusted", "device-trusted ", "vo2master"}) {
    EXPECT_FALSE(parse_metabolic_model(text).has_value()) << '"' << text << '"';
  }
}

// std::tm counts years from 1900 and months from 0, so March 2025 is stored as 125 and 2. Weekday,
// day of year and the daylight flag stay 0.
std::tm local_time(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return t;
}

TEST(SessionTitle, WordByExactActivityTypeAndFixedLayout) {
  // Day, hour and minute are single digits, which makes a lost leading zero visible.
  const std::tm t = local_time(2025, 3, 3, 9, 5);
  struct Case {
    const char* activity;
    const char* title;
  };
  const Case cases[] = {
      {"cycling", "Cycling 03 Mar 2025 09:05"},
      {"running", "Running 03 Mar 2025 09:05"},
      {"rest", "RMR 03 Mar 2025 09:05"},
      {"general", "Session 03 Mar 2025 09:05"},
      {"", "Session 03 Mar 2025 09:05"},
      {"Rest", "Session 03 Mar 2025 09:05"},
      {"cycling ", "Session 03 Mar 2025 09:05"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(default_session_name(c.activity, t), c.title) << '"' << c.activity << '"';
  }
}

TEST(SessionTitle, EveryMonthAbbreviationAndTwoDigitFields) {
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int m = 1; m <= 12; ++m) {
    // Day 31 is used for February too: the fields are printed as given, not normalised into a real
    // date.
    EXPECT_EQ(default_session_name("rest", local_time(1999, m, 31, 23, 59)),
              std::string("RMR 31 ") + months[m - 1] + " 1999 23:59");
  }
  EXPECT_EQ(default_session_name("running", local_time(2030, 12, 1, 0, 0)),
            "Running 01 Dec 2030 00:00");
}

TEST(SessionTitle, EnglishMonthsWhateverTheProcessLocale) {
  // Only the C and POSIX locales may exist here; any installed one must not
  // change the month names either.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied because a later setlocale call may overwrite the string that the pointer refers to.
  const std::string saved = previous ? previous : "C";
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) {
    // A null return means the locale is not installed and the current one is unchanged, so the
    // name is skipped.
    if (std::setlocale(LC_ALL, name) == nullptr) continue;
    EXPECT_EQ(default_session_name("cycling", local_time(2025, 5, 3, 9, 5)),
              "Cycling 03 May 2025 09:05")
        << name;
  }
  // The locale belongs to the whole process and would carry over into later tests.
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(SessionTitle, CurrentTimeOverloadHasTheLayout) {
  // The clock moves between runs, so only the shape of the title can be compared.
  const std::regex layout(R"(Cycling \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d)");
  EXPECT_TRUE(std::regex_match(default_session_name("cycling"), layout));
  // rfind with position 0 can match only at the start, which makes it a prefix test.
  EXPECT_EQ(default_session_name("rest").rfind("RMR ", 0), 0u);
  EXPECT_EQ(default_session_name("Rest").rfind("Session ", 0), 0u);
}

}  // namespace
}  // namespace ventalora::calc
