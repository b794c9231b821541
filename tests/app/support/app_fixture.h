/*
 * Builds an AppState whose shared cells all exist but hold no ANT+ manager, session id, clock or
 * model, so code under test can lock each of them at once and a fixture fills in just what it
 * needs.
 */
#pragma once
// A complete AppState for tests: empty managers, nothing recorded.
#include <memory>

#include "app/app_state.h"

namespace ventalora::test {

inline std::shared_ptr<app::AppState> make_test_state() {
  auto state = std::make_shared<app::AppState>();
  state->db_path = ":memory:";
  state->ble_manager = runtime::make_shared_cell<ble::BleManager>();
  state->ant_manager = runtime::make_shared_cell<std::unique_ptr<ant::AntManager>>();
  state->current_session_id = runtime::make_shared_cell<std::optional<std::string>>();
  state->live_clock = runtime::make_shared_cell<std::optional<std::chrono::steady_clock::time_point>>();
  state->recording = std::make_shared<std::atomic<bool>>(false);
  state->metabolic_model = runtime::make_shared_cell<std::optional<calc::MetabolicModel>>();
  return state;
}

}  // namespace ventalora::test
