#include "app/window/download_file.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "app/window/downloads.h"

namespace ventalora::app {

namespace {

std::string reason(int error) { return std::error_code(error, std::generic_category()).message(); }

// A hidden name for the file while it is written: short, whatever the name
// wanted, so it always fits.
std::string temporary_name() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device random;
  std::string name = ".ventalora-export-";
  for (int i = 0; i < 4; ++i) {
    const unsigned bits = random();
    for (int j = 0; j < 4; ++j) name.push_back(kHex[(bits >> (4 * j)) & 0xF]);
  }
  return name + ".part";
}

// Gives `from` the name `to` unless `to` exists (a file, a folder, a link,
// even a dangling one); false with errno EEXIST when it does.
bool rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // A file system without that kind of rename: a second link to the file,
  // which fails on any existing name, then the temporary name goes.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS) return false;
  // Nor links (FAT): the name is checked first, then taken.
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(to, ec))) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

DownloadFile::DownloadFile(std::filesystem::path folder, std::string_view name)
    : folder_(std::move(folder)), name_(safe_download_name(name)) {}

DownloadFile::~DownloadFile() { discard(); }

void DownloadFile::discard() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!committed_ && !temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

std::string DownloadFile::failure(int error) const {
  return "Could not save " + name_ + " in " + folder_.string() + ": " + reason(error);
}

std::unexpected<std::string> DownloadFile::fail(std::string error) noexcept {
  discard();
  failed_ = error;
  return std::unexpected(std::move(error));
}

std::expected<void, std::string> DownloadFile::open() {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) return fail("Could not create the Downloads folder " + folder_.string() + ": " + ec.message());
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::filesystem::path candidate = folder_ / temporary_name();
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      temporary_ = candidate;
      return {};
    }
    if (errno != EEXIST) return fail(failure(errno));
  }
  return fail(failure(EEXIST));
}

std::expected<void, std::string> DownloadFile::write(std::string_view bytes) {
  if (!failed_.empty()) return std::unexpected(failed_);
  if (committed_) return std::unexpected(failure(EBADF));
  if (fd_ < 0) {
    if (auto opened = open(); !opened) return opened;
  }
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(failure(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<std::string, std::string> DownloadFile::commit() {
  if (!failed_.empty()) return std::unexpected(failed_);
  if (committed_) return std::unexpected(failure(EBADF));
  if (fd_ < 0) {
    if (auto opened = open(); !opened) return std::unexpected(opened.error());  // nothing written: an empty file
  }
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) return fail(failure(errno));
  for (int n = 0; n <= kMaxDownloadNumber; ++n) {
    const std::string candidate = n == 0 ? name_ : numbered_download_name(name_, n);
    if (rename_without_replacing(temporary_, folder_ / candidate)) {
      committed_ = true;
      return candidate;
    }
    if (errno != EEXIST) return fail(failure(errno));
  }
  return fail("No free file name for " + name_);
}

}  // namespace ventalora::app
