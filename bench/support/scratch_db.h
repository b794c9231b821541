#pragma once
// A migrated database in a fresh temporary folder, removed with the folder
// when the object goes away.
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "db/store.h"

namespace ventalora::bench_support {

class ScratchDb {
 public:
  explicit ScratchDb(const std::string& prefix) {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / (prefix + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "ventalora.db").string();
    if (auto opened = db::Store::open(path_); !opened) throw std::runtime_error(opened.error());
  }
  ~ScratchDb() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ScratchDb(const ScratchDb&) = delete;
  ScratchDb& operator=(const ScratchDb&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  const std::string& path() const { return path_; }

 private:
  std::filesystem::path dir_;
  std::string path_;
};

}  // namespace ventalora::bench_support
