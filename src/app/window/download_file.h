#pragma once
// A file the back end saves into the user's Downloads folder itself (a
// session export, written without passing through the page). It is written
// under a hidden temporary name in that folder and takes its own name only
// once it is complete, so a failed or interrupted export never leaves a part
// file under the name the user looks for. The name follows the rules of the
// page's downloads (downloads.h): made into one safe file name, and never
// replacing an existing file ("name (1).ext", "name (2).ext", ...), also when
// another file takes the name while this one is being written.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace ventalora::app {

class DownloadFile {
 public:
  // `folder`: the Downloads folder; created when missing. `name`: the file
  // name wanted, made safe with safe_download_name.
  DownloadFile(std::filesystem::path folder, std::string_view name);
  // A file not committed is removed.
  ~DownloadFile();
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  // Appends `bytes`. The first call creates the folder and the temporary
  // file, so nothing is created for an export that fails before its first
  // piece. Errors: "Could not create the Downloads folder {folder}: {reason}",
  // "Could not save {name} in {folder}: {reason}".
  std::expected<void, std::string> write(std::string_view bytes);

  // Closes the file and gives it the first free name of name, "name (1)",
  // ...; the name given. Errors: "Could not save {name} in {folder}:
  // {reason}", "No free file name for {name}". On failure the temporary
  // file is removed. After a failure (of a write or of the commit) every
  // later call answers that failure again.
  std::expected<std::string, std::string> commit();

  // The name wanted, as made safe.
  const std::string& name() const { return name_; }

 private:
  std::expected<void, std::string> open();
  std::string failure(int error) const;
  // Removes the temporary file and keeps `error` for the calls to come.
  std::unexpected<std::string> fail(std::string error) noexcept;
  void discard() noexcept;

  std::filesystem::path folder_;
  std::string name_;
  std::filesystem::path temporary_;  // empty until the first write
  int fd_ = -1;
  bool committed_ = false;
  std::string failed_;  // the failure that ended it, if any
};

}  // namespace ventalora::app
