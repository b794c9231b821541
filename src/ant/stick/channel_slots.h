#pragma once
// The stick's eight ANT channels as slots: taken by a search or a stream,
// freed when the channel is closed, by us or by the stick. Thread-safe: the
// manager takes and frees slots under its owner's lock, a stream whose
// channel the stick closed frees its own from the async runtime.
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

namespace ventalora::ant {

inline constexpr std::size_t kAntChannelCount = 8;

class ChannelSlots {
 public:
  // Takes the lowest free channel number; none when all eight are taken.
  std::optional<std::uint8_t> take();
  void free(std::uint8_t channel);
  std::array<bool, kAntChannelCount> in_use() const;

 private:
  mutable std::mutex mutex_;
  std::array<bool, kAntChannelCount> taken_{};
};

}  // namespace ventalora::ant
