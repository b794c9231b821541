/*
 * Sends one awkward text through the store's text fields and checks that it comes back unchanged.
 * Each case writes the same string to a person, a session, an app state entry and an analyser
 * event, reads them back through the store, then counts rows on a separate connection. The session
 * finally goes through the JSON writer and a parser, so escaping is covered as well as storage.
 */
#include <string>

#include <gtest/gtest.h>

#include "db/support/store_fixture.h"
#include "json/writer.h"

namespace ventalora::db {
namespace {

struct TextCase {
  std::string label;
  std::string text;
  // GoogleTest finds this by argument lookup and prints the label instead of the text, which may
  // hold control characters or run to a megabyte.
  friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.label; }
};

class TextRoundTripTest : public testing::StoreTest,
                          public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextRoundTripTest, EveryTextColumnGivesBackExactlyWhatWasStored) {
  const std::string& t = GetParam().text;
  auto p = ok(store.create_person({.name = t, .avatar_color = t, .gender = t, .units = t,
                                   .primary_sport = t}));
  // Notes are not set by the create call above, so the update brings that column into the test.
  ok(store.update_person(p.id, {.name = t, .avatar_color = t, .gender = t, .notes = t, .units = t,
                                .primary_sport = t}));
  auto s = ok(store.create_session({.person_id = p.id, .name = t, .activity_type = t,
                                    .protocol = t, .protocol_config = t, .spiro_device_name = t,
                                    .hr_device_name = t, .metabolic_model = t}));
  ok(store.update_session_description(s.id, t));
  ok(store.save_rpe(s.id, t));
  // The text serves as key and value at once, so the lookup below also proves that the key matches
  // exactly.
  ok(store.set_app_state(t, t));
  ok(store.insert_analyser_event(s.id, {.analyzer = t, .kind = t, .message = t}));

  auto person = *ok(store.get_person(p.id));
  EXPECT_EQ(person.name, t);
  EXPECT_EQ(person.avatar_color, t);
  EXPECT_EQ(person.gender, t);
  EXPECT_EQ(person.notes, t);
  EXPECT_EQ(person.units, t);
  EXPECT_EQ(person.primary_sport, t);

  auto session = *ok(store.get_session(s.id));
  EXPECT_EQ(session.name, t);
  EXPECT_EQ(session.activity_type, t);
  EXPECT_EQ(session.protocol, t);
  EXPECT_EQ(session.protocol_config, t);
  EXPECT_EQ(session.description, t);
  EXPECT_EQ(session.rpe_data, t);
  EXPECT_EQ(session.spiro_device_name, t);
  EXPECT_EQ(session.hr_device_name, t);
  EXPECT_EQ(session.metabolic_model, t);

  EXPECT_EQ(ok(store.get_app_state(t)), t);
  auto event = ok(store.get_analyzer_events(s.id)).at(0);
  EXPECT_EQ(event.analyzer, t);
  EXPECT_EQ(event.kind, t);
  EXPECT_EQ(event.message, t);

  // Lookups by the text itself find the row: no other row was touched or made.
  EXPECT_EQ(count("persons"), 1);
  // These counts also show that the "sql" case was stored as data: its DROP TABLE did not run.
  EXPECT_EQ(count("sessions"), 1);
  EXPECT_EQ(count("app_state"), 1);

  // The JSON text form escapes what it must and parses back to the same text.
  auto parsed = nlohmann::json::parse(json::to_text(session));
  EXPECT_EQ(parsed["name"].get<std::string>(), t);
}

// The "nul" case passes its length, 6 + 1 + 5 = 12, because a string built from the bare literal
// would end at the zero byte. The "unicode" case ends in a letter plus a combining accent, which
// would differ after normalisation. The "long" case puts a non-ASCII letter and 1000 quotes behind
// 1,048,576 plain bytes, so truncation or faulty escaping at the end would show.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextRoundTripTest,
    ::testing::Values(
        TextCase{"quotes", "O'Brien \"the\" `fast` \\ runner"},
        TextCase{"unicode", "Zoë 北京 🚴‍♀️ Ωmega e\u0301"},
        TextCase{"sql", "x'); DROP TABLE persons; -- ?1 %s"},
        TextCase{"controls", "line1\nline2\ttab\r\x01\x7f"},
        TextCase{"nul", std::string("before\0after", 12)},
        TextCase{"empty", ""},
        TextCase{"long", std::string(1 << 20, 'a') + "ü" + std::string(1000, '\'')}));

}  // namespace
}  // namespace ventalora::db
