#pragma once
// Scripted KVX-1 and Calibre Bio peripherals on the fake Bluetooth world, and
// the bytes of their breaths, shared by the driver tests, the live pipeline's
// tests and the fake-devices program.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ble/calibre/calibre_protocol.h"
#include "ble/kvx1/kvx1_protocol.h"
#include "support/fake_ble.h"
#include "support/le_bytes.h"

namespace ventalora::testing {

// The KVX-1's own service (the characteristics' base with 00 for digits).
inline const ble::Uuid kKvx1Service{
    {0xa9, 0x35, 0x81, 0x00, 0x51, 0x0e, 0x45, 0x35, 0xa7, 0xd1, 0x7f, 0xeb, 0x88, 0x29, 0x15, 0xe2}};
inline const ble::Uuid kCalibreService{
    {0xe3, 0xd9, 0x70, 0x00, 0x57, 0xeb, 0x4e, 0xbc, 0x96, 0xfe, 0x47, 0xeb, 0x6d, 0xd0, 0x9b, 0x9d}};

// A fraction as a u16 field in units of 1/`per_unit`, rounded.
inline std::uint16_t scaled(double value, double per_unit) {
  return static_cast<std::uint16_t>(value * per_unit + 0.5);
}

// One KVX-1 breath; the defaults are a valid resting breath.
struct Kvx1Breath {
  std::uint16_t n = 0;
  std::uint16_t duration_ms = 3000;
  std::uint16_t expired_ml = 800;
  std::uint16_t inspired_ml = 780;
  double o2_pct = 16.0;
  double co2_pct = 4.0;
  std::uint8_t mode = 1;
};

// The 28-byte BREATH value (1013.2 hPa, gas at 32.0 °C).
inline std::vector<std::uint8_t> kvx1_breath_bytes(const Kvx1Breath& breath) {
  std::vector<std::uint8_t> b(28, 0);
  put_le16(b, 0, breath.n);
  put_le16(b, 6, breath.duration_ms);
  put_le16(b, 8, breath.expired_ml);
  put_le16(b, 10, breath.inspired_ml);
  put_le16(b, 12, scaled(breath.o2_pct, 256));
  put_le16(b, 14, scaled(breath.co2_pct, 256));
  put_le16(b, 18, 10132);
  put_le16(b, 20, 320);
  b[22] = breath.mode;
  return b;
}

// STATUS: warm-up %, flags, firmware state, calibration bits, seconds since
// the fresh-air reference.
inline std::vector<std::uint8_t> kvx1_status_bytes(std::uint8_t warmup_pct, std::uint16_t sec_since_frc,
                                                   std::uint8_t cal_bits = 0x03, std::uint8_t flags = 0x00,
                                                   std::uint8_t fw_state = 0x02) {
  std::vector<std::uint8_t> b{warmup_pct, flags, fw_state, cal_bits, 0, 0, 0, 0};
  put_le16(b, 4, sec_since_frc);
  return b;
}

// One raw sample (15 bytes).
inline std::vector<std::uint8_t> kvx1_raw_bytes(std::uint32_t dev_ms, double o2_pct, double co2_pct,
                                                std::int16_t dp_deci_pa, std::uint8_t phase, std::uint16_t breath_n) {
  std::vector<std::uint8_t> b(15, 0);
  put_le16(b, 0, static_cast<std::uint16_t>(dev_ms & 0xffff));
  put_le16(b, 2, static_cast<std::uint16_t>(dev_ms >> 16));
  put_le16(b, 4, scaled(o2_pct, 256));
  put_le16(b, 6, scaled(co2_pct, 256));
  put_le16(b, 10, static_cast<std::uint16_t>(dp_deci_pa));
  b[12] = phase;
  put_le16(b, 13, breath_n);
  return b;
}

// The KVX-1's GATT table: breath, command, status, firmware and raw samples.
inline void add_kvx1_gatt(FakePeripheral& p, std::string firmware = "2.7.1") {
  using namespace ble::props;
  p.add_characteristic(kKvx1Service, ble::kvx1::kBreath, kNotify)
      .add_characteristic(kKvx1Service, ble::kvx1::kCommand, kWrite | kWriteWithoutResponse)
      .add_characteristic(kKvx1Service, ble::kvx1::kStatus, kNotify)
      .add_characteristic(kKvx1Service, ble::kvx1::kFwVersion, kRead)
      .add_characteristic(kKvx1Service, ble::kvx1::kRaw, kNotify);
  std::vector<std::uint8_t> fw(firmware.begin(), firmware.end());
  fw.insert(fw.end(), {0, 0});  // padded as the device pads it
  p.set_value(ble::kvx1::kFwVersion, std::move(fw));
}

// One Calibre breath. The defaults leave the I:E ratio, temperatures and
// humidities at 0, as the driver tests read them; `resting()` fills them in
// as a breath the pipeline accepts.
struct CalibreBreath {
  std::uint16_t n = 0;
  double o2_pct = 16.40;
  std::uint16_t co2_raw = 18022;  // 4.999 %
  std::uint32_t expired_ml = 800;
  std::uint16_t duration_ms = 4000;
  std::uint16_t ie_ratio_milli = 0;
  std::uint8_t gas_temperature_c = 0;
  std::uint8_t ambient_temperature_c = 0;
  double humidity_pct = 0;
  double ambient_humidity_pct = 0;

  static CalibreBreath resting(std::uint16_t n) {
    return {.n = n, .ie_ratio_milli = 1000, .gas_temperature_c = 32, .ambient_temperature_c = 22,
            .humidity_pct = 95, .ambient_humidity_pct = 50};
  }
};

// The 34-byte breath record (1013.2 hPa).
inline std::vector<std::uint8_t> calibre_breath_bytes(const CalibreBreath& breath) {
  std::vector<std::uint8_t> b(34, 0);
  put_le16(b, 0, breath.n);
  put_le16(b, 17, scaled(breath.o2_pct, 100));
  put_le16(b, 19, breath.co2_raw);
  put_le16(b, 21, static_cast<std::uint16_t>(breath.expired_ml & 0xffff));
  put_le16(b, 23, static_cast<std::uint16_t>(breath.expired_ml >> 16));
  put_le16(b, 25, breath.duration_ms);
  put_le16(b, 14, scaled(breath.humidity_pct, 655.36));
  b[16] = breath.gas_temperature_c;
  put_le16(b, 27, breath.ie_ratio_milli);
  put_le16(b, 29, scaled(breath.ambient_humidity_pct, 655.36));
  b[31] = breath.ambient_temperature_c;
  put_le16(b, 32, 10132);
  return b;
}

// The Calibre's GATT table with its firmware text and a 4.0 V battery.
inline void add_calibre_gatt(FakePeripheral& p) {
  using namespace ble::props;
  p.add_characteristic(kCalibreService, ble::calibre::kCommand, kWrite)
      .add_characteristic(kCalibreService, ble::calibre::kBreath, kNotify)
      .add_characteristic(kCalibreService, ble::calibre::kStatus, kRead | kNotify)
      .add_characteristic(kCalibreService, ble::calibre::kPasscode, kWrite)
      .add_characteristic(ble::Uuid::sig(0x180A), ble::calibre::kFirmwareRevision, kRead);
  p.set_value(ble::calibre::kFirmwareRevision, {' ', '1', '.', '4', ' '});
  p.set_value(ble::calibre::kStatus, {0x00, 0x10});
}

}  // namespace ventalora::testing
