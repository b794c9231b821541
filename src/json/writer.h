#pragma once
// The one JSON writer of the program: every record, event payload and export
// goes through it, so numbers and strings look the same everywhere.
//
// Floats: the shortest text that reads back to the same double, laid out
//   12.0, 0.1, 123.456, 0.000001, 1e21, 1.5e-7, -0.0
// i.e. positional while 1e-7 < |d| < 1e21, otherwise mantissa "e" exponent
// (no "+", no zero padding); an integral value keeps ".0"; a value that is not
// finite is written as null.
// Strings: '"', '\\' and control characters escaped, other bytes passed
// through; a byte sequence that is not UTF-8 is replaced by U+FFFD so the
// output is always valid JSON.
// Pretty style: one member or element per line, two blanks per level,
// `"key": value`, empty containers as [] and {}, no trailing line feed.
// Key order: objects come out with their members as written (records in
// declaration order) or, for the exports, sorted in ascending byte order of
// their keys; a record's field list is written once either way.
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ventalora::json {

enum class Style { compact, pretty };
enum class KeyOrder { as_written, sorted };

class Writer {
 public:
  // `depth`: where the text will stand in a larger pretty document that is
  // written in pieces (an element of an array that is itself a member, say,
  // at depth 2): its inner lines are indented for that depth, so the piece
  // reads as if the whole document had been written by one writer.
  explicit Writer(Style style = Style::compact, KeyOrder order = KeyOrder::as_written, std::size_t depth = 0);

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view k);

  Writer& value(std::string_view s);
  Writer& value(const char* s);
  Writer& value(const std::string& s) { return value(std::string_view(s)); }
  Writer& value(bool b);
  Writer& value(double d);
  Writer& value(float f) { return value(static_cast<double>(f)); }
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
             !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>)
  Writer& value(T v) {
    if constexpr (std::is_signed_v<T>) {
      return write_signed(static_cast<long long>(v));
    } else {
      return write_unsigned(static_cast<unsigned long long>(v));
    }
  }
  Writer& value(char) = delete;  // a character is not a number; pass a string
  template <class T>
  Writer& value(const std::optional<T>& v) {
    if (!v) return null();
    return value(*v);
  }
  // A record: any type with a `write_json(Writer&, const T&)` found by ADL.
  template <class T>
    requires requires(Writer& w, const T& t) { write_json(w, t); }
  Writer& value(const T& v) {
    write_json(*this, v);
    return *this;
  }
  // A list: a JSON array of its elements ([] when empty).
  template <class T>
  Writer& value(const std::vector<T>& items) {
    begin_array();
    for (const auto& item : items) value(item);
    return end_array();
  }
  // A map with text keys: a JSON object in the map's key order.
  template <class T, class Compare>
  Writer& value(const std::map<std::string, T, Compare>& members) {
    begin_object();
    for (const auto& [k, item] : members) member(k, item);
    return end_object();
  }
  Writer& null();

  // `key(k)` then `value(v)`.
  template <class T>
  Writer& member(std::string_view k, const T& v) {
    key(k);
    return value(v);
  }

  // Splices an already written JSON value (compact text) in value position.
  Writer& raw(std::string_view json_text);

  // Room for `bytes` more of output (large exports).
  void reserve(std::size_t bytes) { out_.reserve(out_.size() + bytes); }

  // The text written so far; the writer starts over empty.
  std::string take();

  // Appends the text written so far to `out` and starts over empty, like
  // take(), keeping its buffer for the next value (records written one by
  // one into a long document).
  void take_into(std::string& out);

 private:
  Writer& write_signed(long long v);
  Writer& write_unsigned(unsigned long long v);
  void before_value();
  void newline_indent(std::size_t depth);
  void end_sorted_object();
  void start_over();

  struct Level {
    bool is_object;
    bool empty = true;
    // Sorted objects: where the members' text starts in out_, and where
    // their entries start in members_ and keys_.
    std::size_t text_start = 0;
    std::size_t first_member = 0;
    std::size_t first_key = 0;
  };
  // A member of an open sorted object: its key (in keys_) and its text
  // `"key": value` (in out_, after its separator). When the object ends with
  // its members out of key order, they are laid out again in key order.
  struct Member {
    std::size_t key_at;
    std::size_t key_size;
    std::size_t text_begin;
    std::size_t text_end;
  };
  // The key order last found for an object at one depth.
  struct SortedKeys {
    std::string keys;                // the keys as written, run together
    std::vector<std::size_t> sizes;  // their sizes
    std::vector<std::size_t> order;  // the members in key order
    bool in_order = true;
  };
  bool sorting(const Level& level) const { return level.is_object && order_ == KeyOrder::sorted; }

  Style style_;
  KeyOrder order_;
  std::size_t depth_;
  std::string out_;
  std::vector<Level> stack_;
  bool after_key_ = false;
  std::vector<Member> members_;
  std::string keys_;
  std::string scratch_;
  std::vector<SortedKeys> sort_cache_;
};

// Any value the writer takes (record, list, optional, scalar) as JSON text.
template <class T>
std::string to_text(const T& v, Style style = Style::compact, KeyOrder order = KeyOrder::as_written) {
  Writer w(style, order);
  w.value(v);
  return w.take();
}

// Writes a parsed JSON value with the layout above, without recursion, so any
// depth is safe. Objects come out in ascending byte order of their keys (the
// order nlohmann::json keeps them in).
void write_parsed(Writer& w, const nlohmann::json& v);

// The float layout above; "null" when `d` is not finite.
std::string format_double(double d);

// Appends the float layout of `d` to `out`.
void append_double(std::string& out, double d);

// Appends `s` as a JSON string literal (quotes included) to `out`.
void append_string(std::string& out, std::string_view s);

// `text` as a JSON string literal, byte for byte what append_string gives,
// built inside `text`'s own buffer (for texts of tens of megabytes).
std::string string_literal_in_place(std::string text);

// A parsed JSON value as text (write_parsed).
std::string dump(const nlohmann::json& v, Style style = Style::compact);

}  // namespace ventalora::json
