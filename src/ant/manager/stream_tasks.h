#pragma once
// The page decoders of the ANT+ streams: tasks on the async runtime, each the
// only reader of its channel's message queue. They turn Broadcast Data pages
// into updates (pages/hr_pages.h, pages/power_pages.h) and put them into the update queue,
// waiting while it is full; an update whose receiver is gone is dropped.
//
// A stream ends when its message queue ends (the manager and its I/O thread
// are gone) or when the stick reports that it closed the channel (a search
// time-out: no device found, or the device went away). A close counts only
// after the stick has confirmed opening this stream's channel, so the close
// of an earlier user of the same channel number is not taken for it. On such
// a close the stream frees its channel slot and drops its queue registration.
// Ending drops the update sender, which tells the forwarder.
#include <cstdint>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "ant/pages/hr_pages.h"
#include "ant/pages/power_pages.h"
#include "ant/stick/channel_senders.h"
#include "ant/stick/channel_slots.h"
#include "runtime/channel.h"

namespace ventalora::ant {

// What a stream gives back when the stick closes its channel.
struct StreamChannelClaim {
  // Weak: the map holds the stream's own queue sender, which must end with
  // the manager and its thread.
  std::weak_ptr<ChannelSenders> senders;
  std::shared_ptr<ChannelSlots> slots;
  std::uint8_t channel = 0;
  std::uint64_t token = 0;  // of the stream's queue registration

  // Frees the slot and drops the registration, unless the channel has been
  // closed and registered anew meanwhile.
  void release() const;
};

boost::asio::awaitable<void> ant_hr_decoder(AntMessageReceiver messages, runtime::Sender<AntHrUpdate> updates,
                                            StreamChannelClaim claim);
boost::asio::awaitable<void> ant_power_decoder(AntMessageReceiver messages,
                                               runtime::Sender<AntPowerUpdate> updates, StreamChannelClaim claim);

}  // namespace ventalora::ant
