/*
 * Keeps one queue sender per channel number, stored with the token of its registration, and hands
 * messages to whichever sender is there. Tokens given out by insert are what holds and remove_if
 * compare, so an outdated registration cannot act on its successor. Methods that take senders out
 * move them into a local that outlives the lock.
 */
#include "ant/stick/channel_senders.h"

#include <optional>
#include <utility>

namespace ventalora::ant {

std::uint64_t ChannelSenders::insert(std::uint8_t channel, AntMessageSender sender) {
  std::optional<AntMessageSender> replaced;
  std::lock_guard lock(mutex_);
  const std::uint64_t token = next_token_++;
  // The entry gets a copy of the sender, because the branch below still needs the original when
  // the channel is already registered.
  auto [it, added] = senders_.try_emplace(channel, Entry{token, sender});
  if (!added) {
    replaced.emplace(std::move(it->second.sender));
    it->second = Entry{token, std::move(sender)};
  }
  return token;
  // The replaced sender is dropped after the lock is released (declared first).
}

bool ChannelSenders::remove(std::uint8_t channel) {
  std::optional<AntMessageSender> removed;
  std::lock_guard lock(mutex_);
  auto it = senders_.find(channel);
  if (it == senders_.end()) return false;
  removed.emplace(std::move(it->second.sender));
  senders_.erase(it);
  return true;
}

// If channel 3 was registered with token 1 and then again with token 2, remove_if(3, 1) returns
// false and keeps the newer sender.
bool ChannelSenders::remove_if(std::uint8_t channel, std::uint64_t token) {
  std::optional<AntMessageSender> removed;
  std::lock_guard lock(mutex_);
  auto it = senders_.find(channel);
  if (it == senders_.end() || it->second.token != token) return false;
  removed.emplace(std::move(it->second.sender));
  senders_.erase(it);
  return true;
}

void ChannelSenders::clear() {
  std::map<std::uint8_t, Entry> removed;
  std::lock_guard lock(mutex_);
  removed.swap(senders_);
  // The senders are dropped after the lock is released (declared first).
}

bool ChannelSenders::contains(std::uint8_t channel) const {
  std::lock_guard lock(mutex_);
  return senders_.contains(channel);
}

bool ChannelSenders::holds(std::uint8_t channel, std::uint64_t token) const {
  std::lock_guard lock(mutex_);
  auto it = senders_.find(channel);
  return it != senders_.end() && it->second.token == token;
}

// Sending under the lock keeps the entry from being removed or replaced meanwhile.
void ChannelSenders::deliver_to(std::uint8_t channel, const AntMessage& message) const {
  std::lock_guard lock(mutex_);
  auto it = senders_.find(channel);
  if (it != senders_.end()) (void)it->second.sender.try_send(message);
}

}  // namespace ventalora::ant
