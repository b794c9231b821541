/*
 * Copies identifiers, byte buffers and advertisements between Qt's types and the program's own, so
 * no result refers to its source's memory.
 */
#include "ble/qt/qt_convert.h"

namespace ventalora::ble::qt {

Uuid from_qt(const QBluetoothUuid& u) {
  const QByteArray raw = u.toRfc4122();  // 16 bytes as written
  Uuid out;
  // Bounded by both sizes, so a shorter array leaves the remaining bytes as Uuid initialises them.
  for (std::size_t i = 0; i < 16 && i < static_cast<std::size_t>(raw.size()); ++i) {
    out.bytes[i] = static_cast<std::uint8_t>(raw[static_cast<qsizetype>(i)]);
  }
  return out;
}

QBluetoothUuid to_qt(const Uuid& u) {
  // RFC 4122 byte order is used in both directions, so from_qt() of the result gives back the same
  // bytes.
  return QBluetoothUuid(QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(u.bytes.data()), 16)));
}

std::vector<std::uint8_t> bytes_of(const QByteArray& a) {
  return std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(a.constData()),
                                   reinterpret_cast<const std::uint8_t*>(a.constData()) + a.size());
}

QByteArray byte_array(std::span<const std::uint8_t> bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

Advertisement advertisement_of(const QBluetoothDeviceInfo& info) {
  Advertisement ad;
  const QString name = info.name();
  // An empty name leaves local_name unset.
  if (!name.isEmpty()) ad.local_name = name.toStdString();
  for (const QBluetoothUuid& u : info.serviceUuids()) ad.services.push_back(from_qt(u));
  for (const QBluetoothUuid& u : info.serviceIds()) ad.service_data.emplace_back(from_qt(u), bytes_of(info.serviceData(u)));
  if (info.rssi() != 0) ad.rssi = info.rssi();
  return ad;
}

}  // namespace ventalora::ble::qt
