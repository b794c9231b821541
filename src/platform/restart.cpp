#include "platform/restart.h"

#include <QProcess>
#include <QString>
#include <QTimer>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>
#endif

#include "log/log.h"
#include "platform/previous_program.h"

namespace ventalora::platform {

namespace {

// Everything this process has open beyond the standard streams (the web
// engine's listening DevTools socket, its storage files with their locks, the
// database) would otherwise stay open in the new program, which would then
// find its own port taken and its own files locked by itself.
void keep_descriptors_from_new_program() {
#ifndef _WIN32
  std::vector<int> open;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(dir)) {
      const int fd = std::atoi(entry->d_name);
      if (fd > 2 && fd != ::dirfd(dir)) open.push_back(fd);
    }
    ::closedir(dir);
  } else {
    const long most = ::sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (most > 0 && most < 65536 ? most : 65536); ++fd) open.push_back(fd);
  }
  for (const int fd : open) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
#endif
}

}  // namespace

void Restart::request() {
  requested_ = true;
  // After the current call has been answered.
  QTimer::singleShot(0, [close = close_window_] { close(); });
}

bool Restart::start_if_requested() const {
  if (!requested_) return true;
  const QString program = QString::fromStdString(program_.string());
  // The new program waits for this process to end: until then its web
  // profile and the rest are still this program's.
  keep_descriptors_from_new_program();
  QProcess process;
  process.setProgram(program);
  process.setProcessEnvironment(restart_environment());
  if (!process.startDetached()) {
    log::get(log::kApp)->error("Could not restart {}", program_.string());
    return false;
  }
  log::get(log::kApp)->info("Restarting {}", program_.string());
  return true;
}

}  // namespace ventalora::platform
