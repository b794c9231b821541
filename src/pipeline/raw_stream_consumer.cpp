#include "pipeline/raw_stream_consumer.h"

#include <optional>
#include <vector>

#include "db/store.h"
#include "log/log.h"
#include "pipeline/next_item.h"

namespace ventalora::pipeline {

namespace {

struct Batch {
  std::vector<db::RawSample> samples;
  std::optional<std::string> session;  // the session the samples were taken under

  // Stores and empties the batch; a failure loses it (logged when `log`,
  // told to the page).
  void store(const json::EventSinkPtr& events, const RecordingTarget& target, bool log) {
    if (samples.empty() || !session) return;
    auto stored = db::Store{target.db_path}.insert_raw_samples(*session, samples);
    if (!stored) {
      if (log) ventalora::log::get(ventalora::log::kApp)->error("Failed to save raw samples: {}", stored.error());
      target.failures->report(events, *session, stored.error(), StoreKind::raw_samples);
    } else {
      target.failures->stored(events, *session, StoreKind::raw_samples);
    }
    samples.clear();
  }
};

// The raw samples the driver dropped since the last settling, put on the
// recording they belong to: logged once with their total and added to the
// session's count. Outside a recording they are only forgotten (such samples
// are discarded anyway).
void settle_drops(ble::RawDropCount* dropped, const RecordingTarget& target,
                  const std::optional<std::string>& session) {
  if (dropped == nullptr) return;
  const std::uint64_t n = dropped->take();
  if (n == 0 || !session) return;
  auto logger = ventalora::log::get(ventalora::log::kApp);
  logger->warn("{} raw samples dropped: the writer fell behind", n);
  if (auto noted = db::Store{target.db_path}.add_raw_samples_dropped(*session, static_cast<std::int64_t>(n));
      !noted) {
    logger->error("Failed to save the count of dropped raw samples: {}", noted.error());
  }
}

db::RawSample stored_sample(const ble::Kvx1RawSample& s, std::int64_t t_ms) {
  db::RawSample r;
  r.t_ms = t_ms;
  r.dev_t_ms = s.dev_t_ms;
  r.o2_pct = s.o2_pct;
  r.co2_pct = s.co2_pct;
  r.rer = s.rer;
  r.dp_pa = s.dp_pa;
  r.phase = s.phase;
  r.breath_n = s.breath_n;
  return r;
}

}  // namespace

boost::asio::awaitable<void> raw_stream_consumer(json::EventSinkPtr events, RecordingTarget ctx,
                                                 runtime::Receiver<ble::Kvx1RawSample> raw_rx, TaskProbe* probe,
                                                 std::shared_ptr<ble::RawDropCount> dropped) {
  Batch batch;
  batch.samples.reserve(kRawBatchSize);
  if (probe) {
    probe->set_flush([&batch, &events, &ctx, &dropped] {
      batch.store(events, ctx, true);
      settle_drops(dropped.get(), ctx, batch.session);
    });
  }

  while (auto sample = co_await next_item(raw_rx, probe)) {
    const std::optional<std::string> current = co_await ctx.recording_session();

    if (batch.session != current) {
      batch.store(events, ctx, true);
      settle_drops(dropped.get(), ctx, batch.session);
    }
    batch.session = current;
    if (!current) {
      settle_drops(dropped.get(), ctx, std::nullopt);
      continue;
    }

    const std::int64_t t_ms = co_await ctx.live_millis();
    batch.samples.push_back(stored_sample(*sample, t_ms));
    if (batch.samples.size() >= kRawBatchSize) batch.store(events, ctx, true);
  }

  if (probe) probe->set_flush(nullptr);
  batch.store(events, ctx, false);
  settle_drops(dropped.get(), ctx, batch.session);
  log::get(log::kApp)->info("Raw stream consumer ended");
}

}  // namespace ventalora::pipeline
