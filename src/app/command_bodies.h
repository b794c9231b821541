#pragma once
// One register function per command area; command_bodies.cpp calls them all.
// To plug in an area: add commands_<area>.cpp with its function, declare it
// here and call it from register_command_bodies.
#include "app/command_registry.h"

namespace ventalora::app {

void register_ant_commands(CommandRegistry& registry);   // commands_ant.cpp
void register_live_commands(CommandRegistry& registry);  // commands_live.cpp
void register_demo_commands(CommandRegistry& registry);  // commands_demo.cpp
void register_person_commands(CommandRegistry& registry);    // commands_persons.cpp
void register_session_commands(CommandRegistry& registry);   // commands_sessions.cpp
void register_export_commands(CommandRegistry& registry);    // commands_exports.cpp
void register_settings_commands(CommandRegistry& registry);  // commands_settings.cpp

}  // namespace ventalora::app
