/*
 * Holds a download to two bounds: a fixed limit and, if the server gave one, the announced length.
 * start comes first and can refuse before a byte is fetched, add counts the pieces as they come,
 * and finish judges the total.
 */
#include "update/download_budget.h"

namespace ventalora::update {

std::string DownloadBudget::too_large() const {
  return "The update download is larger than the " + std::to_string(limit_ / (1024 * 1024)) +
         " MiB an update may have";
}

std::expected<void, std::string> DownloadBudget::start(std::optional<std::uint64_t> announced) {
  announced_ = announced;
  if (announced && *announced > limit_) return std::unexpected(too_large());
  return {};
}

std::expected<void, std::string> DownloadBudget::add(std::uint64_t piece) {
  received_ += piece;
  // The piece is counted before the check, so a total equal to the limit passes and received()
  // includes the piece that went over.
  if (received_ > limit_) return std::unexpected(too_large());
  if (announced_ && received_ > *announced_) {
    return std::unexpected("The update download is longer than the server announced");
  }
  return {};
}

std::expected<void, std::string> DownloadBudget::finish() const {
  if (received_ == 0) return std::unexpected(std::string("The update download is empty"));
  // Without an announced length, a non-empty total passes here.
  if (announced_ && received_ != *announced_) {
    return std::unexpected("The update download ended early: " + std::to_string(received_) + " of " +
                           std::to_string(*announced_) + " bytes arrived");
  }
  return {};
}

}  // namespace ventalora::update
