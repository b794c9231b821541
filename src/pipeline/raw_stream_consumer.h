#pragma once
// Stores the KVX-1's raw samples of a recording in batches of 30: a batch
// is written when it is full, when the session id changes (the old batch
// goes to its own session), at the first sample after the recording stops,
// and when the channel closes. Samples outside a recording are discarded.
//
// The samples the driver dropped on the full channel (`dropped`) are told
// once per recording, at the same moments its last batch is stored (the
// recording's end seen, a drain, the channel's close): one warning
// "{n} raw samples dropped: the writer fell behind" with their total, and the
// total added to the session's row, which its exports show.
#include <cstddef>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "ble/driver/live_records.h"
#include "json/event_sink.h"
#include "pipeline/live_cells.h"
#include "pipeline/task_probe.h"
#include "runtime/channel.h"
#include "runtime/clock.h"

namespace ventalora::pipeline {

inline constexpr std::size_t kRawBatchSize = 30;


// With a probe, a drain request also stores the partial batch.
// A failed batch is told to the page through `events`.
boost::asio::awaitable<void> raw_stream_consumer(json::EventSinkPtr events, RecordingTarget ctx,
                                                 runtime::Receiver<ble::Kvx1RawSample> raw_rx,
                                                 TaskProbe* probe = nullptr,
                                                 std::shared_ptr<ble::RawDropCount> dropped = nullptr);

}  // namespace ventalora::pipeline
