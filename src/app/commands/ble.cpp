// The Bluetooth commands: scanning, connecting and the device status. They
// come with the Bluetooth device layer; until then each answers
// "Command {name} is not available yet" once its arguments are decoded.
#include "app/commands/command_table.h"
#include "app/dispatch/row_builder.h"

namespace ventalora::app {

std::vector<CommandRow> ble_commands() {
  return {
      command<Async>("scan_devices", Uses::state).without_body(),
      command<Async>("check_ble_available", Uses::state).without_body(),
      command<Async>("connect_device", Uses::state_and_events)
          .args(arg<Text>("deviceId"), arg<Text>("deviceType"))
          .without_body(),
      command<Async>("disconnect_device", Uses::state).args(arg<Text>("deviceId")).without_body(),
      command<Async>("get_device_status", Uses::state).without_body(),
      command<Async>("get_kvx1_sensor_status", Uses::state).without_body(),
      command<Async>("debug_power_device", Uses::state).without_body(),
      command<Async>("export_ble_log", Uses::state_and_events).without_body(),
  };
}

}  // namespace ventalora::app
