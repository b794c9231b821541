#include "app/commands/vo2master_settings_loader.h"

#include <optional>
#include <string_view>

#include "ble/vo2master_settings.h"
#include "db/store.h"

namespace ventalora::app {

namespace {

// The stored value; a database error counts as absent.
std::optional<std::string> stored(const db::Store& store, const std::string& key) {
  auto value = store.get_app_state(key);
  if (!value) return std::nullopt;
  return std::move(*value);
}

}  // namespace

std::pair<std::uint8_t, std::uint8_t> load_vo2master_settings(const std::string& db_path) {
  const db::Store store{db_path};
  const auto venturi = stored(store, "vo2master.venturi");
  const auto mask = stored(store, "vo2master.mask");
  auto view = [](const std::optional<std::string>& s) -> std::optional<std::string_view> {
    if (!s) return std::nullopt;
    return std::string_view(*s);
  };
  return ble::parse_vo2master_settings(view(venturi), view(mask));
}

}  // namespace ventalora::app
