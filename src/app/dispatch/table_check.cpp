/*
 * Walks the table once, in row order, and returns at the first fault, so a table with several
 * faults reports one. The set of names spans the whole table, while the set of keys starts empty
 * for each row: two commands may share a key.
 */
#include "app/dispatch/table_check.h"

#include <set>
#include <string_view>

namespace ventalora::app {

std::expected<void, std::string> check_command_table(std::span<const CommandRow> table) {
  std::set<std::string_view> names;
  for (const CommandRow& row : table) {
    const std::string name(row.name);
    if (row.name.empty()) return std::unexpected(std::string("a command has no name"));
    if (!names.insert(row.name).second) return std::unexpected("command " + name + " is listed twice");
    std::set<std::string_view> keys;
    for (const Param& param : row.params) {
      if (param.key.empty()) return std::unexpected("command " + name + " has an argument without a key");
      if (!keys.insert(param.key).second) {
        return std::unexpected("command " + name + " declares the argument " + std::string(param.key) + " twice");
      }
    }
    // Looks at the slot the mode does not use.
    const bool other_mode = row.mode == CommandMode::sync ? static_cast<bool>(row.async) : static_cast<bool>(row.sync);
    if (other_mode) return std::unexpected("command " + name + " has a body of the other mode");
  }
  return {};
}

}  // namespace ventalora::app
