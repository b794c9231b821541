// Connecting the heart-rate and power streams the interface asks for, bound to
// a chosen device or to any device of the kind (a stream bound to another
// device of the kind makes way), and cancelling an attempt the interface has
// given up waiting for.
#include <algorithm>
#include <utility>

#include "ant/manager/manager.h"
#include "log/log.h"

namespace ventalora::ant {

namespace {

constexpr std::size_t kEarlyCancelsKept = 16;

// A running stream serves a request for any device of its kind (0) and one
// for the device it was bound to.
bool serves(std::uint16_t bound, std::uint16_t wanted) { return wanted == 0 || wanted == bound; }

}  // namespace

std::vector<AntStreamKind> AntManager::replaced_by(const AntConnectRequest& request) const {
  std::vector<AntStreamKind> kinds;
  if (request.want_power && still_streaming(power_stream_) &&
      !serves(power_stream_->device_number, request.power_device)) {
    kinds.push_back(AntStreamKind::power);
  }
  if (request.want_hr && still_streaming(hr_stream_) && !serves(hr_stream_->device_number, request.hr_device)) {
    kinds.push_back(AntStreamKind::heart_rate);
  }
  return kinds;
}

std::expected<AntStreams, std::string> AntManager::connect(const AntConnectRequest& request,
                                                           const boost::asio::any_io_executor& executor) {
  if (request.attempt != 0) {
    auto early = std::find(early_cancels_.begin(), early_cancels_.end(), request.attempt);
    if (early != early_cancels_.end()) {
      early_cancels_.erase(early);
      log::get(log::kAntManager)->info("ANT+ connect {} cancelled before it ran", request.attempt);
      return std::unexpected(std::string(kConnectCancelledError));
    }
  }
  if (!io_thread_running()) return std::unexpected(std::string(kIoThreadDeadError));
  for (AntStreamKind kind : replaced_by(request)) close_stream(kind);
  AntStreams streams;
  AttemptStreams started{request.attempt, std::nullopt, std::nullopt};
  if (request.want_power && !still_streaming(power_stream_)) {
    auto power = start_power_stream(request.power_device, executor);
    if (!power) return std::unexpected(power.error());
    streams.power = std::move(*power);
    started.power = power_stream_;
  }
  if (request.want_hr && !still_streaming(hr_stream_)) {
    auto hr = start_hr_stream(request.hr_device, executor);
    if (!hr) {
      if (streams.power) {  // nothing half-started stays open
        streams.power.reset();
        close_channel(power_stream_->channel);
        power_stream_.reset();
      }
      return std::unexpected(hr.error());
    }
    streams.heart_rate = std::move(*hr);
    started.hr = hr_stream_;
  }
  if (request.attempt != 0) last_attempt_ = started;
  return streams;
}

void AntManager::close_stream(AntStreamKind kind) {
  std::optional<StreamChannel>& stream = kind == AntStreamKind::power ? power_stream_ : hr_stream_;
  if (still_streaming(stream)) {
    close_channel(stream->channel);
    log::get(log::kAntManager)->info("ANT+ {} stream closed", kind == AntStreamKind::power ? "power" : "HR");
  }
  stream.reset();
}

void AntManager::cancel_connect(std::uint64_t attempt) {
  if (attempt == 0) return;
  if (last_attempt_ && last_attempt_->attempt == attempt) {
    for (const auto& stream : {last_attempt_->power, last_attempt_->hr}) {
      if (still_streaming(stream)) close_channel(stream->channel);
    }
    last_attempt_.reset();
    log::get(log::kAntManager)->info("ANT+ connect {} cancelled: its streams are closed", attempt);
    return;
  }
  early_cancels_.push_back(attempt);
  if (early_cancels_.size() > kEarlyCancelsKept) early_cancels_.pop_front();
}

}  // namespace ventalora::ant
