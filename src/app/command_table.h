#pragma once
// The 47 commands of the interface: name, mode, arguments in decoding order,
// and what else the body receives. Bodies are plugged in separately
// (command_registry.h).
#include <span>
#include <string_view>
#include <vector>

#include "app/command_args.h"

namespace ventalora::app {

enum class CommandMode {
  sync,   // decoded and run on the calling (main) thread before invoke_handler returns
  async,  // decoded and run as a task of the async runtime
};

struct CommandDef {
  std::string_view name;
  CommandMode mode;
  std::vector<Param> params;  // decoding order
  bool takes_state;           // receives AppState (refused when none is managed)
  bool takes_app;             // receives the application handle (events)
};

// All 47 rows in the table's order: the 19 sync ones first.
std::span<const CommandDef> command_table();

// The row whose name is byte for byte `name`; null when there is none.
const CommandDef* find_command(std::string_view name);

}  // namespace ventalora::app
