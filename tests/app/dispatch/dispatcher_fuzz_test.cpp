// Any argument value of any JSON kind and size, and any raw bytes, is either
// decoded or refused with the argument error; the body never runs on a
// refusal and nothing crashes.
#include <atomic>
#include <random>

#include <gtest/gtest.h>

#include "app/commands/command_table.h"
#include "app/dispatch/dispatcher.h"
#include "app/support/app_fixture.h"
#include "app/support/call_recorder.h"
#include "app/support/inert_table.h"
#include "runtime/runtime.h"

namespace {

using namespace ventalora;
using namespace ventalora::app;
using nlohmann::json;

// Builds a value of a random kind. Arrays and objects hold up to three children, and past depth 3
// the pick is cut to 0..6, which leaves only the scalar kinds, so the recursion ends at depth 4.
json random_json(std::mt19937_64& rng, int depth) {
  std::uniform_int_distribution<int> pick(0, depth > 3 ? 6 : 8);
  switch (pick(rng)) {
    case 0: return nullptr;
    case 1: return rng() % 2 == 0;
    case 2: return static_cast<std::int64_t>(rng());  // any 64-bit integer
    // Spans -35000 to 34999, just past both ends of the 16-bit range, so accepted and refused
    // values near the limits both turn up. The full 64-bit cases would hardly ever hit that range.
    case 3: return static_cast<std::int64_t>(rng() % 70000) - 35000;
    case 4: return static_cast<std::uint64_t>(rng());
    case 5: {
      std::uniform_real_distribution<double> d(-1e6, 1e6);
      return d(rng);
    }
    case 6: {
      std::string s(rng() % 12, ' ');
      for (auto& c : s) c = static_cast<char>('a' + rng() % 26);
      return s;
    }
    case 7: {
      json arr = json::array();
      for (std::size_t i = rng() % 4; i > 0; --i) arr.push_back(random_json(rng, depth + 1));
      return arr;
    }
    default: {
      json obj = json::object();
      // A repeated key overwrites the earlier entry, so the object may end up with fewer members
      // than were drawn.
      for (std::size_t i = rng() % 4; i > 0; --i) obj[std::to_string(rng() % 100)] = random_json(rng, depth + 1);
      return obj;
    }
  }
}

// A value the kind is sure to accept, used to fill the keys ahead of the one under test.
json valid_value(ArgKind kind) {
  switch (kind) {
    case ArgKind::text:
    case ArgKind::optional_text: return "s";
    case ArgKind::boolean:
    case ArgKind::optional_boolean: return true;
    case ArgKind::optional_number: return 1.5;
    case ArgKind::optional_integer:
    case ArgKind::int16: return 7;
  }
  return nullptr;
}

// The unsigned test has to come first. is_number_integer is also true for unsigned values, and
// reading 18446744073709551615 as a signed 64-bit integer would give -1, which lies in range. An
// unsigned value needs no check against lo, because both ranges used here start below zero.
bool fits(const json& v, std::int64_t lo, std::int64_t hi) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(hi);
  if (v.is_number_integer()) return v.get<std::int64_t>() >= lo && v.get<std::int64_t>() <= hi;
  return false;
}

// Whether the kind takes this value (null is decided separately).
bool acceptable(ArgKind kind, const json& v) {
  // An independent statement of the decoding rules that the dispatcher is compared with; a new
  // kind needs its rule here as well. is_number takes integers and fractions alike.
  switch (kind) {
    case ArgKind::text:
    case ArgKind::optional_text: return v.is_string();
    case ArgKind::boolean:
    case ArgKind::optional_boolean: return v.is_boolean();
    case ArgKind::optional_number: return v.is_number();
    case ArgKind::optional_integer: return fits(v, INT32_MIN, INT32_MAX);
    case ArgKind::int16: return fits(v, INT16_MIN, INT16_MAX);
  }
  return false;
}

// The kinds for which a missing key or a null is accepted.
bool optional_kind(ArgKind kind) {
  return kind == ArgKind::optional_text || kind == ArgKind::optional_boolean ||
         kind == ArgKind::optional_number || kind == ArgKind::optional_integer;
}

// Uses the program's own command names and parameters but swaps the bodies for ones that only
// count. A run therefore shows that decoding succeeded, without touching a device or the store.
// The counter is atomic because async bodies run on the runtime's threads.
class DispatcherFuzz : public ::testing::Test {
 protected:
  DispatcherFuzz() : runtime_(2, 1) {
    ctx_.state = test::make_test_state();
    ctx_.runtime = &runtime_;
    table_ = test::with_bodies(
        command_table(),
        [this](const CommandCall&, ArgValues) -> CommandResult {
          ++runs_;
          return reply::nothing();
        },
        [this](CommandCall, ArgValues) -> boost::asio::awaitable<CommandResult> {
          ++runs_;
          co_return reply::nothing();
        });
  }

  runtime::Runtime runtime_;
  AppContext ctx_;
  std::vector<CommandRow> table_;
  std::atomic<int> runs_{0};
};

TEST_F(DispatcherFuzz, WrongValuesAreRefusedAtTheirKey) {
  // A fixed seed, so a failing value comes up again on the next run.
  std::mt19937_64 rng(20240501);
  test::CallRecorder rec;
  std::size_t calls = 0;
  int expected_runs = 0;
  std::vector<std::string> expected_prefixes;
  for (int round = 0; round < 60; ++round) {
    for (const CommandRow& def : table_) {
      for (std::size_t i = 0; i < def.params.size(); ++i) {
        json args = json::object();
        // Earlier keys are valid and later ones are left out, so decoding must get as far as key i
        // and any refusal there has to name it.
        for (std::size_t j = 0; j < i; ++j) args[std::string(def.params[j].key)] = valid_value(def.params[j].kind);
        const json v = random_json(rng, 0);
        args[std::string(def.params[i].key)] = v;
        // Null is settled before the kind is looked at, as acceptable() says no to it for every
        // kind.
        const bool accepted_here = v.is_null() ? optional_kind(def.params[i].kind) : acceptable(def.params[i].kind, v);
        if (accepted_here) {
          // Later keys may still be missing; only count the calls that must succeed.
          bool rest_optional = true;
          for (std::size_t j = i + 1; j < def.params.size(); ++j) rest_optional &= optional_kind(def.params[j].kind);
          // A required key further on is missing, so the call would be refused there and not at
          // key i. Skipping happens before dispatch, so neither calls nor the expectations count
          // it.
          if (!rest_optional) continue;
          ++expected_runs;
        } else {
          expected_prefixes.push_back("invalid args `" + std::string(def.params[i].key) + "` for command `" +
                                      std::string(def.name) + "`: ");
        }
        dispatch(table_, ctx_, def.name, args.dump(), rec.responder());
        ++calls;
      }
    }
  }
  // Async commands answer later. Waiting for the full number also makes the run count final before
  // it is compared.
  const auto answers = rec.wait_for(calls);
  ASSERT_EQ(answers.size(), calls);
  std::size_t refused = 0;
  for (const auto& a : answers) {
    if (a.ok) continue;
    ++refused;
    // Answers are not tied to their calls, since async ones can overtake, so a refusal is matched
    // against all expected prefixes. The two totals below close the gap: a wrong acceptance or
    // refusal shifts them.
    EXPECT_TRUE(std::ranges::any_of(expected_prefixes, [&](const auto& p) { return a.text.starts_with(p); }))
        << a.text;
  }
  EXPECT_EQ(refused, expected_prefixes.size());
  EXPECT_EQ(runs_.load(), expected_runs);
}

TEST_F(DispatcherFuzz, AnyTopLevelValueOrBytesNeverRunsACommandWithARequiredKey) {
  std::mt19937_64 rng(7);
  test::CallRecorder rec;
  std::size_t calls = 0;
  for (int round = 0; round < 40; ++round) {
    for (const CommandRow& def : table_) {
      const bool has_required =
          std::ranges::any_of(def.params, [](const Param& p) { return !optional_kind(p.kind); });
      // A command with only optional keys would run on a value that has no keys, so it has no
      // place in a test that expects no runs.
      if (!has_required) continue;
      json top = random_json(rng, 0);
      if (top.is_object()) top = json::array({top});  // an object could hold valid keys by chance
      dispatch(table_, ctx_, def.name, top.dump(), rec.responder());
      std::vector<std::uint8_t> bytes(rng() % 16);
      for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
      dispatch(table_, ctx_, def.name, bytes, rec.responder());
      // Text that is not JSON at all.
      std::string junk(1 + rng() % 16, ' ');
      // Junk may by chance be valid JSON, such as a single digit. It is refused all the same,
      // because a value that is not an object has no keys and a required one is then missing.
      for (auto& c : junk) c = static_cast<char>(rng());
      if (junk.find_first_not_of(" \t\r\n") == std::string::npos) junk = "{";
      dispatch(table_, ctx_, def.name, junk, rec.responder());
      // One JSON value, one bytes payload and one junk text per command.
      calls += 3;
    }
  }
  const auto answers = rec.wait_for(calls);
  ASSERT_EQ(answers.size(), calls);
  for (const auto& a : answers) {
    EXPECT_FALSE(a.ok);
    // The prefix stops before the key name, because unparsable text is refused for the command as
    // a whole, with no key to name.
    EXPECT_TRUE(a.text.starts_with("invalid args ")) << a.text;
  }
  EXPECT_EQ(runs_.load(), 0);
}

TEST_F(DispatcherFuzz, HugeAndDeeplyNestedArgumentsAreRefusedWithoutCrashing) {
  // Parsing, decoding or destroying this with one stack frame per level would go 200000 frames
  // deep.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  const std::string deep_value = R"({"sessionId":)" + deep + "}";
  std::string wide = R"({"sessionId":[)";
  for (int i = 0; i < 100000; ++i) wide += "1,";
  wide += "2]}";
  test::CallRecorder rec;
  for (const std::string& args : {deep, deep_value, wide}) {
    dispatch(table_, ctx_, "get_session", args, rec.responder());
  }
  const auto answers = rec.wait_for(3);
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0].text,
            "invalid args `sessionId` for command `get_session`: command get_session missing required key sessionId");
  EXPECT_EQ(answers[1].text,
            "invalid args `sessionId` for command `get_session`: invalid type: a sequence, expected a string");
  // Answers are compared by position, so this relies on get_session answering in the order of the
  // calls. The deep array has no keys at all, while the other two have the key with an array in
  // it, and the error does not depend on how deep or wide that array is.
  EXPECT_EQ(answers[2].text, answers[1].text);
  EXPECT_EQ(runs_.load(), 0);
}

}  // namespace
