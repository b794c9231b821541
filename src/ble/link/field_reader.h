#pragma once
// Reading the little-endian fields of a notification value in order, never
// past its end: each read answers nothing when the field does not fit, and
// the position moves on by the field's size either way.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace ventalora::ble {

class FieldReader {
 public:
  FieldReader(std::span<const std::uint8_t> value, std::size_t at) : value_(value), at_(at) {}

  std::size_t position() const { return at_; }
  std::size_t remaining() const { return at_ < value_.size() ? value_.size() - at_ : 0; }
  bool fits(std::size_t size) const { return size <= remaining(); }

  std::optional<std::uint8_t> u8() {
    std::optional<std::uint8_t> v;
    if (fits(1)) v = value_[at_];
    at_ += 1;
    return v;
  }
  std::optional<std::uint16_t> u16() {
    std::optional<std::uint16_t> v;
    if (fits(2)) v = static_cast<std::uint16_t>(value_[at_] | value_[at_ + 1] << 8);
    at_ += 2;
    return v;
  }
  void skip(std::size_t size) { at_ += size; }

 private:
  std::span<const std::uint8_t> value_;
  std::size_t at_;
};

}  // namespace ventalora::ble
