#include "json/writer.h"

#include <array>
#include <charconv>
#include <cmath>

namespace ventalora::json {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence starting at s[i], 0 when the bytes
// there are not one.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t j) { return static_cast<unsigned char>(s[j]); };
  const unsigned char b0 = byte(i);
  const std::size_t left = s.size() - i;
  auto cont = [&](std::size_t j) { return (byte(j) & 0xC0) == 0x80; };
  if (b0 < 0x80) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF) return (left >= 2 && cont(i + 1)) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left < 3 || !cont(i + 1) || !cont(i + 2)) return 0;
    const unsigned char b1 = byte(i + 1);
    if (b0 == 0xE0 && b1 < 0xA0) return 0;  // overlong
    if (b0 == 0xED && b1 > 0x9F) return 0;  // surrogate
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left < 4 || !cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
    const unsigned char b1 = byte(i + 1);
    if (b0 == 0xF0 && b1 < 0x90) return 0;  // overlong
    if (b0 == 0xF4 && b1 > 0x8F) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

void dump_into(std::string& out, const nlohmann::json& v, Style style, std::size_t depth);

void indent(std::string& out, std::size_t depth) {
  out.push_back('\n');
  out.append(depth * 2, ' ');
}

void dump_into(std::string& out, const nlohmann::json& v, Style style, std::size_t depth) {
  using T = nlohmann::json::value_t;
  const bool pretty = style == Style::pretty;
  switch (v.type()) {
    case T::null:
    case T::discarded:
      out += "null";
      return;
    case T::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case T::number_integer: {
      std::array<char, 24> buf;
      auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v.get<std::int64_t>());
      out.append(buf.data(), r.ptr);
      return;
    }
    case T::number_unsigned: {
      std::array<char, 24> buf;
      auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v.get<std::uint64_t>());
      out.append(buf.data(), r.ptr);
      return;
    }
    case T::number_float:
      append_double(out, v.get<double>());
      return;
    case T::string:
      append_string(out, v.get_ref<const std::string&>());
      return;
    case T::binary: {
      // Not part of any document we write; kept total as an array of bytes.
      const auto& bytes = v.get_binary();
      nlohmann::json arr = nlohmann::json::array();
      for (auto b : bytes) arr.push_back(static_cast<unsigned>(b));
      dump_into(out, arr, style, depth);
      return;
    }
    case T::array: {
      if (v.empty()) {
        out += "[]";
        return;
      }
      out.push_back('[');
      bool first = true;
      for (const auto& item : v) {
        if (!first) out.push_back(',');
        first = false;
        if (pretty) indent(out, depth + 1);
        dump_into(out, item, style, depth + 1);
      }
      if (pretty) indent(out, depth);
      out.push_back(']');
      return;
    }
    case T::object: {
      if (v.empty()) {
        out += "{}";
        return;
      }
      out.push_back('{');
      bool first = true;
      for (const auto& [k, item] : v.get_ref<const nlohmann::json::object_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        if (pretty) indent(out, depth + 1);
        append_string(out, k);
        out += pretty ? ": " : ":";
        dump_into(out, item, style, depth + 1);
      }
      if (pretty) indent(out, depth);
      out.push_back('}');
      return;
    }
  }
  out += "null";
}

}  // namespace

void append_double(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  // Shortest round-trip digits in scientific form, e.g. "-1.2345e+22", "1e-07".
  std::array<char, 40> buf;
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), d, std::chars_format::scientific);
  const char* p = buf.data();
  const char* end = r.ptr;
  if (*p == '-') {
    out.push_back('-');
    ++p;
  }
  // Mantissa digits without the point.
  std::array<char, 24> digits;
  int k = 0;
  for (; p != end && *p != 'e'; ++p) {
    if (*p != '.') digits[static_cast<std::size_t>(k++)] = *p;
  }
  int exp10 = 0;
  if (p != end) {
    ++p;  // 'e'
    if (p != end && *p == '+') ++p;
    std::from_chars(p, end, exp10);
  }
  const char* dg = digits.data();
  // value = 0.<digits> * 10^n
  const int n = exp10 + 1;
  if (k <= n && n <= 21) {
    out.append(dg, static_cast<std::size_t>(k));
    out.append(static_cast<std::size_t>(n - k), '0');
    out += ".0";
  } else if (0 < n && n <= 21) {
    out.append(dg, static_cast<std::size_t>(n));
    out.push_back('.');
    out.append(dg + n, static_cast<std::size_t>(k - n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out.append(dg, static_cast<std::size_t>(k));
  } else {
    out.push_back(dg[0]);
    if (k > 1) {
      out.push_back('.');
      out.append(dg + 1, static_cast<std::size_t>(k - 1));
    }
    out.push_back('e');
    std::array<char, 8> eb;
    auto er = std::to_chars(eb.data(), eb.data() + eb.size(), n - 1);
    out.append(eb.data(), er.ptr);
  }
}

std::string format_double(double d) {
  std::string out;
  append_double(out, d);
  return out;
}

void append_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const std::size_t len = utf8_sequence_length(s, i);
      if (len == 0) {
        out += kReplacement;
        ++i;
      } else {
        out.append(s, i, len);
        i += len;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out.push_back('"');
}

std::string dump(const nlohmann::json& v, Style style) {
  std::string out;
  dump_into(out, v, style, 0);
  return out;
}

Writer::Writer(Style style) : style_(style) {}

void Writer::newline_indent(std::size_t depth) { indent(out_, depth); }

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (stack_.empty()) return;
  Level& top = stack_.back();
  if (!top.empty) out_.push_back(',');
  top.empty = false;
  if (style_ == Style::pretty) newline_indent(stack_.size());
}

Writer& Writer::begin_object() {
  before_value();
  out_.push_back('{');
  stack_.push_back({true});
  return *this;
}

Writer& Writer::end_object() { return end_array(); }

Writer& Writer::begin_array() {
  before_value();
  out_.push_back('[');
  stack_.push_back({false});
  return *this;
}

Writer& Writer::end_array() {
  if (stack_.empty()) return *this;
  const Level top = stack_.back();
  stack_.pop_back();
  if (!top.empty && style_ == Style::pretty) newline_indent(stack_.size());
  out_.push_back(top.is_object ? '}' : ']');
  return *this;
}

Writer& Writer::key(std::string_view k) {
  before_value();
  append_string(out_, k);
  out_ += style_ == Style::pretty ? ": " : ":";
  after_key_ = true;
  return *this;
}

Writer& Writer::value(std::string_view s) {
  before_value();
  append_string(out_, s);
  return *this;
}

Writer& Writer::value(const char* s) {
  if (s == nullptr) return null();
  return value(std::string_view(s));
}

Writer& Writer::value(bool b) {
  before_value();
  out_ += b ? "true" : "false";
  return *this;
}

Writer& Writer::value(double d) {
  before_value();
  append_double(out_, d);
  return *this;
}

Writer& Writer::write_signed(long long v) {
  before_value();
  std::array<char, 24> buf;
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  out_.append(buf.data(), r.ptr);
  return *this;
}

Writer& Writer::write_unsigned(unsigned long long v) {
  before_value();
  std::array<char, 24> buf;
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  out_.append(buf.data(), r.ptr);
  return *this;
}

Writer& Writer::null() {
  before_value();
  out_ += "null";
  return *this;
}

Writer& Writer::raw(std::string_view json_text) {
  before_value();
  out_ += json_text;
  return *this;
}

std::string Writer::take() {
  std::string result = std::move(out_);
  out_.clear();
  stack_.clear();
  after_key_ = false;
  return result;
}

}  // namespace ventalora::json
