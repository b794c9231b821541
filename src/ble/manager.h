#pragma once
// The one Bluetooth device manager. It starts empty: no analyser, no sensors,
// no adapter opened. Devices are added by the Bluetooth commands.

namespace ventalora::ble {

class BleManager {
 public:
  BleManager() = default;
  BleManager(const BleManager&) = delete;
  BleManager& operator=(const BleManager&) = delete;
  BleManager(BleManager&&) = default;
  BleManager& operator=(BleManager&&) = default;
};

}  // namespace ventalora::ble
