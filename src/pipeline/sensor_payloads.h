#pragma once
// The page's "hr-data" and "power-data" payloads of the sensor records.
#include "ble/sensors/cycling_power.h"
#include "ble/sensors/heart_rate.h"
#include "json/event_payloads.h"

namespace ventalora::pipeline {

// Heart rate, contact and RR intervals; the energy is not shown.
json::HrData hr_payload(const ble::HeartRateMeasurement& m);

// Power, cadence and pedal balance.
json::PowerData power_payload(const ble::CyclingPowerMeasurement& m);

}  // namespace ventalora::pipeline
