/*
 * Searches or flattens the services a peripheral reports, returning copies that do not depend on
 * the peripheral's own list.
 */
#include "ble/link/characteristics.h"

namespace ventalora::ble {

std::expected<Characteristic, std::string> find_characteristic(const Peripheral& peripheral, const Uuid& uuid) {
  for (const Service& service : peripheral.services()) {
    for (const Characteristic& c : service.characteristics) {
      // Returning at the first match means a duplicate UUID in a later service is not reached.
      if (c.uuid == uuid) return c;
    }
  }
  return std::unexpected("Characteristic " + uuid.text() + " not found");
}

std::vector<Characteristic> list_characteristics(const Peripheral& peripheral) {
  std::vector<Characteristic> out;
  for (const Service& service : peripheral.services()) {
    out.insert(out.end(), service.characteristics.begin(), service.characteristics.end());
  }
  return out;
}

}  // namespace ventalora::ble
