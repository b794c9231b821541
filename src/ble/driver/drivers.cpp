/*
 * Empty answers for analysers without these reports, defined here because std::optional needs both
 * status types complete.
 */
#include "ble/driver/drivers.h"

#include "ble/kvx1/kvx1_status.h"
#include "ble/vo2master/vo2master_status.h"

namespace ventalora::ble {

boost::asio::awaitable<std::optional<Kvx1SensorStatus>> AnalyserDriver::sensor_status() { co_return std::nullopt; }

std::optional<runtime::Receiver<Vo2MasterStatusUpdate>> AnalyserDriver::take_status_updates() { return std::nullopt; }

}  // namespace ventalora::ble
