/*
 * Makes a folder under a random name, trying again when a name is taken, and deletes it with its
 * contents on destruction.
 */
#include "support/temp_dir.h"

#include <random>
#include <stdexcept>
#include <system_error>

namespace ventalora::testing {

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("ventalora-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::error_code ec;
    // This returns false for a folder that already exists, so a taken name is skipped and never
    // shared.
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("could not create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return (path_ / name).string(); }

}  // namespace ventalora::testing
