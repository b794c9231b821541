/*
 * Takes, moves and drops an exclusive lock on a file in the data folder. acquire opens or creates
 * the file, asks for the lock without waiting and wraps the descriptor in a DataFolderLock, which
 * from then on stands for the lock. An fd_ of -1 means nothing is held, so release can be repeated
 * and a moved-from object closes nothing.
 */
#include "app/data_folder_lock.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ventalora::app {

namespace {

FolderLockRefusal failed(int error) {
  return {false, "Failed to lock the data folder: " + std::generic_category().message(error)};
}

}  // namespace

std::expected<DataFolderLock, FolderLockRefusal> DataFolderLock::acquire(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / kLockFileName;
  int fd = -1;
  do {
    fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(failed(errno));

  int locked = -1;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    // EWOULDBLOCK means the lock is held through another open of the file; other errors are
    // failures of the locking itself.
    if (error == EWOULDBLOCK) return std::unexpected(FolderLockRefusal{true, std::string(kAlreadyRunning)});
    return std::unexpected(failed(error));
  }
  return DataFolderLock(folder, fd);
}

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept
    : folder_(std::move(other.folder_)), fd_(std::exchange(other.fd_, -1)) {}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
  if (this != &other) {
    // The lock held so far is dropped before the other one is taken over. Without the check above,
    // a self-move would give up its own lock.
    release();
    folder_ = std::move(other.folder_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

DataFolderLock::~DataFolderLock() { release(); }

void DataFolderLock::release() {
  // Closing the only descriptor of the open file drops the lock.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace ventalora::app
