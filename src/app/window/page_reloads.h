#pragma once
// How often the window reloads its interface after the page's renderer
// process ended. A renderer that dies again right after each reload (a page
// that crashes it at load, a system killing it for memory) must not keep the
// program reloading forever: within any span of `kReloadSpan` at most
// `kMaxReloads` reloads happen; the next end within that span is final.
#include <chrono>
#include <cstddef>
#include <deque>

namespace ventalora::app {

inline constexpr std::size_t kMaxReloads = 3;
inline constexpr std::chrono::seconds kReloadSpan{60};

class ReloadBudget {
 public:
  using Clock = std::chrono::steady_clock;

  ReloadBudget(std::size_t max_reloads = kMaxReloads, Clock::duration span = kReloadSpan);

  // Called when the renderer ended at `now`: true when the interface is to
  // be reloaded (the reload is counted), false when the budget is spent.
  bool take(Clock::time_point now);

  // The renderer ends counted within the span that ends at the last take,
  // the refused one included.
  std::size_t recent_ends() const { return recent_.size() + (refused_ ? 1 : 0); }

 private:
  std::size_t max_reloads_;
  Clock::duration span_;
  std::deque<Clock::time_point> recent_;  // reloads within the span, oldest first
  bool refused_ = false;
};

}  // namespace ventalora::app
