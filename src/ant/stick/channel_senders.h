#pragma once
// Where the I/O thread delivers decoded messages: one queue sender per ANT
// channel number, behind a plain mutex shared by the manager, its I/O thread
// and the streams.
//
// Each registration gets a token, so that a stream that ends by itself
// removes its own sender and never one registered later on the same channel
// number. Each operation holds the lock for one map operation only and never
// takes another lock of ours meanwhile. std::mutex has no "poisoned" state:
// the lock is released by RAII even when an operation throws, and the std::map
// operations used here leave the map unchanged when they throw, so the map
// stays usable after any failure.
#include <cstdint>
#include <map>
#include <mutex>

#include "ant/stick/ant_frame.h"
#include "runtime/channel.h"

namespace ventalora::ant {

// The queues of a channel's messages: unbounded, so the I/O thread never waits.
using AntMessageSender = runtime::Sender<AntMessage>;
using AntMessageReceiver = runtime::Receiver<AntMessage>;

class ChannelSenders {
 public:
  // Registers the sender of a channel, replacing (and dropping) an earlier one.
  // Returns the registration's token.
  std::uint64_t insert(std::uint8_t channel, AntMessageSender sender);

  // Drops the sender of a channel; false when there was none. Its receiver sees
  // the end of its queue once nobody else holds a copy of the sender.
  bool remove(std::uint8_t channel);
  // The same, only while the channel still has the registration `token`.
  bool remove_if(std::uint8_t channel, std::uint64_t token);
  // Drops every sender: each channel's queue ends (the stick is gone).
  void clear();

  bool contains(std::uint8_t channel) const;
  // True while the channel still has the registration `token`.
  bool holds(std::uint8_t channel, std::uint64_t token) const;

  // Hands a message to the sender of `channel` without waiting. A channel
  // without a sender, or whose receiver is gone, drops the message silently.
  void deliver_to(std::uint8_t channel, const AntMessage& message) const;
  // The same to the message's own channel.
  void deliver(const AntMessage& message) const { deliver_to(message.channel, message); }

 private:
  struct Entry {
    std::uint64_t token = 0;
    AntMessageSender sender;
  };
  mutable std::mutex mutex_;
  std::map<std::uint8_t, Entry> senders_;
  std::uint64_t next_token_ = 1;
};

}  // namespace ventalora::ant
