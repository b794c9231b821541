#pragma once
// Between Qt Bluetooth's types and ours.
#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>
#include <QByteArray>

#include "ble/link/link.h"

namespace ventalora::ble::qt {

Uuid from_qt(const QBluetoothUuid& u);
QBluetoothUuid to_qt(const Uuid& u);
std::vector<std::uint8_t> bytes_of(const QByteArray& a);
QByteArray byte_array(std::span<const std::uint8_t> bytes);

// The advertised name, services, service data and signal strength (Qt
// reports 0 for an unknown strength).
Advertisement advertisement_of(const QBluetoothDeviceInfo& info);

}  // namespace ventalora::ble::qt
