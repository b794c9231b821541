/*
 * Passes one registry through the seven area functions in turn; bodies are kept by name, and a
 * name claimed twice throws.
 */
#include "app/command_bodies.h"

namespace ventalora::app {

void register_command_bodies(CommandRegistry& registry) {
  register_ant_commands(registry);
  register_person_commands(registry);
  register_session_commands(registry);
  register_export_commands(registry);
  register_settings_commands(registry);
  register_live_commands(registry);
  register_demo_commands(registry);
}

}  // namespace ventalora::app
