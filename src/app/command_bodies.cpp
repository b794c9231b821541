#include "app/command_bodies.h"

namespace ventalora::app {

void register_command_bodies(CommandRegistry& registry) {
  register_ant_commands(registry);
}

}  // namespace ventalora::app
