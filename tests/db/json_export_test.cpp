/*
 * Checks the JSON export of a session, one document that holds the session, its person, analyser
 * events, raw samples and readings. Most tests concern the protocol configuration, which is stored
 * as free text: it is embedded as a JSON value if it parses and stays within limits on nesting and
 * indentation, and is otherwise exported as a string. A test typically changes one thing in the
 * fixture's session and exports again. It then parses the result, or searches the text where order
 * and layout matter, since parsing loses both.
 */
#include "db/json_export.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "db/support/export_fixture.h"
#include "db/support/store_fixture.h"
#include "json/writer.h"

namespace ventalora::db {
namespace {

using testing::kRampId;

class JsonExportTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    testing::write_export_fixture(path);
  }

  std::string export_ramp() {
    return ok(export_session_json(store, kRampId, testing::fixture_export_time()));
  }

  // The exported "session" member after storing `config` as the protocol configuration.
  std::string exported_config(const std::optional<std::string>& config) {
    if (config) {
      ok(store.update_session_protocol_config(kRampId, *config));
    } else {
      exec("UPDATE sessions SET protocol_config = NULL");
    }
    // ok() unwraps the result and the star the optional session inside it, which is there because
    // the fixture wrote it.
    Session s = *ok(store.get_session(kRampId));
    json::Writer w;
    write_export_session(w, s);
    // Parsing and dumping again drops the layout and sorts the keys, so the expected values can be
    // written as compact texts.
    return json::dump(nlohmann::json::parse(w.take())["protocolConfig"]);
  }
};

TEST_F(JsonExportTest, MatchesTheGoldenFileByteForByte) {
  testing::expect_golden(export_ramp(), "session_export.json");
}

// A session that lost raw samples says how many beside them; one without
// keeps the document it had (the golden file).
TEST_F(JsonExportTest, DroppedRawSamplesAreAMemberBesideTheSamples) {
  EXPECT_FALSE(nlohmann::json::parse(export_ramp()).contains("raw_samples_dropped"));
  ok(store.add_raw_samples_dropped(kRampId, 17));
  const std::string text = export_ramp();
  const nlohmann::json doc = nlohmann::json::parse(text);
  EXPECT_EQ(doc["raw_samples_dropped"], 17);
  // Order is checked on the text because the parsed object sorts its keys. The closing quote in
  // the search keeps raw_samples from matching raw_samples_dropped.
  EXPECT_LT(text.find("\"raw_samples\""), text.find("\"raw_samples_dropped\""));
  EXPECT_LT(text.find("\"raw_samples_dropped\""), text.find("\"readings\""));
}

TEST_F(JsonExportTest, OnlyTheExportTimeDiffersBetweenTwoExports) {
  auto later = export_session_json(store, kRampId,
                                    testing::fixture_export_time() + std::chrono::microseconds(1500));
  ASSERT_TRUE(later) << later.error();
  nlohmann::json a = nlohmann::json::parse(export_ramp());
  nlohmann::json b = nlohmann::json::parse(*later);
  EXPECT_EQ(b["exported_at"], "2025-03-01T15:10:00.251500+00:00");
  a.erase("exported_at");
  b.erase("exported_at");
  EXPECT_EQ(a, b);
}

TEST_F(JsonExportTest, ProtocolConfigurationIsEmbeddedAsItsJsonValue) {
  struct Case {
    std::optional<std::string> stored;
    std::string exported;
  };
  // A text that does not parse becomes a string, the empty one included. A text that does is
  // rewritten: keys are sorted, the last of two equal keys wins, 1.50 becomes 1.5, 1e2 becomes
  // 100.0 and -0 becomes 0. Bare numbers, strings and literals count as JSON too, so a stored
  // "null" and an absent configuration export alike.
  for (const Case& c : std::vector<Case>{
           {std::nullopt, "null"},
           {"stages: 3, not json", R"("stages: 3, not json")"},
           {"", R"("")"},
           {"{\"a\":1", R"("{\"a\":1")"},
           {R"({"z":{"y":1,"b":[{"d":1,"c":2}]},"a":1.50,"m":1e2,"n":-0})",
            R"({"a":1.5,"m":100.0,"n":0,"z":{"b":[{"c":2,"d":1}],"y":1}})"},
           {R"({"k":1,"k":2})", R"({"k":2})"},
           {"[3,1,2]", "[3,1,2]"},
           {"42", "42"},
           {"\"just text\"", R"("just text")"},
           {"true", "true"},
           {"null", "null"},
           {" {\"a\" : [ ] } ", R"({"a":[]})"},
       }) {
    EXPECT_EQ(exported_config(c.stored), c.exported) << c.stored.value_or("(absent)");
  }
}

TEST_F(JsonExportTest, RpeDataStaysAString) {
  // Unlike the protocol configuration, this text is not embedded even though it is valid JSON; a
  // reader of the export has to parse it a second time.
  const nlohmann::json doc = nlohmann::json::parse(export_ramp());
  EXPECT_EQ(doc["session"]["rpeData"], R"({"final":7,"stages":[5,6]})");
}

TEST_F(JsonExportTest, NestingBeyondTheLimitIsExportedAsText) {
  // A chain at the limit, with a long string innermost: its stored size pays
  // for the chain's indentation, so only the depth decides.
  auto nested = [](std::size_t depth) {
    return std::string(depth, '[') + '"' + std::string(300'000, 'x') + '"' + std::string(depth, ']');
  };
  ASSERT_TRUE(embeds_config(nested(kMaxEmbeddedNesting)));
  // The first character is enough to tell the two forms apart: an embedded array starts with [, a
  // text with a quote.
  EXPECT_EQ(exported_config(nested(kMaxEmbeddedNesting)).front(), '[');
  const std::string over = nested(kMaxEmbeddedNesting + 1);
  EXPECT_TRUE(exported_config(over) == json::dump(nlohmann::json(over)));  // too long to print
  // Far beyond it (brackets inside strings do not count): the stored text as a string.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  // Brackets need no escaping, so the JSON string is the stored text between two quotes.
  EXPECT_TRUE(exported_config(deep) == "\"" + deep + "\"");
  const std::string quoted = "[\"" + std::string(5000, '[') + "\"]";
  EXPECT_EQ(exported_config(quoted), quoted);

  // The same text again through the whole export, where the helper above writes only the session.
  ok(store.update_session_protocol_config(kRampId, deep));
  const nlohmann::json doc = nlohmann::json::parse(export_ramp());
  EXPECT_TRUE(doc["session"]["protocolConfig"] == deep);
}

// The indentation that the budget counts on the stored text is the one the
// document carries: the lines of the embedded value after its first.
TEST_F(JsonExportTest, LayoutCostCountsTheBlanksTheDocumentCarries) {
  for (const char* text : {"{}", "[]", "7", "\"a[,{\"", "[1]", "[1,2,3]", " [ [ ] , [ 1 ] , { } ] ",
                           R"({"a":[1,{"b":[],"c":{}}],"d":{"e":{"f":[[["x]"]]]}}})",
                           R"(["a,b","c\"],[{","\\",{"k":"}"}])",
                           "[[[[[[[[[[1,2],[3]]]]]]]]]]"}) {
    ok(store.update_session_protocol_config(kRampId, text));
    const std::string doc = export_ramp();
    const std::string member = "\n    \"protocolConfig\": ";
    // The value lies between its own member name and that of the next member, rpeData. Both
    // searches include the line feed and the four blanks of a session member, so a key deeper
    // inside the configuration does not match.
    const std::size_t from = doc.find(member);
    const std::size_t to = doc.find(",\n    \"rpeData\": ");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    std::size_t blanks = 0;
    // Adds up the leading blanks of each line that starts inside the value. A value on one line
    // counts 0: for 7 the next line feed is the one behind the comma, already past `to`.
    for (std::size_t nl = doc.find('\n', from + member.size()); nl < to; nl = doc.find('\n', nl + 1))
      blanks += doc.find_first_not_of(' ', nl + 1) - (nl + 1);
    EXPECT_EQ(config_layout_cost(text).indent_blanks, blanks) << text;
  }
  // Both branches go three levels deep, counting the outer array. In the next line the brackets
  // inside the string do not count, which leaves one level.
  EXPECT_EQ(config_layout_cost("[[[1]],[[]]]").deepest, 3u);
  EXPECT_EQ(config_layout_cost("[\"[[[[\"]").deepest, 1u);
}

// What one stored configuration adds to the export of a session is bounded by
// its stored size, whatever its shape: an export of 400 KB of adversarial
// nesting stays small instead of laying out hundreds of megabytes.
TEST_F(JsonExportTest, ConfigurationAddsAtMostAFewBytesPerStoredByte) {
  constexpr std::size_t kSize = 400'000;
  // `piece` repeated until the text is about kSize bytes, joined by commas.
  auto side_by_side = [&](const std::string& open, const std::string& piece, const std::string& close) {
    // No comma goes before the first piece, when the text is still just `open`.
    std::string text = open;
    while (text.size() < kSize) text += (text.size() > open.size() ? "," : "") + piece;
    return text + close;
  };
  std::string deep_object = "0";
  // Each round adds six bytes and one level, so one piece is 5401 bytes long and 900 levels deep.
  for (int i = 0; i < 900; ++i) deep_object = "{\"k\":" + deep_object + "}";
  std::string stage_list = side_by_side(R"({"name":"Steps","stages":[)",
                                        R"({"watts":150,"durationS":180,"label":"Stage"})", "]}");
  struct Case {
    const char* what;
    std::string stored;
    bool embedded;
  };
  // Depth and length together make the layout costly: a 0 with its comma is two stored bytes, but
  // on a line of its own under 998 arrays it would carry the indentation of all of them. The last
  // two cases are as long but shallow, and stay embedded.
  const std::vector<Case> cases{
      {"deep arrays side by side",
       side_by_side("[", std::string(998, '[') + std::string(998, ']'), "]"), false},
      {"a long array nested deep", std::string(998, '[') + side_by_side("", "0", "") + std::string(998, ']'),
       false},
      {"deep objects side by side", side_by_side("[", deep_object, "]"), false},
      {"digits four levels deep", "[[[" + side_by_side("[", "1E20", "]") + "]]]", true},
      {"a long stage list", stage_list, true},
  };
  ok(store.update_session_protocol_config(kRampId, "null"));
  // The size with a stored null is the base for the comparison. Its four characters give way to
  // the configuration, hence the 4 taken off for a text below.
  const std::size_t without = export_ramp().size();
  for (const Case& c : cases) {
    ok(store.update_session_protocol_config(kRampId, c.stored));
    const std::string text = export_ramp();
    const nlohmann::json doc = nlohmann::json::parse(text);
    // Each stored case starts with [ or {, so a string in the parsed document can only mean that
    // it was exported as text.
    EXPECT_EQ(!doc["session"]["protocolConfig"].is_string(), c.embedded) << c.what;
    const std::size_t added = text.size() - without;
    // For about 400000 stored bytes this allows some 6.4 million, plus a fixed allowance that
    // matters mainly for short configurations.
    EXPECT_LE(added, 16 * c.stored.size() + kEmbeddedIndentAllowance) << c.what;
    // As text: the stored text escaped as a JSON string, in place of "null".
    if (!c.embedded) {
      EXPECT_EQ(added, json::dump(nlohmann::json(c.stored)).size() - 4) << c.what;
    }
  }
}

TEST_F(JsonExportTest, EmptySessionWithoutPersonHasEmptyArraysAndNullPerson) {
  exec("PRAGMA foreign_keys=OFF; "
       "INSERT INTO sessions (id, person_id, name, activity_type, started_at, created_at) VALUES "
       "('cccccccc-cccc-4ccc-8ccc-cccccccccccc', 'gone', 'Orphan', 'rest', '2025-01-01 00:00:00', "
       "'2025-01-01 00:00:00')");
  auto text = export_session_json(store, "cccccccc-cccc-4ccc-8ccc-cccccccccccc",
                                   testing::fixture_export_time());
  ASSERT_TRUE(text) << text.error();
  // Compared as text to fix the layout: two blanks per level, members in key order and an empty
  // array on one line.
  EXPECT_NE(text->find("{\n  \"analyzer_events\": [],\n  \"app\": \"Ventalora\",\n"), std::string::npos);
  EXPECT_NE(text->find("\n  \"person\": null,\n  \"raw_samples\": [],\n  \"readings\": [],\n"),
            std::string::npos);
  const nlohmann::json doc = nlohmann::json::parse(*text);
  // The row was inserted with six columns, yet all thirty members are there: the JSON export keeps
  // members for absent fields, where the CSV header drops their lines.
  EXPECT_EQ(doc["session"].size(), 30u);
  EXPECT_EQ(doc["session"].begin().key(), "activityType");
  EXPECT_EQ(doc["version"], "0.1.1-alpha.19");
  // The document ends at the brace, with no line feed after it.
  EXPECT_EQ(text->back(), '}');
}

TEST_F(JsonExportTest, UnknownSessionAndDatabaseErrorsAtEachRead) {
  auto missing = export_session_json(store, "no-such-id", testing::fixture_export_time());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Session not found");

  // The tables are dropped against the order of reading. The events are read first and still exist
  // here, so the error is that of the samples. Once the events table is gone too, its error comes
  // first, although the samples are still missing.
  exec("DROP TABLE session_raw_samples");
  auto no_samples = export_session_json(store, kRampId, testing::fixture_export_time());
  ASSERT_FALSE(no_samples);
  EXPECT_EQ(no_samples.error(), "no such table: session_raw_samples");

  exec("DROP TABLE session_analyzer_events");
  auto no_events = export_session_json(store, kRampId, testing::fixture_export_time());
  ASSERT_FALSE(no_events);
  EXPECT_EQ(no_events.error(), "no such table: session_analyzer_events");
}

}  // namespace
}  // namespace ventalora::db
