#pragma once
// The commands of the interface, gathered from the command areas. Each area
// file in this folder holds its commands' rows (name, mode, arguments, body)
// and hands them out through its function below. To add an area: write
// src/app/commands/AREA.cpp with its function, declare it here and list it
// in command_table.cpp.
#include <span>
#include <vector>

#include "app/dispatch/command_row.h"

namespace ventalora::app {

// Every command, area by area. Built and checked (check_command_table) once,
// on first use; setup builds it at start-up. Throws std::logic_error naming
// the fault when the check fails, a fault of the build.
std::span<const CommandRow> command_table();

std::vector<CommandRow> person_commands();        // persons.cpp
std::vector<CommandRow> session_commands();       // sessions.cpp
std::vector<CommandRow> export_commands();        // exports.cpp
std::vector<CommandRow> license_commands();       // licenses.cpp
std::vector<CommandRow> live_commands();          // live.cpp
std::vector<CommandRow> demo_commands();          // demo.cpp
std::vector<CommandRow> ble_commands();           // ble.cpp
std::vector<CommandRow> vo2master_commands();     // vo2master.cpp
std::vector<CommandRow> calibration_commands();   // calibration.cpp
std::vector<CommandRow> trainer_commands();       // trainer.cpp
std::vector<CommandRow> ant_commands();           // ant.cpp

}  // namespace ventalora::app
