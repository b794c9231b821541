// One program per data folder: a second holder is refused, and the lock
// goes with its holder however it ends.
#include "app/data_folder_lock.h"

#include <csignal>
#include <cstdlib>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

extern char** environ;

namespace ventalora::app {
namespace {

using ventalora::testing::TempDir;

void expect_held_elsewhere(const std::filesystem::path& folder) {
  auto second = DataFolderLock::acquire(folder);
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().held_elsewhere);
  EXPECT_EQ(second.error().text, "Ventalora is already running.");
}

// Ends a child process for good, whatever the test's outcome.
struct Child {
  pid_t pid = -1;
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

TEST(DataFolderLock, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
  TempDir one;
  TempDir other;
  auto first = DataFolderLock::acquire(one.path());
  ASSERT_TRUE(first) << first.error().text;
  EXPECT_TRUE(first->held());
  EXPECT_EQ(first->folder(), one.path());

  expect_held_elsewhere(one.path());
  EXPECT_TRUE(DataFolderLock::acquire(other.path())) << "another folder is another program's";

  // Moving the lock keeps it held; only the last owner lets it go.
  DataFolderLock moved = std::move(*first);
  expect_held_elsewhere(one.path());
  moved.release();
  EXPECT_FALSE(moved.held());
  auto again = DataFolderLock::acquire(one.path());
  EXPECT_TRUE(again) << again.error().text;
}

TEST(DataFolderLock, AHolderKilledOutrightLetsTheFolderGo) {
  TempDir folder;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  Child holder{::fork()};
  ASSERT_GE(holder.pid, 0);
  if (holder.pid == 0) {
    ::close(ready[0]);
    auto lock = DataFolderLock::acquire(folder.path());
    const char byte = lock ? 1 : 0;
    [[maybe_unused]] auto n = ::write(ready[1], &byte, 1);
    for (;;) ::pause();  // until SIGKILL: no exit code of ours runs
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(byte, 1) << "the child could not take the lock";

  expect_held_elsewhere(folder.path());

  ASSERT_EQ(::kill(holder.pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(holder.pid, &status, 0), holder.pid);
  holder.pid = -1;
  ASSERT_TRUE(WIFSIGNALED(status));

  auto after = DataFolderLock::acquire(folder.path());
  EXPECT_TRUE(after) << after.error().text;
}

TEST(DataFolderLock, AProgramTheHolderStartsDoesNotInheritIt) {
  TempDir folder;
  auto lock = DataFolderLock::acquire(folder.path());
  ASSERT_TRUE(lock);

  // A long-lived program started while the lock is held (a file manager, a
  // restarted copy) must not keep the folder locked after the holder let go.
  Child started;
  char sleep_path[] = "/bin/sleep";
  char seconds[] = "600";
  char* argv[] = {sleep_path, seconds, nullptr};
  ASSERT_EQ(::posix_spawn(&started.pid, sleep_path, nullptr, nullptr, argv, environ), 0);

  lock->release();
  auto after = DataFolderLock::acquire(folder.path());
  EXPECT_TRUE(after) << after.error().text;
}

TEST(DataFolderLock, AFolderThatCannotHoldTheLockFileIsAFailureNotAnotherProgram) {
  TempDir temp;
  auto lock = DataFolderLock::acquire(temp.path() / "missing");
  ASSERT_FALSE(lock);
  EXPECT_FALSE(lock.error().held_elsewhere);
  EXPECT_EQ(lock.error().text, "Failed to lock the data folder: No such file or directory");
}

}  // namespace
}  // namespace ventalora::app
