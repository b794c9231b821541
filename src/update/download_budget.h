#pragma once
// The most an update download may bring: a release file larger than this, or
// a server that keeps sending, ends the download with a clear text.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace ventalora::update {

inline constexpr std::uint64_t kMaxUpdateBytes = 256ull * 1024 * 1024;

class DownloadBudget {
 public:
  explicit DownloadBudget(std::uint64_t limit = kMaxUpdateBytes) : limit_(limit) {}

  // The length the server announced, when it did.
  std::expected<void, std::string> start(std::optional<std::uint64_t> announced);
  // Each piece as it arrives.
  std::expected<void, std::string> add(std::uint64_t piece);
  // At the end: all that was announced has arrived.
  std::expected<void, std::string> finish() const;

  std::uint64_t received() const { return received_; }

 private:
  std::string too_large() const;

  std::uint64_t limit_;
  std::optional<std::uint64_t> announced_;
  std::uint64_t received_ = 0;
};

}  // namespace ventalora::update
