/*
 * Offers the host's Bluetooth adapters and their low-energy scans through Qt. Each call packs its
 * work into a step that run_on() posts to the Bluetooth thread, and the awaiting task resumes with
 * the step's result or, after five seconds, with a time-out error. The central keeps one adapter
 * per address and each adapter one peripheral per address, so repeated listings return the same
 * handles. A scan runs from start_scan() until stop_scan(), and peripherals() reads what the
 * discovery agent has gathered.
 */
#include "ble/qt/qt_central.h"

#include <chrono>
#include <map>

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>

#include "ble/qt/ble_thread.h"
#include "ble/qt/qt_peripheral.h"

namespace ventalora::ble::qt {

namespace {

using namespace std::chrono_literals;
using VoidResult = std::expected<void, std::string>;

// Listing adapters and starting or stopping a scan are short D-Bus exchanges.
constexpr auto kAdapterLimit = 5s;

// Builds the time-out callback for run_on(). It owns its text because it is called later, on the
// Bluetooth thread; T is only the success type the error is wrapped in.
template <class T>
auto fails(std::string text) {
  return [text = std::move(text)]() -> std::expected<T, std::string> { return std::unexpected(text); };
}

// Has to be owned by a shared_ptr, as the steps hold on to it through shared_from_this(). The
// agent and the map of seen devices are touched by the steps alone, which all run on one thread,
// so they need no lock.
class QtAdapter final : public Adapter, public std::enable_shared_from_this<QtAdapter> {
 public:
  QtAdapter(std::shared_ptr<BleThread> thread, QBluetoothAddress address)
      : thread_(std::move(thread)), address_(address), id_(address.toString().toUpper().toStdString()) {}
  ~QtAdapter() override {
    // The last owner may let go on any thread, while a QObject must be deleted on its own;
    // deleteLater() leaves that to the agent's event loop.
    if (agent_ != nullptr) agent_->deleteLater();
  }

  std::string id() const override { return id_; }

  BleResult<void> start_scan() override {
    // Keeps the adapter alive until the step has run, even if the awaiting task has already
    // resumed with a time-out.
    auto self = shared_from_this();
    auto step = [self](Done<VoidResult> done) {
      QBluetoothDeviceDiscoveryAgent* agent = self->agent();
      agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
      // Catches an error that is already set when start() returns; one that turns up later in the
      // scan is not reported through this call.
      if (agent->error() != QBluetoothDeviceDiscoveryAgent::NoError) {
        done(std::unexpected(agent->errorString().toStdString()));
        return;
      }
      done(VoidResult{});
    };
    co_return co_await run_on<VoidResult>(thread_->home(), kAdapterLimit, step, fails<void>("Timed out starting the scan"));
  }

  BleResult<void> stop_scan() override {
    auto self = shared_from_this();
    auto step = [self](Done<VoidResult> done) {
      // Stopping without an agent or a running scan is a success, so callers need not track
      // whether one is active.
      if (self->agent_ != nullptr && self->agent_->isActive()) self->agent_->stop();
      done(VoidResult{});
    };
    co_return co_await run_on<VoidResult>(thread_->home(), kAdapterLimit, step, fails<void>("Timed out stopping the scan"));
  }

  BleResult<std::vector<PeripheralHandle>> peripherals() override {
    using Listed = std::expected<std::vector<PeripheralHandle>, std::string>;
    auto self = shared_from_this();
    auto step = [self](Done<Listed> done) {
      std::vector<PeripheralHandle> out;
      if (self->agent_ != nullptr) {
        for (const QBluetoothDeviceInfo& info : self->agent_->discoveredDevices()) {
          // Devices seen only as classic Bluetooth are left out.
          if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) continue;
          const QString key = info.address().toString();
          // The lookup inserts a null entry for a new address, which is then filled. A known
          // peripheral only gets the fresh advertisement, so its controller and open streams stay
          // as they are.
          auto& known = self->seen_[key];
          if (known) {
            known->update(info);
          } else {
            known = std::make_shared<QtPeripheral>(self->thread_, info, self->address_);
          }
          out.push_back(known);
        }
      }
      done(std::move(out));
    };
    co_return co_await run_on<Listed>(thread_->home(), kAdapterLimit, step,
                                      fails<std::vector<PeripheralHandle>>("Timed out listing the peripherals"));
  }

 private:
  // Bluetooth thread only.
  QBluetoothDeviceDiscoveryAgent* agent() {
    // Created on first use inside a step, which makes the Bluetooth thread the agent's own thread,
    // where its events are handled.
    if (agent_ == nullptr) {
      agent_ = new QBluetoothDeviceDiscoveryAgent(address_);
      agent_->setLowEnergyDiscoveryTimeout(0);  // until stopped
    }
    return agent_;
  }

  std::shared_ptr<BleThread> thread_;
  const QBluetoothAddress address_;
  const std::string id_;
  QBluetoothDeviceDiscoveryAgent* agent_ = nullptr;
  // The same device keeps its handle (and its connection) across scans.
  std::map<QString, std::shared_ptr<QtPeripheral>> seen_;
};

class QtCentral final : public Central {
 public:
  BleResult<std::vector<AdapterHandle>> adapters() override {
    using Listed = std::expected<std::vector<AdapterHandle>, std::string>;
    auto thread = thread_;
    auto step = [thread, this](Done<Listed> done) {
      std::vector<AdapterHandle> out;
      for (const QBluetoothHostInfo& host : QBluetoothLocalDevice::allDevices()) {
        // An adapter that has gone keeps its entry here but is not in the returned list; if it
        // comes back under the same address, callers get the same handle again.
        auto& known = adapters_[host.address().toString()];
        if (!known) known = std::make_shared<QtAdapter>(thread, host.address());
        out.push_back(known);
      }
      done(std::move(out));
    };
    co_return co_await run_on<Listed>(thread_->home(), kAdapterLimit, step,
                                      fails<std::vector<AdapterHandle>>("Timed out listing the adapters"));
  }

 private:
  std::shared_ptr<BleThread> thread_ = std::make_shared<BleThread>();
  // Bluetooth thread only. The same adapter keeps its handle.
  std::map<QString, std::shared_ptr<QtAdapter>> adapters_;
};

}  // namespace

std::shared_ptr<Central> make_qt_central() { return std::make_shared<QtCentral>(); }

}  // namespace ventalora::ble::qt
