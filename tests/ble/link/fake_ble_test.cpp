// The fake peripherals behave as the drivers' tests rely on.
#include <gtest/gtest.h>

#include "runtime/runtime.h"
#include "support/fake_ble.h"

namespace ventalora::testing {
namespace {

// Short 16-bit numbers expand to full UUIDs, which is the form the error texts below show: 0x2A63
// reads 00002a63-0000-1000-8000-00805f9b34fb.
const ble::Uuid kService = ble::Uuid::sig(0x1818);
const ble::Uuid kMeasurement = ble::Uuid::sig(0x2A63);
const ble::Uuid kControl = ble::Uuid::sig(0x2A66);

class FakeBle : public ::testing::Test {
 protected:
  // Blocks the test thread until the coroutine has finished on the runtime's executor, so the
  // steps of a test run strictly one after another.
  template <class T>
  T run(boost::asio::awaitable<T> task) {
    return runtime::block_on(rt.executor(), std::move(task));
  }
  // Searches the services the peripheral reports, so it is meant for use after discover_services.
  // A miss is recorded as a failure but does not stop the test: the caller goes on with an empty
  // characteristic.
  ble::Characteristic characteristic(const ble::Uuid& uuid) {
    for (const auto& s : meter->services()) {
      for (const auto& c : s.characteristics) {
        if (c.uuid == uuid) return c;
      }
    }
    ADD_FAILURE() << "not discovered";
    return {};
  }

  // A notification stream; none when it could not be opened.
  std::optional<runtime::Receiver<ble::Notification>> open_stream() {
    // The coroutine reaches this through the lambda object, so that object has to outlive it.
    // Naming it open keeps it alive until run returns.
    auto open = [this]() -> boost::asio::awaitable<std::optional<runtime::Receiver<ble::Notification>>> {
      auto stream = co_await meter->notifications();
      if (!stream) co_return std::nullopt;
      co_return std::move(*stream);
    };
    return run(open());
  }

  runtime::Runtime rt{2};
  std::shared_ptr<FakePeripheral> meter = std::make_shared<FakePeripheral>("AA:BB:CC:DD:EE:01");
};

TEST_F(FakeBle, EveryStreamSeesEveryNotificationOfSubscribedCharacteristicsUntilTheLinkDrops) {
  meter->add_characteristic(kService, kMeasurement, ble::props::kNotify)
      .add_characteristic(kService, kControl, ble::props::kWrite | ble::props::kIndicate);
  // Answers from inside the write: a request starting with 0x0C comes back as the notification 80
  // 0C 01.
  meter->on_write(kControl, [](FakePeripheral& p, std::span<const std::uint8_t> bytes) {
    p.notify(kControl, {0x80, bytes[0], 0x01});
  });
  ASSERT_TRUE(run(meter->connect()));
  ASSERT_TRUE(run(meter->discover_services()));
  auto first = open_stream();
  auto second = open_stream();
  ASSERT_TRUE(first && second);

  EXPECT_FALSE(meter->notify(kMeasurement, {0x00}));  // not subscribed yet
  ASSERT_TRUE(run(meter->subscribe(characteristic(kMeasurement))));
  ASSERT_TRUE(run(meter->subscribe(characteristic(kControl))));
  EXPECT_TRUE(meter->notify(kMeasurement, {0x00, 0x00, 0xC8, 0x00}));
  const std::uint8_t request[] = {0x0C};
  ASSERT_TRUE(run(meter->write(characteristic(kControl), request, ble::WriteType::with_response)));

  // try_recv does not wait, so both values must already be queued. The refused {0x00} is not among
  // them: a notification sent before subscribing is dropped, not held back.
  for (auto* stream : {&*first, &*second}) {
    EXPECT_EQ(stream->try_recv(), (ble::Notification{kMeasurement, {0x00, 0x00, 0xC8, 0x00}}));
    EXPECT_EQ(stream->try_recv(), (ble::Notification{kControl, {0x80, 0x0C, 0x01}}));
  }
  meter->drop_connection();
  EXPECT_FALSE(run(first->recv()));  // the stream has ended
  // The write is still the last call recorded, so neither the notifications nor the dropped link
  // adds one.
  EXPECT_EQ(meter->calls().back(), (BleCall{"write", "AA:BB:CC:DD:EE:01", kControl, {0x0C}}));
}

TEST_F(FakeBle, RefusesWhatAPlatformWouldRefuse) {
  meter->add_characteristic(kService, kMeasurement, ble::props::kNotify);
  // Built by hand, because the first calls below are made before discovery.
  const ble::Characteristic c{kMeasurement, kService, ble::props::kNotify};
  EXPECT_EQ(run(meter->read(c)).error(), "Not connected");
  ASSERT_TRUE(run(meter->connect()));
  EXPECT_EQ(run(meter->subscribe(c)).error(), "Characteristic 00002a63-0000-1000-8000-00805f9b34fb not discovered");
  ASSERT_TRUE(run(meter->discover_services()));
  EXPECT_EQ(run(meter->read(c)).error(), "Characteristic 00002a63-0000-1000-8000-00805f9b34fb does not permit read");
  const std::uint8_t bytes[] = {1};
  EXPECT_EQ(run(meter->write(c, bytes, ble::WriteType::without_response)).error(),
            "Characteristic 00002a63-0000-1000-8000-00805f9b34fb does not permit write_without_response");
  // Subscribing is permitted at this point, so the error can come only from the scripted failure.
  meter->fail_next("subscribe", "Operation failed with ATT error: 0x0e");
  EXPECT_EQ(run(meter->subscribe(c)).error(), "Operation failed with ATT error: 0x0e");
  EXPECT_TRUE(run(meter->subscribe(c)));  // only the next call failed
  meter->set_value(kMeasurement, {1, 2});
}

}  // namespace
}  // namespace ventalora::testing
