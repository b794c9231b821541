#include "app/lifecycle.h"

#include <system_error>

#include "db/store.h"
#include "log/log.h"

namespace ventalora::app {

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    char32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      return false;
    }
    i += len;
  }
  return true;
}

std::expected<std::shared_ptr<AppState>, std::string> setup_app(const SetupDeps& deps) {
  auto logger = log::get(log::kApp);

  auto dir = deps.app_data_dir();
  if (!dir) return std::unexpected("Failed to get app data dir: " + dir.error());

  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  if (ec) return std::unexpected("Failed to create app data dir: " + ec.message());

  auto db_file = *dir / kDatabaseFileName;
  const std::string& bytes = db_file.native();
  if (!is_valid_utf8(bytes)) return std::unexpected(std::string("App data path contains invalid UTF-8"));
  std::string db_path = bytes;

  if (auto opened = db::Store::open(db_path); !opened) {
    return std::unexpected("Failed to initialize database: " + opened.error());
  }

  std::unique_ptr<ant::AntManager> ant;
  auto open_ant = deps.open_ant ? deps.open_ant : [] { return ant::AntManager::create(); };
  if (auto created = open_ant()) {
    ant = std::move(*created);
    logger->info("ANT+ manager initialized at startup");
  } else {
    logger->info("ANT+ not available at startup: {}", created.error());
  }

  auto state = std::make_shared<AppState>();
  state->db_path = db_path;
  state->ble_manager = make_cell<ble::BleManager>();
  state->ant_manager = make_cell<std::unique_ptr<ant::AntManager>>(std::move(ant));
  state->current_session_id = make_cell<std::optional<std::string>>();
  state->live_clock = make_cell<std::optional<std::chrono::steady_clock::time_point>>();
  state->recording = std::make_shared<std::atomic<bool>>(false);
  state->metabolic_model = make_cell<std::optional<calc::MetabolicModel>>();

  logger->info("Ventalora started. Database: {}", db_path);
  return state;
}

std::string fatal_setup_text(std::string_view error) {
  std::string text = "Failed to setup app: error encountered during setup hook: ";
  text += error;
  return text;
}

void on_exit(AppState& state) {
  auto logger = log::get(log::kApp);
  logger->info("App shutting down \u2014 releasing devices...");
  if (state.ant_manager) {
    if (auto slot = state.ant_manager->try_lock()) {
      std::unique_ptr<ant::AntManager> manager = std::move(**slot);
      manager.reset();  // its destructor stops the I/O thread without waiting
    }
  }
  logger->info("Shutdown complete");
}

}  // namespace ventalora::app
