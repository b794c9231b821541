#pragma once
// One program per data folder. A second copy started on the same folder
// would take the first one's live recording for a session left behind by a
// crash and finish it while it is still being written.
//
// The lock is the operating system's exclusive lock (flock) on the file
// "ventalora.lock" in the data folder, held by a descriptor that stays open
// for the holder's life. The system drops it when that descriptor closes,
// however the process ends (a crash or SIGKILL included), so it never goes
// stale the way a marker file does. The descriptor is closed in programs the
// holder starts (close-on-exec), so a restarted or helper program never
// inherits the lock. The file itself is never removed.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace ventalora::app {

inline constexpr std::string_view kLockFileName = "ventalora.lock";
inline constexpr std::string_view kAlreadyRunning = "Ventalora is already running.";

struct FolderLockRefusal {
  // Another program holds the folder; otherwise the lock file failed.
  bool held_elsewhere = false;
  // kAlreadyRunning, or "Failed to lock the data folder: " and the system's text.
  std::string text;
};

class DataFolderLock {
 public:
  // Takes the folder's lock without waiting. The folder must exist.
  static std::expected<DataFolderLock, FolderLockRefusal> acquire(const std::filesystem::path& folder);

  DataFolderLock(DataFolderLock&& other) noexcept;
  DataFolderLock& operator=(DataFolderLock&& other) noexcept;
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;
  ~DataFolderLock();

  const std::filesystem::path& folder() const { return folder_; }
  bool held() const { return fd_ >= 0; }

  // Lets the folder go before the holder ends (a restart hands it on).
  void release();

 private:
  DataFolderLock(std::filesystem::path folder, int fd) : folder_(std::move(folder)), fd_(fd) {}

  std::filesystem::path folder_;
  int fd_ = -1;
};

}  // namespace ventalora::app
