#pragma once
// The page's "hr-data" and "power-data" payloads of the sensor records.
#include "ble/cycling_power.h"
#include "ble/heart_rate.h"
#include "json/event_payloads.h"

namespace ventalora::ble {

// Heart rate, contact and RR intervals; the energy is not shown.
json::HrData hr_payload(const HeartRateMeasurement& m);

// Power, cadence and pedal balance.
json::PowerData power_payload(const CyclingPowerMeasurement& m);

}  // namespace ventalora::ble
