// Reads as the stick delivers them: several frames in one read, a frame split
// across reads, noise, broken frames.
#include "ant/stick/frame_assembler.h"

#include <vector>

#include <gtest/gtest.h>

namespace ventalora::ant {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A frame is the sync byte 0xA4, the payload length, the message id, the payload and a checksum,
// which is the XOR of all bytes before it: 0xA4 ^ 0x01 ^ 0x4C ^ 0x02 = 0xEB.
const Bytes kClose2 = {0xA4, 0x01, 0x4C, 0x02, 0xEB};
const Bytes kIdResponse = {0xA4, 0x05, 0x51, 0x00, 0x34, 0x12, 0x0B, 0x05, 0xD8};
const Bytes kBroadcast3 = {0xA4, 0x09, 0x4E, 0x03, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xE8};
// The single payload byte stays in the data and the channel reads 0, whereas the two messages
// below take their first payload byte as the channel.
const AntMessage kClose2Message{0x4C, 0, {0x02}};
const AntMessage kIdMessage{0x51, 0, {0x34, 0x12, 0x0B, 0x05}};
const AntMessage kBroadcast3Message{0x4E, 3, {1, 2, 3, 4, 5, 6, 7, 8}};

struct Case {
  const char* name;
  std::vector<Bytes> reads;
  std::vector<AntMessage> messages;  // over all reads, in order
  std::size_t bad_checksums = 0;
};

TEST(FrameAssembler, EveryCompleteFrameOfEveryReadInOrder) {
  Bytes corrupted = kBroadcast3;
  // The length byte stays intact, so the frame keeps its bounds and fails on its checksum alone.
  corrupted[6] ^= 0x10;  // a flipped bit in the page
  // In the cut-off case the false frame claims 9 + 4 = 13 bytes, so it swallows kClose2 and the
  // first four bytes of kIdResponse before its checksum fails. Both are found only because the
  // search resumes inside the rejected bytes. A length of 0xF0 is refused at once and does not
  // count as a bad checksum.
  const Case cases[] = {
      {"one frame", {kClose2}, {kClose2Message}},
      {"three frames in one read", {cat({kIdResponse, kClose2, kBroadcast3})},
       {kIdMessage, kClose2Message, kBroadcast3Message}},
      {"a frame split across two reads",
       {Bytes(kBroadcast3.begin(), kBroadcast3.begin() + 5), Bytes(kBroadcast3.begin() + 5, kBroadcast3.end())},
       {kBroadcast3Message}},
      {"split after the sync byte", {{0xA4}, Bytes(kClose2.begin() + 1, kClose2.end())}, {kClose2Message}},
      {"the end of one frame and the start of the next",
       {cat({kClose2, Bytes(kIdResponse.begin(), kIdResponse.begin() + 4)}),
        Bytes(kIdResponse.begin() + 4, kIdResponse.end())},
       {kClose2Message, kIdMessage}},
      {"noise before, between and after", {cat({{0x00, 0x13}, kClose2, {0x55}, kIdResponse, {0x01}})},
       {kClose2Message, kIdMessage}},
      {"a wrong checksum drops the frame only", {cat({corrupted, kClose2})}, {kClose2Message}, 1},
      {"a cut-off frame does not hide the frames after it",
       {cat({{0xA4, 0x09, 0x4E, 0x03}, kClose2}), kIdResponse},
       {kClose2Message, kIdMessage}, 1},
      {"a length no read can hold marks a false sync", {cat({{0xA4, 0xF0}, kClose2})}, {kClose2Message}},
      {"an empty payload", {{0xA4, 0x00, 0x4E, 0xEA}}, {AntMessage{0x4E, 0, {}}}},
  };
  for (const auto& c : cases) {
    // Bytes left over from one read wait in the assembler for the next, so cases must not share
    // one.
    FrameAssembler assembler;
    std::vector<AntMessage> got;
    for (const auto& read : c.reads) {
      for (auto& m : assembler.feed(read)) got.push_back(std::move(m));
    }
    EXPECT_EQ(got, c.messages) << c.name;
    EXPECT_EQ(assembler.bad_checksums(), c.bad_checksums) << c.name;
  }
}

TEST(FrameAssembler, KeepsAtMostOneFrameOfPendingBytes) {
  FrameAssembler assembler;
  // Reads of one byte: a frame of the largest size whose checksum is wrong,
  // then noise.
  Bytes bytes = {0xA4, 60};
  // The first 64 bytes form the frame, 60 of payload and 4 around it. Its checksum would have to
  // be 0x89 but is 0x11.
  bytes.resize(64 + 200, 0x11);
  for (std::uint8_t b : bytes) {
    EXPECT_TRUE(assembler.feed(Bytes{b}).empty());
    // A full-size frame has to be accepted or rejected by the read that completes it, or the
    // buffer would reach the limit.
    EXPECT_LT(assembler.pending(), ant_frame::kMaxFrameSize);
  }
  EXPECT_EQ(assembler.bad_checksums(), 1u);
  EXPECT_TRUE(assembler.feed(Bytes(64, 0x00)).empty());  // completes, and so rejects, the last one
  // After all the noise the assembler still finds a good frame.
  EXPECT_EQ(assembler.feed(kClose2), std::vector<AntMessage>{kClose2Message});
}

}  // namespace
}  // namespace ventalora::ant
