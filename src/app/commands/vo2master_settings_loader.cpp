#include "app/commands/vo2master_settings_loader.h"

#include <optional>
#include <string_view>

#include "ble/vo2master/vo2master_settings.h"
#include "db/store.h"

namespace ventalora::app {

std::pair<std::uint8_t, std::uint8_t> load_vo2master_settings(const std::string& db_path) {
  const db::Store store{db_path};
  // Both in one read, so a change of both is seen whole or not at all; a
  // database error counts as absent values.
  auto stored = store.get_app_states({std::string(kVo2MasterVenturiKey), std::string(kVo2MasterMaskKey)});
  if (!stored) return ble::parse_vo2master_settings(std::nullopt, std::nullopt);
  // A value that cannot be read counts as absent.
  auto view = [](const std::expected<std::optional<std::string>, std::string>& s) -> std::optional<std::string_view> {
    if (!s || !*s) return std::nullopt;
    return std::string_view(**s);
  };
  return ble::parse_vo2master_settings(view((*stored)[0]), view((*stored)[1]));
}

}  // namespace ventalora::app
