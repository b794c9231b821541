/*
 * Hands out channel numbers from an array of flags under a mutex, scanning from 0, so the lowest
 * freed number is reused first.
 */
#include "ant/stick/channel_slots.h"

namespace ventalora::ant {

std::optional<std::uint8_t> ChannelSlots::take() {
  std::lock_guard lock(mutex_);
  for (std::size_t channel = 0; channel < taken_.size(); ++channel) {
    if (!taken_[channel]) {
      taken_[channel] = true;
      return static_cast<std::uint8_t>(channel);
    }
  }
  return std::nullopt;
}

// An out-of-range number is ignored, and freeing a free slot changes nothing.
void ChannelSlots::free(std::uint8_t channel) {
  std::lock_guard lock(mutex_);
  if (channel < taken_.size()) taken_[channel] = false;
}

std::array<bool, kAntChannelCount> ChannelSlots::in_use() const {
  std::lock_guard lock(mutex_);
  return taken_;
}

}  // namespace ventalora::ant
