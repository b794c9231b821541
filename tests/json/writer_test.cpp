#include "json/writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

#include <gtest/gtest.h>

namespace {

using ventalora::json::dump;
using ventalora::json::format_double;
using ventalora::json::KeyOrder;
using ventalora::json::Style;
using ventalora::json::Writer;

struct FloatCase {
  double value;
  const char* text;
};

TEST(FormatDouble, Layout) {
  const double inf = std::numeric_limits<double>::infinity();
  const FloatCase cases[] = {
      {12.0, "12.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {-0.1, "-0.1"},
      {123.456, "123.456"},
      {0.30000000000000004, "0.30000000000000004"},
      {100.0, "100.0"},
      {-50.0, "-50.0"},
      {1.5, "1.5"},
      {1e20, "100000000000000000000.0"},
      {1.5e20, "150000000000000000000.0"},
      {1e21, "1e21"},
      {-1e21, "-1e21"},
      {1.2345e22, "1.2345e22"},
      {1e300, "1e300"},
      {0.000001, "0.000001"},
      {0.0000012, "0.0000012"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {-2.5e-10, "-2.5e-10"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {9007199254740993.0, "9007199254740992.0"},
      {inf, "null"},
      {-inf, "null"},
      {std::nan(""), "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_double(c.value), c.text) << "value " << c.text;
  }
}

TEST(FormatDouble, ReadsBackExactlyAndKeepsAFractionOrExponent) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<std::uint64_t> bits;
  for (int i = 0; i < 20000; ++i) {
    double d;
    const std::uint64_t b = bits(rng);
    static_assert(sizeof d == sizeof b);
    std::memcpy(&d, &b, sizeof d);
    if (!std::isfinite(d)) continue;
    const std::string text = format_double(d);
    double back = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(r.ec, std::errc{}) << text;
    ASSERT_EQ(r.ptr, text.data() + text.size()) << text;
    ASSERT_EQ(std::memcmp(&back, &d, sizeof d), 0) << text;
    ASSERT_NE(text.find_first_of(".e"), std::string::npos) << text;
    ASSERT_EQ(text.find('+'), std::string::npos) << text;
  }
}

TEST(WriterStrings, Escapes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"a\"b", R"("a\"b")"},
      {"back\\slash", R"("back\\slash")"},
      {"line\nfeed\r\t", R"("line\nfeed\r\t")"},
      {"\b\f", R"("\b\f")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\x01\x1f", R"("\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"/", R"("/")"},
      {"Grüße ✓ 😀", "\"Grüße ✓ 😀\""},
      // Bytes that are not UTF-8 become U+FFFD, one per bad byte.
      {"a\xff" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"\xC3", "\"\xEF\xBF\xBD\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Writer().value(c.in).take(), c.out) << c.out;
  }
}

TEST(WriterValues, IntegersOfEveryWidthAndOptionals) {
  Writer w;
  w.begin_array()
      .value(std::int8_t{-128})
      .value(std::uint8_t{255})
      .value(std::int16_t{-32768})
      .value(std::uint16_t{65535})
      .value(std::int32_t{-2147483647 - 1})
      .value(std::uint32_t{4294967295u})
      .value(std::numeric_limits<std::int64_t>::min())
      .value(std::numeric_limits<std::uint64_t>::max())
      .value(std::optional<int>{})
      .value(std::optional<double>{2.0})
      .value(std::optional<double>{std::nan("")})
      .value(std::optional<std::string>{"x"})
      .value(true)
      .value(false)
      .null()
      .raw(R"({"a":1})")
      .end_array();
  EXPECT_EQ(w.take(),
            "[-128,255,-32768,65535,-2147483648,4294967295,-9223372036854775808,"
            "18446744073709551615,null,2.0,null,\"x\",true,false,null,{\"a\":1}]");
}

TEST(WriterLayout, CompactAndPretty) {
  auto build = [](Style style) {
    Writer w(style);
    w.begin_object()
        .member("a", 1)
        .key("list")
        .begin_array()
        .value(1.0)
        .begin_object()
        .member("x", "y")
        .end_object()
        .end_array()
        .key("empty")
        .begin_array()
        .end_array()
        .key("none")
        .begin_object()
        .end_object()
        .end_object();
    return w.take();
  };
  EXPECT_EQ(build(Style::compact), R"({"a":1,"list":[1.0,{"x":"y"}],"empty":[],"none":{}})");
  EXPECT_EQ(build(Style::pretty),
            "{\n"
            "  \"a\": 1,\n"
            "  \"list\": [\n"
            "    1.0,\n"
            "    {\n"
            "      \"x\": \"y\"\n"
            "    }\n"
            "  ],\n"
            "  \"empty\": [],\n"
            "  \"none\": {}\n"
            "}");
  EXPECT_EQ(Writer(Style::pretty).begin_array().end_array().take(), "[]");
  EXPECT_EQ(Writer(Style::pretty).value(3).take(), "3");
}

// Sorted key order: every object's members come out in ascending byte order
// of their keys, at any depth, whatever order they were written in.
TEST(WriterLayout, SortedKeysAtEveryDepth) {
  auto build = [](Style style) {
    Writer w(style, KeyOrder::sorted);
    w.begin_object()
        .member("zeta", 1)
        .key("list")
        .begin_array()
        .begin_object()
        .member("y", true)
        .member("B", "upper before lower")
        .member("x", std::optional<int>{})
        .end_object()
        .value("kept in place")
        .end_array()
        .key("alpha")
        .begin_object()
        .end_object()
        .member("\xC3\xBC", 3)  // a byte above 0x7F sorts last
        .member("_", 2)
        .end_object();
    return w.take();
  };
  EXPECT_EQ(build(Style::compact),
            R"({"_":2,"alpha":{},"list":[{"B":"upper before lower","x":null,"y":true},"kept in place"],)"
            "\"zeta\":1,\"\xC3\xBC\":3}");
  EXPECT_EQ(build(Style::pretty),
            "{\n"
            "  \"_\": 2,\n"
            "  \"alpha\": {},\n"
            "  \"list\": [\n"
            "    {\n"
            "      \"B\": \"upper before lower\",\n"
            "      \"x\": null,\n"
            "      \"y\": true\n"
            "    },\n"
            "    \"kept in place\"\n"
            "  ],\n"
            "  \"zeta\": 1,\n"
            "  \"\xC3\xBC\": 3\n"
            "}");
}

// A record written in declaration order into a sorting writer gives what
// nlohmann's own (sorted) object gives for the same members.
TEST(WriterLayout, SortedKeysAgreeWithAParsedDocument) {
  const std::string written = [] {
    Writer w(Style::pretty, KeyOrder::sorted);
    w.begin_object().member("tMs", 5).member("devTMs", 7).member("o2Pct", 20.9);
    w.member("rer", std::optional<double>{});
    w.key("nested").begin_object().member("b", 1).member("a", 2).end_object();
    w.member("breathN", 3).end_object();
    return w.take();
  }();
  EXPECT_EQ(written, dump(nlohmann::json::parse(written), Style::pretty));
  EXPECT_NE(written.find("\"breathN\": 3,\n  \"devTMs\": 7"), std::string::npos) << written;
}

TEST(WriterLayout, TakeStartsOver) {
  Writer w;
  w.begin_array().value(1);
  EXPECT_EQ(w.take(), "[1");
  EXPECT_EQ(w.begin_array().value(2).end_array().take(), "[2]");
}

// A long document written piece by piece: each element by a writer that
// knows its depth, the pieces gathered with take_into, reads byte for byte as
// the document one writer gives.
TEST(WriterLayout, PiecesWrittenAtTheirDepthMakeTheSameDocument) {
  auto element = [](Writer& w, int i) {
    w.begin_object().member("zeta", i).key("inner").begin_array().value(i).begin_object();
    w.member("b", true).member("a", std::optional<int>{}).end_object().end_array();
    w.key("empty").begin_object().end_object().member("alpha", "x").end_object();
  };
  Writer whole(Style::pretty, KeyOrder::sorted);
  whole.begin_object().key("items").begin_array();
  for (int i = 0; i < 3; ++i) element(whole, i);
  whole.end_array().member("last", 1).end_object();

  std::string pieces = "{\n  \"items\": [";
  Writer w(Style::pretty, KeyOrder::sorted, 2);
  for (int i = 0; i < 3; ++i) {
    pieces += i == 0 ? "\n    " : ",\n    ";
    element(w, i);
    w.take_into(pieces);
  }
  pieces += "\n  ],\n  \"last\": 1\n}";
  EXPECT_EQ(pieces, whole.take());
  EXPECT_EQ(w.take(), "");
}

TEST(Dump, SortsKeysAndUsesOurNumberLayout) {
  const auto doc = nlohmann::json::parse(
      R"({"b":1,"B":2,"_":3,"a":{"z":1.50,"y":1e2,"x":-7,"w":18446744073709551615},"arr":[],"obj":{}})");
  EXPECT_EQ(dump(doc, Style::compact),
            R"({"B":2,"_":3,"a":{"w":18446744073709551615,"x":-7,"y":100.0,"z":1.5},"arr":[],"b":1,"obj":{}})");
  EXPECT_EQ(dump(doc, Style::pretty),
            "{\n"
            "  \"B\": 2,\n"
            "  \"_\": 3,\n"
            "  \"a\": {\n"
            "    \"w\": 18446744073709551615,\n"
            "    \"x\": -7,\n"
            "    \"y\": 100.0,\n"
            "    \"z\": 1.5\n"
            "  },\n"
            "  \"arr\": [],\n"
            "  \"b\": 1,\n"
            "  \"obj\": {}\n"
            "}");
}

TEST(Dump, ScalarsAndNonFinite) {
  EXPECT_EQ(dump(nlohmann::json(nullptr), Style::pretty), "null");
  EXPECT_EQ(dump(nlohmann::json("t\"x"), Style::compact), R"("t\"x")");
  EXPECT_EQ(dump(nlohmann::json(std::numeric_limits<double>::infinity()), Style::compact), "null");
  EXPECT_EQ(dump(nlohmann::json::array({1, 2.5, false}), Style::pretty), "[\n  1,\n  2.5,\n  false\n]");
}

TEST(Dump, CompactRoundTripsThroughNlohmann) {
  const auto doc = nlohmann::json::parse(
      R"({"k":[1,-2,3.25,1e-7,1e21,"s\u0001\n",null,true,{"n":{"m":[[]]}}],"e":"\u00fc"})");
  EXPECT_EQ(nlohmann::json::parse(dump(doc, Style::compact)), doc);
  EXPECT_EQ(nlohmann::json::parse(dump(doc, Style::pretty)), doc);
}

}  // namespace
