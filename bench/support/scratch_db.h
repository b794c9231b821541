#pragma once
// Migrated databases in a fresh temporary folder, removed with the folder when
// the object goes away. The folder is made under TMPDIR (or /tmp): point TMPDIR
// at the file system to measure (a RAM-backed one makes every flush free).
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
    path_ = add_database("ventalora.db");
  }
  ~ScratchDb() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ScratchDb(const ScratchDb&) = delete;
  ScratchDb& operator=(const ScratchDb&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  // The first database, "ventalora.db".
  const std::string& path() const { return path_; }

  // Another migrated database beside the first one (same folder, same file system).
  std::string add_database(const std::string& name) const {
    std::string path = (dir_ / name).string();
    if (auto opened = db::Store::open(path); !opened) throw std::runtime_error(opened.error());
    return path;
  }

 private:
  std::filesystem::path dir_;
  std::string path_;
};

// A person with one session in the database at `path`; returns the session id.
inline std::string add_session(const std::string& path, const std::string& name = "Bench") {
  const db::Store store{path};
  auto person = store.create_person({.name = name, .avatar_color = "#3B82F6"});
  if (!person) throw std::runtime_error(person.error());
  auto session = store.create_session({.person_id = person->id, .name = name, .activity_type = "cycling"});
  if (!session) throw std::runtime_error(session.error());
  return session->id;
}

}  // namespace ventalora::bench_support
