#pragma once
// Command tables for dispatcher tests: the program's rows (names, modes, what
// they use, arguments) with bodies of the test instead of the real ones.
#include <span>
#include <vector>

#include "app/dispatch/command_row.h"

namespace ventalora::test {

// A copy of `table` in which every sync row runs `sync` and every async row
// `async` on its decoded values; an empty function leaves the row without a
// body.
inline std::vector<app::CommandRow> with_bodies(std::span<const app::CommandRow> table, const app::SyncRun& sync,
                                                const app::AsyncRun& async) {
  std::vector<app::CommandRow> rows(table.begin(), table.end());
  for (app::CommandRow& row : rows) {
    row.sync = row.mode == app::CommandMode::sync ? sync : app::SyncRun{};
    row.async = row.mode == app::CommandMode::async ? async : app::AsyncRun{};
  }
  return rows;
}

}  // namespace ventalora::test
