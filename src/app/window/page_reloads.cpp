/*
 * A sliding window over granted reloads: expired times drop off before the rest are counted.
 */
#include "app/window/page_reloads.h"

namespace ventalora::app {

ReloadBudget::ReloadBudget(std::size_t max_reloads, Clock::duration span) : max_reloads_(max_reloads), span_(span) {}

bool ReloadBudget::take(Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= span_) recent_.pop_front();
  refused_ = recent_.size() >= max_reloads_;
  // A refusal is not stored, so it never delays the next grant.
  if (refused_) return false;
  recent_.push_back(now);
  return true;
}

}  // namespace ventalora::app
