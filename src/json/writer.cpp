/*
 * Builds JSON text in one growing string, from single calls or from a parsed nlohmann value. Every
 * value, key and opening bracket first goes through before_value, which places commas and line
 * breaks; a stack of open levels tells it where it stands. For sorted objects, members are written
 * in call order while their keys and text positions are noted, and the text is rearranged when the
 * object closes. The caller must pair begin and end calls and give a value after each key; take
 * and take_into hand over the text and reset the writer.
 */
#include "json/writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

#include "json/utf8.h"

namespace ventalora::json {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

void indent(std::string& out, std::size_t depth) {
  out.push_back('\n');
  out.append(depth * 2, ' ');
}

// How each ASCII byte stands inside a JSON string: itself (size 0 here), or
// its escape: \" \\ \b \f \n \r \t, other control bytes as \u00XX.
struct Escape {
  std::array<char, 6> text{};
  std::uint8_t size = 0;
};

constexpr std::array<Escape, 128> kEscapes = [] {
  constexpr char kHex[] = "0123456789abcdef";
  std::array<Escape, 128> table{};
  for (std::size_t c = 0; c < 0x20; ++c) {
    table[c] = {{'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]}, 6};
  }
  const std::pair<char, char> shorts[] = {{'"', '"'}, {'\\', '\\'}, {'\b', 'b'}, {'\f', 'f'},
                                          {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}};
  for (auto [c, letter] : shorts) table[static_cast<unsigned char>(c)] = {{'\\', letter}, 2};
  return table;
}();

}  // namespace

// Takes the shortest digits and the exponent apart and lays them out again by the position n of
// the decimal point. For 1500.0 the digits are "15" and n is 4, which gives "1500.0"; 12.5 has n =
// 2 and gives "12.5"; 0.00025 has n = -3 and gives "0.00025". NaN and infinities have no JSON form
// and become null.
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
    // from_chars accepts a minus sign but no plus, so the plus has to be skipped.
    if (p != end && *p == '+') ++p;
    std::from_chars(p, end, exp10);
  }
  const char* dg = digits.data();
  // value = 0.<digits> * 10^n
  const int n = exp10 + 1;
  // Whole numbers get ".0", so they still read as floating point. Zero has the digit "0" and n =
  // 1, which gives "0.0".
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
    // Reached by very large and very small values: 1e21 has n = 22 and gives "1e21", 1e-7 has n =
    // -6 and gives "1e-7", while 1e-6 is still written as "0.000001".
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
  out.push_back('"');
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const std::size_t len = utf8_sequence_length(s, i);
      // Only one byte is skipped, so reading can resume at the next valid sequence. A three-byte
      // character cut after two bytes gives two replacement characters.
      if (len == 0) {
        out += kReplacement;
        ++i;
      } else {
        out.append(s, i, len);
        i += len;
      }
      continue;
    }
    const Escape& e = kEscapes[c];
    if (e.size == 0) {
      out.push_back(static_cast<char>(c));
    } else {
      out.append(e.text.data(), e.size);
    }
    ++i;
  }
  out.push_back('"');
}

// Gives the same literal as append_string but reuses the text's own buffer: one pass counts the
// final size, a second fills it from the end. For a"b the size is 3 + 2 quotes + 1 backslash = 6.
std::string string_literal_in_place(std::string text) {
  // Size of the literal; any byte sequence that is not UTF-8 goes the
  // ordinary way, which replaces it.
  std::size_t size = text.size() + 2;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      // The byte itself is already counted in text.size(), so only the growth is added.
      if (kEscapes[c].size != 0) size += kEscapes[c].size - 1;
      ++i;
      continue;
    }
    const std::size_t len = utf8_sequence_length(text, i);
    if (len == 0) {
      std::string out;
      append_string(out, text);
      return out;
    }
    i += len;
  }
  // Escaped from the end backwards, so nothing is overwritten before it is read.
  std::size_t read = text.size();
  text.resize(size);
  char* out = text.data();
  std::size_t write = size;
  out[--write] = '"';
  // The gap between write and read always equals the opening quote plus the growth still to come,
  // so write stays above read until the end.
  while (read > 0) {
    const char ch = out[--read];
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 || kEscapes[c].size == 0) {
      out[--write] = ch;
      continue;
    }
    const Escape& e = kEscapes[c];
    write -= e.size;
    std::copy_n(e.text.data(), e.size, out + write);
  }
  out[--write] = '"';  // write is now 0: the escapes used exactly the room counted
  return text;
}

// Walks the parsed tree with its own stack instead of recursion, so deep nesting uses heap memory
// and not the call stack. The frames point into root, which must stay unchanged during the walk.
void write_parsed(Writer& w, const nlohmann::json& root) {
  using T = nlohmann::json::value_t;
  auto scalar = [&](const nlohmann::json& v) {
    switch (v.type()) {
      case T::boolean: w.value(v.get<bool>()); return;
      // Integers keep their own signed or unsigned type; through a double, values beyond 2^53
      // could lose digits.
      case T::number_integer: w.value(v.get<std::int64_t>()); return;
      case T::number_unsigned: w.value(v.get<std::uint64_t>()); return;
      case T::number_float: w.value(v.get<double>()); return;
      case T::string: w.value(v.get_ref<const std::string&>()); return;
      case T::binary: {
        // Not part of any document we write; kept total as an array of bytes.
        w.begin_array();
        for (auto b : v.get_binary()) w.value(static_cast<unsigned>(b));
        w.end_array();
        return;
      }
      default: w.null(); return;  // null, discarded
    }
  };
  // One frame per open container: where we are in it.
  struct Frame {
    const nlohmann::json* container;
    nlohmann::json::const_iterator next;
  };
  std::vector<Frame> stack;
  auto visit = [&](const nlohmann::json& v) {
    if (v.is_object()) {
      w.begin_object();
    } else if (v.is_array()) {
      w.begin_array();
    } else {
      scalar(v);
      return;
    }
    stack.push_back({&v, v.cbegin()});
  };
  visit(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.container->cend()) {
      if (top.container->is_object()) {
        w.end_object();
      } else {
        w.end_array();
      }
      stack.pop_back();
      continue;
    }
    // The iterator moves on before the child is visited, so the parent resumes at the next sibling
    // once the child's frame is gone.
    auto it = top.next++;
    if (top.container->is_object()) w.key(it.key());
    visit(*it);  // may grow the stack: `top` is not used after this
  }
}

std::string dump(const nlohmann::json& v, Style style) {
  Writer w(style);
  write_parsed(w, v);
  return w.take();
}

// depth is a base indentation added to every pretty line break, for text that will stand inside an
// outer document. The first line gets none.
Writer::Writer(Style style, KeyOrder order, std::size_t depth) : style_(style), order_(order), depth_(depth) {}

void Writer::newline_indent(std::size_t depth) { indent(out_, depth_ + depth); }

// After a key the separator is already written, so only the flag is cleared. At the top level
// nothing is added, so several root values would run together.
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
  // The level keeps the sizes of the text, member and key buffers at this point, so closing the
  // object can find what belongs to it.
  stack_.push_back({true, true, out_.size(), members_.size(), keys_.size()});
  return *this;
}

// Does not check that the innermost level is an object; end_array picks the bracket from the level
// itself and ignores a call with nothing open.
Writer& Writer::end_object() {
  if (!stack_.empty() && sorting(stack_.back())) {
    end_sorted_object();
    return *this;
  }
  return end_array();
}

// Inner objects have closed before this runs, so their text is already in order and moves as part
// of their member.
void Writer::end_sorted_object() {
  const Level top = stack_.back();
  const std::size_t first = top.first_member;
  const std::size_t count = members_.size() - first;
  // A member's end is otherwise set by the next key, which the last member does not have.
  if (count > 0) members_.back().text_end = out_.size();

  // The key order of this object. Records of one kind repeat the same keys
  // object after object, so the order found last at this depth is kept.
  const std::size_t depth = stack_.size();
  if (sort_cache_.size() < depth) sort_cache_.resize(depth);
  SortedKeys& cache = sort_cache_[depth - 1];
  const std::string_view keys = std::string_view(keys_).substr(top.first_key);
  // The sizes are compared as well because joined keys are ambiguous: "ab", "c" and "a", "bc" both
  // join to "abc".
  bool same_keys = cache.keys == keys && cache.sizes.size() == count;
  for (std::size_t i = 0; same_keys && i < count; ++i) same_keys = cache.sizes[i] == members_[first + i].key_size;
  if (!same_keys) {
    cache.keys.assign(keys);
    cache.sizes.resize(count);
    cache.order.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      cache.sizes[i] = members_[first + i].key_size;
      cache.order[i] = i;
    }
    auto key_of = [&](std::size_t i) {
      const Member& m = members_[first + i];
      return std::string_view(keys_).substr(m.key_at, m.key_size);
    };
    // Being stable, the sort keeps members with equal keys in the order written; duplicates are
    // not removed.
    std::stable_sort(cache.order.begin(), cache.order.end(),
                     [&](std::size_t a, std::size_t b) { return key_of(a) < key_of(b); });
    // The order holds indices, so it is ascending exactly when the keys were already written in
    // order and no text has to move.
    cache.in_order = std::is_sorted(cache.order.begin(), cache.order.end());
  }

  if (!cache.in_order) {
    // The members' text moves aside and comes back in key order.
    scratch_.assign(out_, top.text_start, std::string::npos);
    out_.resize(top.text_start);
    // Each member's range excludes its comma and indentation, so these are written anew. For keys
    // written as b, a the order is {1, 0}: a is copied first without a comma, then b with one.
    for (std::size_t i = 0; i < count; ++i) {
      const Member& m = members_[first + cache.order[i]];
      if (i > 0) out_.push_back(',');
      if (style_ == Style::pretty) newline_indent(depth);
      out_.append(scratch_, m.text_begin - top.text_start, m.text_end - m.text_begin);
    }
  }
  // Dropping this object's entries makes the parent's current member the last one again, which key
  // relies on when it sets text_end.
  keys_.resize(top.first_key);
  members_.resize(first);
  end_array();
}

Writer& Writer::begin_array() {
  before_value();
  out_.push_back('[');
  stack_.push_back({false, true, out_.size(), members_.size(), keys_.size()});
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
  const bool sorted = !stack_.empty() && sorting(stack_.back());
  // Must come before before_value, or the comma and line break would count as part of the previous
  // member.
  if (sorted && members_.size() > stack_.back().first_member) members_.back().text_end = out_.size();
  before_value();
  if (sorted) {
    // The key is stored as an offset, not a view, because keys_ may reallocate as it grows.
    members_.push_back({keys_.size(), k.size(), out_.size(), out_.size()});
    keys_ += k;
  }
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

// Without this overload a C string would convert to bool and be written as true.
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

// The text is neither checked nor indented again, so the caller must pass exactly one complete
// JSON value.
Writer& Writer::raw(std::string_view json_text) {
  before_value();
  out_ += json_text;
  return *this;
}

// Open containers are not closed here. The clear is needed because a moved-from string has no
// specified content.
std::string Writer::take() {
  std::string result = std::move(out_);
  out_.clear();
  start_over();
  return result;
}

// Appends a copy and leaves what out already holds; out_ keeps its own buffer instead of giving it
// away.
void Writer::take_into(std::string& out) {
  out += out_;
  out_.clear();
  start_over();
}

// sort_cache_ stays, so the next document can reuse the key orders; end_sorted_object compares the
// keys before it trusts one.
void Writer::start_over() {
  stack_.clear();
  after_key_ = false;
  members_.clear();
  keys_.clear();
}

}  // namespace ventalora::json
