#pragma once
// The back end with a VO2 Master: the real driver connected to a scripted
// fake peripheral and put into the device manager's slot, and calls whose
// bodies wait out the driver's 200 ms command pauses on the manual clock.
#include <memory>
#include <string>
#include <thread>

#include "app/support/live_app_fixture.h"
#include "ble/support/fake_vo2master.h"
#include "ble/vo2master/vo2master_device.h"

namespace ventalora::test {

class Vo2MasterApp : public LiveApp {
 protected:
  ~Vo2MasterApp() override {
    if (driver) driver->teardown();
  }

  // Connects a VO2 Master with these size codes and marks it connected in
  // the manager; the call log starts empty after it.
  void connect_vo2master(std::uint8_t venturi = 1, std::uint8_t mask = 3) {
    auto hci0 = central->add_adapter("hci0");
    peripheral = ventalora::testing::add_fake_vo2master(*hci0);
    driver = std::make_shared<ble::Vo2MasterDevice>(venturi, mask, clock);
    driver->set_adapter(hci0);
    auto info = ventalora::testing::drive_vo2master(rt.executor(), *clock,
                                                    driver->connect(ventalora::testing::kVo2MasterId));
    ASSERT_TRUE(info) << info.error();
    auto manager = ctx.state->ble_manager->lock_blocking();
    manager->place_analyser({ble::DeviceType::Vo2Master, true, driver}, *info);
    central->log()->clear();
  }

  // A call whose body waits on the clock: the clock moves on until it answers.
  Answer call_paced(std::string_view name, std::string args = "{}") {
    CallRecorder rec;
    app::invoke_handler(ctx, name, std::move(args), rec.responder());
    while (rec.answers().empty()) {
      if (clock->sleepers() > 0) clock->advance(std::chrono::milliseconds(200));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return rec.answers().front();
  }

  std::shared_ptr<ventalora::testing::FakePeripheral> peripheral;
  std::shared_ptr<ble::Vo2MasterDevice> driver;
};

}  // namespace ventalora::test
