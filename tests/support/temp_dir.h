#pragma once
// A fresh folder under the system temporary directory, removed with everything
// in it when the object goes away.
#include <filesystem>
#include <string>

namespace ventalora::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Path of a file named `name` inside the folder, as UTF-8 text.
  std::string file(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace ventalora::testing
