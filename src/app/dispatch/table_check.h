#pragma once
// The check a command table passes once, when it is built: what the compiler
// cannot see across the areas' files. Every command has a name no other row
// has, every argument a key its command declares once, and a body of its
// row's mode (or none).
#include <expected>
#include <span>
#include <string>

#include "app/dispatch/command_row.h"

namespace ventalora::app {

// The first fault found, as a text naming the command.
std::expected<void, std::string> check_command_table(std::span<const CommandRow> table);

}  // namespace ventalora::app
