/*
 * Keeps one queue sender per channel number in a map behind a single mutex, so registering,
 * removing and delivering from different threads cannot meet a half-changed entry.
 */
#include "ant/channel_senders.h"

#include <utility>

namespace ventalora::ant {

void ChannelSenders::insert(std::uint8_t channel, AntMessageSender sender) {
  std::lock_guard lock(mutex_);
  std::swap(senders_[channel], sender);
  // The replaced sender (now in `sender`) is dropped after the lock is released.
}

bool ChannelSenders::remove(std::uint8_t channel) {
  // Declared outside the locked block, so the sender's destructor runs only after the mutex is
  // released.
  AntMessageSender removed;
  {
    std::lock_guard lock(mutex_);
    auto it = senders_.find(channel);
    if (it == senders_.end()) return false;
    removed = std::move(it->second);
    senders_.erase(it);
  }
  return true;
}

bool ChannelSenders::contains(std::uint8_t channel) const {
  std::lock_guard lock(mutex_);
  return senders_.contains(channel);
}

void ChannelSenders::deliver(const AntMessage& message) const {
  std::lock_guard lock(mutex_);
  auto it = senders_.find(message.channel);
  if (it != senders_.end()) it->second.send(message);
}

}  // namespace ventalora::ant
