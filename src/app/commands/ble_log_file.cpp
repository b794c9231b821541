/*
 * Saves a text as a new, time-stamped log file and leaves existing files alone. The folder is made
 * first, then numbered names are tried in turn, and creating the file is itself the test of
 * whether a name is free. Only a taken name leads to another try; other errors end the export with
 * the system's text.
 */
#include "app/commands/ble_log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

#include <fmt/format.h>

namespace ventalora::app {

namespace {

std::string failed(const std::string& why) { return "Failed to write log file: " + why; }

// Writes all of `text` to a new file; errno's text on failure, EEXIST when
// the name is taken.
std::expected<void, int> write_new_file(const std::filesystem::path& path, std::string_view text) {
  // O_EXCL makes the look for the name and the creation one step, so two exports at once cannot
  // both get the same file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(errno);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept before close, which may set errno itself.
      const int error = errno;
      ::close(fd);
      return std::unexpected(error);
    }
    // write may take fewer bytes than asked, so the next round goes on from here.
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close.
  if (::close(fd) != 0) return std::unexpected(errno);
  return {};
}

}  // namespace

std::string ble_log_file_name(std::chrono::system_clock::time_point now, int number) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // tm_year counts from 1900 and tm_mon from 0: March 2026 comes as 126 and 2 and prints as
  // 202603.
  std::string name = fmt::format("ventalora-ble-{:04}{:02}{:02}-{:02}{:02}{:02}", local.tm_year + 1900,
                                 local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  if (number > 1) name += fmt::format("-{}", number);
  return name + ".log";
}

std::expected<std::filesystem::path, std::string> write_ble_log_file(const std::filesystem::path& folder,
                                                                     std::string_view text,
                                                                     std::chrono::system_clock::time_point now) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(failed(ec.message()));
  for (int number = 1; number <= kMaxBleLogNumber; ++number) {
    const auto path = folder / ble_log_file_name(now, number);
    auto written = write_new_file(path, text);
    if (written) return path;
    if (written.error() != EEXIST) return std::unexpected(failed(std::system_category().message(written.error())));
  }
  return std::unexpected(failed(std::system_category().message(EEXIST)));
}

}  // namespace ventalora::app
