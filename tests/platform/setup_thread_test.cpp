// Setup on a thread of its own: its outcome reaches the thread that started
// it exactly once, through that thread's event loop, or through finish() when
// the loop has ended first.
#include "platform/setup_thread.h"

#include <filesystem>
#include <thread>

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/support/application.h"
#include "support/temp_dir.h"

namespace {

using namespace ventalora;
using ventalora::testing::application;
namespace fs = std::filesystem;

// `dir` decides the outcome: a path lets setup go on, an error makes it fail. The dongle is
// reported missing in both cases, which does not stop setup from succeeding.
app::SetupDeps deps_for(std::expected<fs::path, std::string> dir) {
  app::SetupDeps deps;
  deps.app_data_dir = [dir] { return dir; };
  deps.open_ant = []() -> std::expected<std::unique_ptr<ant::AntManager>, std::string> {
    return std::unexpected(std::string("No ANT+ USB dongle found"));
  };
  return deps;
}

// The count reveals a second delivery, and the thread id shows where the callback ran.
struct Delivery {
  int count = 0;
  std::thread::id thread;
  std::optional<platform::SetupThread::Outcome> outcome;
};

// Runs the event loop until `done` or five seconds have passed.
template <typename Done>
void spin_until(Done done) {
  for (int i = 0; i < 500 && !done(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

TEST(SetupThread, HandsTheStateToTheStartingThreadThroughItsEventLoop) {
  application();
  ventalora::testing::TempDir temp;
  Delivery delivery;
  platform::SetupThread setup(deps_for(temp.path() / "org.ventalora.app"), [&](platform::SetupThread::Outcome o) {
    ++delivery.count;
    delivery.thread = std::this_thread::get_id();
    delivery.outcome = std::move(o);
  });
  spin_until([&] { return delivery.count > 0; });
  // The outcome has already arrived through the loop, so this call must not deliver it again; the
  // count is checked only afterwards.
  setup.finish();

  ASSERT_EQ(delivery.count, 1);
  EXPECT_EQ(delivery.thread, std::this_thread::get_id());
  ASSERT_TRUE(*delivery.outcome) << delivery.outcome->error();
  // The folder under `temp` was not made by the test, so setup has to create it along with the
  // database.
  EXPECT_TRUE(fs::is_regular_file(temp.path() / "org.ventalora.app" / "ventalora.db"));
}

TEST(SetupThread, FinishDeliversOnceWhenTheLoopHasNotRun) {
  application();
  Delivery delivery;
  platform::SetupThread setup(deps_for(std::unexpected(std::string("no home"))),
                              [&](platform::SetupThread::Outcome o) {
                                ++delivery.count;
                                delivery.outcome = std::move(o);
                              });
  // No events have been processed yet, so the callback must run from within this call. Processing
  // events afterwards would bring out a second delivery still waiting in the queue.
  setup.finish();
  QCoreApplication::processEvents();

  ASSERT_EQ(delivery.count, 1);
  ASSERT_FALSE(*delivery.outcome);
  // The directory's own error is kept, behind a prefix that names the failed step.
  EXPECT_EQ(delivery.outcome->error(), "Failed to get app data dir: no home");
}

}  // namespace
