/*
 * Joins the rows of the command areas into one table, checks it as a whole and keeps it for the
 * rest of the run.
 */
#include "app/commands/command_table.h"

#include <stdexcept>
#include <string>

#include "app/dispatch/table_check.h"

namespace ventalora::app {

namespace {

std::vector<CommandRow> gather() {
  std::vector<CommandRow> rows;
  for (auto area : {person_commands, session_commands, export_commands, license_commands, live_commands,
                    demo_commands, ble_commands, vo2master_commands, calibration_commands, trainer_commands,
                    ant_commands}) {
    for (CommandRow& row : area()) rows.push_back(std::move(row));
  }
  if (auto checked = check_command_table(rows); !checked) {
    throw std::logic_error("the command table is faulty: " + checked.error());
  }
  return rows;
}

}  // namespace

std::span<const CommandRow> command_table() {
  // If gather throws, rows stays unset and the next call builds again. Once built it never
  // changes, so the returned spans stay valid.
  static const std::vector<CommandRow> rows = gather();
  return rows;
}

}  // namespace ventalora::app
