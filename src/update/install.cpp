/*
 * Swaps a program file for new bytes by way of a temporary file in the same folder.
 * replace_program_file repeats check_replaceable, then writes, sets the mode, flushes, closes and
 * renames, and a step runs only when the one before it succeeded. Between the creation of the
 * temporary file and the rename, an error removes that file again. The system errors it reports go
 * through failure, which chooses between the read-only text and a text that names the step.
 */
#include "update/install.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ventalora::update {

namespace {

bool read_only_error(int err) { return err == EACCES || err == EPERM || err == EROFS; }

std::string system_text(int err) { return std::strerror(err); }

std::expected<void, std::string> failure(const std::filesystem::path& program, std::string_view what, int err) {
  if (read_only_error(err)) return std::unexpected(read_only_install_text(program));
  return std::unexpected("Could not install the update (" + std::string(what) + "): " + system_text(err));
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace

std::string read_only_install_text(const std::filesystem::path& program) {
  return "Ventalora cannot replace its program file " + program.string() +
         ": it is installed read-only (for example by a package manager). Update it with your package manager.";
}

// The path must carry its folder: for a bare file name parent_path() is empty and the access check
// fails.
std::expected<void, std::string> check_replaceable(const std::filesystem::path& program) {
  struct stat st {};
  if (::stat(program.c_str(), &st) != 0) return failure(program, "reading the program file", errno);
  if (!S_ISREG(st.st_mode)) {
    return std::unexpected("Could not install the update: " + program.string() + " is not a regular file");
  }
  // Writing beside the program and renaming over it needs the folder writable.
  if (::access(program.parent_path().c_str(), W_OK | X_OK) != 0) return failure(program, "checking the folder", errno);
  return {};
}

std::expected<void, std::string> replace_program_file(const std::filesystem::path& program,
                                                      std::span<const std::uint8_t> release) {
  if (auto ok = check_replaceable(program); !ok) return ok;
  struct stat st {};
  if (::stat(program.c_str(), &st) != 0) return failure(program, "reading the program file", errno);

  // mkstemp replaces the six X in place, so it needs the string's own buffer. For /opt/app/tool
  // the name starts with /opt/app/.tool.update-
  std::string temp = (program.parent_path() / ("." + program.filename().string() + ".update-XXXXXX")).string();
  Fd fd(::mkstemp(temp.data()));
  if (fd.get() < 0) return failure(program, "creating the new file", errno);
  // errno comes in as an argument, so it is read before unlink can change it.
  const auto give_up = [&](std::string_view what, int err) {
    ::unlink(temp.c_str());
    return failure(program, what, err);
  };

  std::size_t written = 0;
  while (written < release.size()) {
    const ssize_t n = ::write(fd.get(), release.data() + written, release.size() - written);
    if (n < 0) {
      // A signal that arrived before a byte was written is no failure; the same range is tried
      // again. A short write moves on by n only.
      if (errno == EINTR) continue;
      return give_up("writing the new file", errno);
    }
    written += static_cast<std::size_t>(n);
  }
  // mkstemp creates the file for its owner alone, so the old mode has to be carried over. Execute
  // is added for the owner and for whoever may read: 0640 becomes 0750 and 0644 becomes 0755.
  const mode_t mode = (st.st_mode & 07777) | S_IXUSR | ((st.st_mode & S_IRGRP) ? S_IXGRP : 0) |
                      ((st.st_mode & S_IROTH) ? S_IXOTH : 0);
  if (::fchmod(fd.get(), mode) != 0) return give_up("setting its permissions", errno);
  if (::fsync(fd.get()) != 0) return give_up("flushing the new file", errno);
  // release() comes first so that the destructor does not close the same number again after a
  // failed close.
  if (::close(fd.release()) != 0) return give_up("closing the new file", errno);
  if (::rename(temp.c_str(), program.c_str()) != 0) return give_up("replacing the program file", errno);

  // The rename itself reaches the disk with the folder's entry.
  Fd dir(::open(program.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The program is already replaced at this point, so a folder that cannot be opened or flushed is
  // not reported as a failure.
  if (dir.get() >= 0) ::fsync(dir.get());
  return {};
}

}  // namespace ventalora::update
