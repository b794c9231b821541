/*
 * Pins how JSON arguments become typed values, down to the exact error texts. The first tests feed
 * decode_arg one key at a time, for each argument kind, and flatten the result to a string so that
 * a table can hold the expectation. The decode_args tests then cover a whole parameter list, where
 * the first failing parameter is named in a prefix around the same detail text. Text length has
 * its own tests, because the limit counts decoded bytes and not the bytes of JSON that carried
 * them.
 */
#include "app/dispatch/command_args.h"

#include <gtest/gtest.h>

namespace {

using namespace ventalora::app;
using nlohmann::json;

struct KindCase {
  ArgKind kind;
  const char* args;     // the argument object (JSON text)
  const char* outcome;  // "none", "value:<dump>", or the exact detail
};

// Gives a decoded value a type tag, so a table row checks the chosen alternative as well as the
// value: 7 as a 32-bit integer is "i32:7" and as a 16-bit one "i16:7". Errors come back untagged,
// as the plain detail text.
std::string outcome_of(const std::expected<ArgValue, std::string>& r) {
  if (!r) return r.error();
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        // monostate stands for an optional argument that was absent or null.
        if constexpr (std::is_same_v<T, std::monostate>) {
          return "none";
        } else if constexpr (std::is_same_v<T, std::string>) {
          return "text:" + v;
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? "bool:true" : "bool:false";
        } else if constexpr (std::is_same_v<T, double>) {
          // Dumped through JSON because that keeps the fraction mark: 180 decoded as a number
          // reads "double:180.0", which proves it was turned into a double.
          return "double:" + json(v).dump();
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
          // The final branch takes what is left, which is the 16-bit integer. A new alternative in
          // ArgValue would land there too, so give it a branch of its own.
          return "i32:" + std::to_string(v);
        } else {
          return "i16:" + std::to_string(v);
        }
      },
      *r);
}

TEST(DecodeArg, EveryKindAgainstEveryJsonKind) {
  using enum ArgKind;
  // Absent and null differ for required kinds (missing key against wrong type) but are both "none"
  // for optional ones. Integers fail in two ways: 2147483648 is an integer out of range, so
  // "invalid value", while 1990.0 and 1e3 are parsed as floating point, so "invalid type" even
  // though they are whole. The two huge numbers show the same split: 18446744073709551615 still
  // fits an unsigned 64-bit integer, but 99999999999999999999 does not and the parser makes it a
  // double.
  const KindCase cases[] = {
      // text
      {text, R"({"k":"abc"})", "text:abc"},
      {text, R"({"k":""})", "text:"},
      {text, R"({})", "command cmd missing required key k"},
      {text, R"({"k":null})", "invalid type: null, expected a string"},
      {text, R"({"k":5})", "invalid type: integer `5`, expected a string"},
      {text, R"({"k":true})", "invalid type: boolean `true`, expected a string"},
      {text, R"({"k":[]})", "invalid type: a sequence, expected a string"},
      {text, R"({"k":{"a":1}})", "invalid type: a map, expected a string"},
      {text, R"({"K":"abc"})", "command cmd missing required key k"},
      // optional text
      {optional_text, R"({"k":"x"})", "text:x"},
      {optional_text, R"({})", "none"},
      {optional_text, R"({"k":null})", "none"},
      {optional_text, R"({"k":1.5})", "invalid type: floating point `1.5`, expected a string"},
      // boolean
      {boolean, R"({"k":false})", "bool:false"},
      {boolean, R"({})", "command cmd missing required key k"},
      {boolean, R"({"k":null})", "invalid type: null, expected a boolean"},
      {boolean, R"({"k":"true"})", "invalid type: a string, expected a boolean"},
      {boolean, R"({"k":1})", "invalid type: integer `1`, expected a boolean"},
      // optional boolean
      {optional_boolean, R"({"k":true})", "bool:true"},
      {optional_boolean, R"({"k":null})", "none"},
      {optional_boolean, R"({})", "none"},
      {optional_boolean, R"({"k":0})", "invalid type: integer `0`, expected a boolean"},
      // optional number: integers are numbers too
      {optional_number, R"({"k":72.5})", "double:72.5"},
      {optional_number, R"({"k":180})", "double:180.0"},
      {optional_number, R"({"k":-3})", "double:-3.0"},
      {optional_number, R"({"k":1e2})", "double:100.0"},
      {optional_number, R"({"k":null})", "none"},
      {optional_number, R"({})", "none"},
      {optional_number, R"({"k":"180"})", "invalid type: a string, expected a number"},
      {optional_number, R"({"k":[1]})", "invalid type: a sequence, expected a number"},
      // optional integer: 32-bit signed, no fraction
      {optional_integer, R"({"k":1990})", "i32:1990"},
      {optional_integer, R"({"k":-2147483648})", "i32:-2147483648"},
      {optional_integer, R"({"k":2147483647})", "i32:2147483647"},
      {optional_integer, R"({"k":2147483648})", "invalid value: integer `2147483648`, expected a 32-bit integer"},
      {optional_integer, R"({"k":-2147483649})", "invalid value: integer `-2147483649`, expected a 32-bit integer"},
      {optional_integer, R"({"k":1990.5})", "invalid type: floating point `1990.5`, expected a 32-bit integer"},
      {optional_integer, R"({"k":1990.0})", "invalid type: floating point `1990.0`, expected a 32-bit integer"},
      {optional_integer, R"({"k":1e3})", "invalid type: floating point `1000.0`, expected a 32-bit integer"},
      {optional_integer, R"({"k":null})", "none"},
      {optional_integer, R"({"k":false})", "invalid type: boolean `false`, expected a 32-bit integer"},
      // 16-bit integer
      {int16, R"({"k":-5})", "i16:-5"},
      {int16, R"({"k":32767})", "i16:32767"},
      {int16, R"({"k":-32768})", "i16:-32768"},
      {int16, R"({"k":40000})", "invalid value: integer `40000`, expected a 16-bit integer"},
      {int16, R"({"k":-32769})", "invalid value: integer `-32769`, expected a 16-bit integer"},
      {int16, R"({"k":18446744073709551615})",
       "invalid value: integer `18446744073709551615`, expected a 16-bit integer"},
      {int16, R"({"k":99999999999999999999})",
       "invalid type: floating point `100000000000000000000.0`, expected a 16-bit integer"},
      {int16, R"({"k":250.5})", "invalid type: floating point `250.5`, expected a 16-bit integer"},
      {int16, R"({})", "command cmd missing required key k"},
      {int16, R"({"k":null})", "invalid type: null, expected a 16-bit integer"},
      // Arguments that are not an object have no keys.
      {text, R"(["k"])", "command cmd missing required key k"},
      {text, R"("k")", "command cmd missing required key k"},
      {text, R"(null)", "command cmd missing required key k"},
      {optional_text, R"(42)", "none"},
  };
  for (const auto& c : cases) {
    const ArgsSource source{json::parse(c.args)};
    EXPECT_EQ(outcome_of(decode_arg("cmd", {"k", c.kind}, source)), c.outcome)
        << "kind " << static_cast<int>(c.kind) << " args " << c.args;
  }
}

// With a bytes payload there is no object to look a key up in, so an optional kind is refused too
// instead of becoming "none". The error names the command and the key but not the kind, so one
// text serves the whole loop.
TEST(DecodeArg, RawBytesFailEveryKindEvenOptionalOnes) {
  using enum ArgKind;
  for (ArgKind kind : {text, optional_text, boolean, optional_boolean, optional_number, optional_integer, int16}) {
    EXPECT_EQ(outcome_of(decode_arg("connect_ant", {"wantPower", kind}, ArgsSource{RawBytes{}})),
              "command connect_ant expected a value for key wantPower but the IPC call used a bytes payload");
  }
}

TEST(DecodeArgs, FirstFailingKeyWinsAndExtraKeysAreIgnored) {
  // The order of this list decides which error is reported, not the order of keys in the JSON.
  const std::vector<Param> params{{"personId", ArgKind::text},
                                  {"name", ArgKind::text},
                                  {"heightCm", ArgKind::optional_number},
                                  {"birthYear", ArgKind::optional_integer}};
  struct Case {
    const char* args;
    const char* error;  // empty: accepted
  };
  // Several rows hold two faults to pin that order. In the third, name is missing and birthYear is
  // 1.5, and name is reported because it is the earlier parameter. The last row carries person_id
  // beside personId: names must match exactly, so it is just another extra key.
  const Case cases[] = {
      {R"({})", "invalid args `personId` for command `update_person`: command update_person missing required key personId"},
      {R"({"name":5})",
       "invalid args `personId` for command `update_person`: command update_person missing required key personId"},
      {R"({"personId":"p","birthYear":1.5})",
       "invalid args `name` for command `update_person`: command update_person missing required key name"},
      {R"({"personId":"p","name":"n","heightCm":"tall","birthYear":1.5})",
       "invalid args `heightCm` for command `update_person`: invalid type: a string, expected a number"},
      {R"({"personId":"p","name":"n","birthYear":1990.5})",
       "invalid args `birthYear` for command `update_person`: invalid type: floating point `1990.5`, expected a "
       "32-bit integer"},
      {R"({"personId":"p","name":"n","extra":[1,2],"person_id":7})", ""},
  };
  for (const auto& c : cases) {
    auto r = decode_args("update_person", params, ArgsSource{json::parse(c.args)});
    // An empty error text marks a row that must be accepted.
    if (*c.error == '\0') {
      ASSERT_TRUE(r.has_value()) << r.error();
      // One value per parameter, in parameter order. The absent height and birth year keep their
      // places as monostate, so a body can index by position, and the extra keys add nothing.
      EXPECT_EQ(*r, (ArgValues{std::string("p"), std::string("n"), std::monostate{}, std::monostate{}}));
    } else {
      ASSERT_FALSE(r.has_value()) << c.args;
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

// Texts are measured in bytes as decoded (escapes resolved), at the limit
// of 1 MiB, for required and optional texts alike.
TEST(DecodeArg, TextsLongerThanTheLimitAreRefused) {
  using enum ArgKind;
  // Pastes a ready-made JSON string literal, quotes included, into the object. The parser then
  // resolves its escapes, which a json value built from a C++ string would not exercise.
  auto args_with = [](const std::string& json_string) { return ArgsSource{json::parse("{\"k\":" + json_string + "}")}; };
  // Repeats unit n times between quotes. The unit is JSON source, so n counts units and not
  // decoded bytes.
  auto quoted = [](std::size_t n, const std::string& unit) {
    std::string s = "\"";
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return s + "\"";
  };
  // One byte past 1 MiB: 1024 * 1024 + 1 = 1048577.
  const std::string over = "text of 1048577 bytes is longer than the limit of 1048576 bytes";
  struct Case {
    ArgKind kind;
    std::string json_string;
    std::string outcome;  // "ok:<bytes>" or the exact detail
  };
  // The accented letter takes two bytes in UTF-8, so 524288 of them are exactly 1048576 bytes and
  // one more x tips it over. For that row substr(1) drops the opening quote, since the "x" piece
  // brings its own. The escaped rows go the other way: 1048576 escapes are over 6 MB of JSON but
  // decode to one byte each and pass.
  const Case cases[] = {
      {text, quoted(1048576, "x"), "ok:1048576"},
      {text, quoted(1048577, "x"), over},
      {optional_text, quoted(1048576, "x"), "ok:1048576"},
      {optional_text, quoted(1048577, "x"), over},
      // Two bytes a character: the limit is on bytes, not characters.
      {text, quoted(524288, "\u00e9"), "ok:1048576"},
      {text, "\"x" + quoted(524288, "\u00e9").substr(1), over},
      // Six bytes of JSON for one byte of text: counted as decoded.
      {text, quoted(1048576, "\\u0001"), "ok:1048576"},
      {text, quoted(1048577, "\\u0001"), over},
      {text, quoted(3000000, "\\u0001"), "text of 3000000 bytes is longer than the limit of 1048576 bytes"},
  };
  for (const auto& c : cases) {
    const auto r = decode_arg("cmd", {"k", c.kind}, args_with(c.json_string));
    // Both kinds used here decode to a string, so the get cannot miss. Only sizes are compared and
    // printed, which keeps a failure from dumping megabytes.
    const std::string outcome = r ? "ok:" + std::to_string(std::get<std::string>(*r).size()) : r.error();
    EXPECT_EQ(outcome, c.outcome) << "kind " << static_cast<int>(c.kind) << ", " << c.json_string.size()
                                  << " bytes of JSON";
  }
}

TEST(DecodeArgs, AnOversizedTextNamesItsArgument) {
  const std::vector<Param> params{{"sessionId", ArgKind::text}, {"name", ArgKind::text}};
  // The shortest text that must be refused, built from the constant, while the expected errors
  // spell the number out. Changing the limit therefore means changing the texts too.
  const std::string big(kMaxTextArgBytes + 1, 'n');
  struct Case {
    json args;
    const char* error;
  };
  // With both texts too long, sessionId is named because it is the first parameter. The oversized
  // extra key passes because the length check belongs to decoding a parameter, and no parameter
  // asks for it.
  const Case cases[] = {
      {{{"sessionId", "s"}, {"name", big}},
       "invalid args `name` for command `update_session_name`: text of 1048577 bytes is longer than the limit "
       "of 1048576 bytes"},
      {{{"sessionId", big}, {"name", big}},
       "invalid args `sessionId` for command `update_session_name`: text of 1048577 bytes is longer than the "
       "limit of 1048576 bytes"},
      // Keys no parameter names are not measured.
      {{{"sessionId", "s"}, {"name", "n"}, {"extra", big}}, ""},
  };
  for (const auto& c : cases) {
    auto r = decode_args("update_session_name", params, ArgsSource{c.args});
    if (*c.error == '\0') {
      EXPECT_TRUE(r.has_value());
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

}  // namespace
