#include "app/window/page_reloads.h"

#include <gtest/gtest.h>

namespace ventalora::app {
namespace {

using namespace std::chrono_literals;
using Clock = ReloadBudget::Clock;

TEST(ReloadBudget, ReloadsUntilTheSpanHoldsTheLimitThenRefuses) {
  const Clock::time_point t0{};
  struct Step {
    Clock::duration at;  // since t0
    bool reload;
    std::size_t recent_ends;
  };
  const Step steps[] = {
      {0s, true, 1},
      {1s, true, 2},
      {2s, true, 3},
      {3s, false, 4},   // a fourth end within 60 s: the loop is broken
      {59s, false, 4},  // the first reload is still within the span
      {60s, true, 3},   // it has left the span: one more reload is allowed
      {61s, true, 3},   // the reloads at 1 s and 2 s leave the span in turn
      {62s, true, 3},
      {63s, false, 4},
      {200s, true, 1},  // a quiet minute restores the whole budget
  };
  ReloadBudget budget(3, 60s);
  for (const auto& s : steps) {
    EXPECT_EQ(budget.take(t0 + s.at), s.reload) << "at " << std::chrono::duration_cast<std::chrono::seconds>(s.at).count() << " s";
    EXPECT_EQ(budget.recent_ends(), s.recent_ends) << "at " << std::chrono::duration_cast<std::chrono::seconds>(s.at).count() << " s";
  }
}

TEST(ReloadBudget, ADefaultBudgetStopsAReloadLoop) {
  ReloadBudget budget;
  Clock::time_point now{};
  std::size_t reloads = 0;
  // A renderer that dies a second after every reload, for ten minutes.
  for (int i = 0; i < 600; ++i, now += 1s) reloads += budget.take(now) ? 1 : 0;
  EXPECT_LE(reloads, kMaxReloads * (600s / kReloadSpan + 1));
  EXPECT_LT(reloads, 600u / 10);
}

}  // namespace
}  // namespace ventalora::app
