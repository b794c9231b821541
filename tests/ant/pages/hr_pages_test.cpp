// The heart-rate pages in sequences, as one monitor sends them.
#include "ant/pages/hr_pages.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace ventalora::ant {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Puts the beat time little-endian into bytes 4 and 5, the beat count into byte 6 and the rate
// into byte 7. Beat time runs in 1/1024 s and wraps at 65536; the count wraps at 256.
Bytes hr_page(std::uint16_t beat_time, std::uint8_t count, std::uint8_t bpm, std::uint8_t page = 0x04) {
  return {page, 0xFF, 0xFF, 0xFF, static_cast<std::uint8_t>(beat_time & 0xFF),
          static_cast<std::uint8_t>(beat_time >> 8), count, bpm};
}

// What the decoder makes of one page: no update, or the heart rate and RR.
struct Out {
  std::optional<std::uint8_t> bpm;
  std::optional<double> rr;
  bool operator==(const Out&) const = default;
};
constexpr Out kNone{};

struct SequenceCase {
  const char* name;
  std::vector<Bytes> pages;
  // One entry for each page, in the same order.
  std::vector<Out> outs;
};

// RR is the beat time difference divided by the count difference, each taken modulo its width, and
// then by 1.024 to get milliseconds. Across the wrap, 488 - 65000 is 1024 ticks and 0 - 255 is one
// beat, so 1000 ms. Five beats in 1280 ticks would be 250 ms each, well within the limits, so that
// case is refused for its count alone.
TEST(HrPageDecoder, RrIntervalsFromBeatTimeAndCount) {
  // In the cases with a rate of 0 or a short page in the middle, that page already carries count
  // 11. Had it been remembered, the third page would look like the same beat and give no RR;
  // 1000.0 shows that the first page's beat was kept.
  const SequenceCase cases[] = {
      {"one beat apart", {hr_page(1000, 10, 60), hr_page(2024, 11, 61)}, {{60, {}}, {61, 1000.0}}},
      {"beat time and count wrap", {hr_page(65000, 255, 60), hr_page(488, 0, 60)}, {{60, {}}, {60, 1000.0}}},
      {"two beats in one interval", {hr_page(0, 1, 120), hr_page(1024, 3, 120)}, {{120, {}}, {120, 500.0}}},
      {"four beats", {hr_page(0, 1, 200), hr_page(1024, 5, 200)}, {{200, {}}, {200, 250.0}}},
      {"five beats give none", {hr_page(0, 1, 200), hr_page(1280, 6, 200)}, {{200, {}}, {200, {}}}},
      {"the same beat again", {hr_page(500, 7, 70), hr_page(500, 7, 70)}, {{70, {}}, {70, {}}}},
      {"exactly 2000 ms is excluded", {hr_page(0, 1, 30), hr_page(2048, 2, 30)}, {{30, {}}, {30, {}}}},
      {"just under 2000 ms", {hr_page(0, 1, 30), hr_page(2047, 2, 30)}, {{30, {}}, {30, 2047 / 1.024}}},
      {"just over 200 ms", {hr_page(0, 1, 250), hr_page(205, 2, 250)}, {{250, {}}, {250, 205 / 1.024}}},
      {"just under 200 ms", {hr_page(0, 1, 250), hr_page(204, 2, 250)}, {{250, {}}, {250, {}}}},
      {"a rate of 0 gives nothing and keeps the last beat",
       {hr_page(1000, 10, 60), hr_page(1500, 11, 0), hr_page(2024, 11, 61)},
       {{60, {}}, kNone, {61, 1000.0}}},
      {"a short page gives nothing", {hr_page(1000, 10, 60), Bytes{0x04, 0, 0, 0, 0x08, 0x07, 11}, hr_page(2024, 11, 61)},
       {{60, {}}, kNone, {61, 1000.0}}},
      {"the page-change toggle is not looked at", {hr_page(1000, 10, 60, 0x84), hr_page(2024, 11, 61, 0x00)},
       {{60, {}}, {61, 1000.0}}},
      {"common pages give nothing", {hr_page(1000, 10, 60), Bytes{0x50, 0, 0, 1, 32, 0, 0, 0}, hr_page(2024, 11, 61)},
       {{60, {}}, kNone, {61, 1000.0}}},
      {"empty data", {Bytes{}}, {kNone}},
  };
  for (const auto& c : cases) {
    // The decoder remembers the previous beat, so each case starts with a new one.
    HrPageDecoder decoder;
    std::vector<Out> outs;
    for (const auto& page : c.pages) {
      auto update = decoder.decode(page);
      outs.push_back(update ? Out{update->heart_rate_bpm, update->rr_interval_ms} : kNone);
    }
    // Both lists are indexed together below, so a difference in length has to end the test here.
    ASSERT_EQ(outs.size(), c.outs.size()) << c.name;
    for (std::size_t i = 0; i < outs.size(); ++i) {
      EXPECT_EQ(outs[i].bpm, c.outs[i].bpm) << c.name << " page " << i;
      // Fatal, because the comparison below dereferences both values.
      ASSERT_EQ(outs[i].rr.has_value(), c.outs[i].rr.has_value()) << c.name << " page " << i;
      if (outs[i].rr) {
        EXPECT_DOUBLE_EQ(*outs[i].rr, *c.outs[i].rr) << c.name << " page " << i;
      }
    }
  }
}

TEST(HrPageDecoder, CommonPagesReachLaterUpdates) {
  HrPageDecoder decoder;
  EXPECT_EQ(decoder.decode(hr_page(0, 1, 60))->common, AntCommonPages{});
  EXPECT_FALSE(decoder.decode(Bytes{0x50, 0xFF, 0xFF, 0x02, 0x20, 0x00, 0, 0}));
  EXPECT_FALSE(decoder.decode(Bytes{0x52, 0xFF, 0xFF, 0, 0, 0, 0x80, 0x23}));
  // The common pages give no update themselves, but the decoder keeps what they say. The serial
  // number here is 0x2710, or 10000.
  EXPECT_FALSE(decoder.decode(Bytes{0x51, 0xFF, 0x01, 0x00, 0x10, 0x27, 0x00, 0x00}));
  const auto update = decoder.decode(hr_page(1024, 2, 60));
  ASSERT_TRUE(update);
  EXPECT_EQ(update->common, (AntCommonPages{.manufacturer_id = 32, .manufacturer_name = "Wahoo", .hw_revision = 2,
                                            .software_revision = 1, .serial_number = 10000,
                                            .battery_voltage = 3.5, .battery_status = "Good"}));
}

}  // namespace
}  // namespace ventalora::ant
