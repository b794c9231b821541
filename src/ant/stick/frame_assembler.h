#pragma once
// Turns the stick's USB reads into messages. A read may hold several frames,
// a frame may be split across two reads, and noise may sit between frames:
// the assembler keeps the bytes of an unfinished frame and hands out every
// complete one in order.
//
// A frame whose checksum is wrong is dropped (with a debug line) and the search
// for the next sync byte starts one byte after the rejected one, so a frame
// hidden behind a false sync byte is still found. A length byte that announces
// a frame larger than kMaxFrameSize marks a false sync byte too. The buffer
// never holds more than one frame's worth of bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ant/stick/ant_frame.h"

namespace ventalora::ant {

class FrameAssembler {
 public:
  // Adds the bytes of one read; returns the messages of every frame now complete.
  std::vector<AntMessage> feed(std::span<const std::uint8_t> bytes);

  // Frames dropped for a wrong checksum so far.
  std::size_t bad_checksums() const { return bad_checksums_; }
  // Bytes kept for a frame not yet complete.
  std::size_t pending() const { return buffer_.size(); }

 private:
  std::vector<std::uint8_t> buffer_;
  std::size_t bad_checksums_ = 0;
};

}  // namespace ventalora::ant
