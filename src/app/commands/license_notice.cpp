/*
 * Unpacks the compressed licence notice once and hands out the kept result, be it the text or the
 * reason it failed. The recorded size is checked exactly, so neither shorter nor longer data
 * passes as the notice.
 */
#include "app/commands/license_notice.h"

#include <limits>

#include <zlib.h>

namespace ventalora::app {

std::expected<std::string, std::string> unpack_text(std::string_view packed, std::size_t size) {
  if (packed.size() > std::numeric_limits<uLong>::max() || size > std::numeric_limits<uLongf>::max()) {
    return std::unexpected(std::string("too large to unpack"));
  }
  std::string text(size, '\0');
  // One byte of room beyond `size`, so that data holding more says so.
  text.push_back('\0');
  // Goes in as the room and comes back as the bytes written. With a size of 100 the room is 101:
  // data of 101 bytes unpacks but fails the size comparison below, and data of 150 fills the room
  // and ends in Z_BUF_ERROR.
  uLongf unpacked = static_cast<uLongf>(text.size());
  const int status = ::uncompress(reinterpret_cast<Bytef*>(text.data()), &unpacked,
                                  reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size()));
  if (status == Z_BUF_ERROR && unpacked == text.size()) return std::unexpected(std::string("more data than recorded"));
  if (status != Z_OK) return std::unexpected(std::string(::zError(status)));
  if (unpacked != size) return std::unexpected("unpacked " + std::to_string(unpacked) + " bytes, not " + std::to_string(size));
  text.resize(size);
  return text;
}

const std::expected<std::string, std::string>& license_notice_text() {
  static const std::expected<std::string, std::string> text = [] {
    const PackedText packed = packed_license_notice();
    return unpack_text(packed.bytes, packed.size);
  }();
  return text;
}

// The view points into the static text, so it stays valid after the call.
std::string_view license_notice() {
  const auto& text = license_notice_text();
  return text ? std::string_view(*text) : std::string_view();
}

}  // namespace ventalora::app
