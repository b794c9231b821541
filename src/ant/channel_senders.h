#pragma once
// Where the I/O thread delivers decoded messages: one queue sender per ANT
// channel number, behind a plain mutex shared by the manager and its I/O thread.
//
// Each operation holds the lock for one map operation only and never takes
// another lock of ours meanwhile. std::mutex has no "poisoned" state: the lock
// is released by RAII even when an operation throws, and the std::map
// operations used here leave the map unchanged when they throw, so the map stays
// usable after any failure.
#include <cstdint>
#include <map>
#include <mutex>

#include "ant/ant_frame.h"
#include "ant/unbounded_queue.h"

namespace ventalora::ant {

using AntMessageSender = UnboundedSender<AntMessage>;
using AntMessageReceiver = UnboundedReceiver<AntMessage>;

class ChannelSenders {
 public:
  // Registers the sender of a channel, replacing (and dropping) an earlier one.
  void insert(std::uint8_t channel, AntMessageSender sender);

  // Drops the sender of a channel; false when there was none. Its receiver sees
  // the end of its queue once nobody else holds a copy of the sender.
  bool remove(std::uint8_t channel);

  bool contains(std::uint8_t channel) const;

  // Hands a message to the sender of its channel without waiting. A channel
  // without a sender, or whose receiver is gone, drops the message silently.
  void deliver(const AntMessage& message) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::uint8_t, AntMessageSender> senders_;
};

}  // namespace ventalora::ant
