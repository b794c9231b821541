// The Qt Bluetooth backend against a BlueZ stand-in (python3-dbusmock's
// bluez5 template with a GATT table, tests/ble/qt/mock_bluez.py) on a private
// system bus: adapters, a scan, connect, discovery, read, write, a
// notification, and the answers once the adapter or BlueZ is gone.
#include <chrono>
#include <future>
#include <memory>

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include "ble/link/characteristics.h"
#include "ble/manager/manager.h"
#include "ble/qt/qt_central.h"
#include "ble/qt/qt_convert.h"
#include "runtime/runtime.h"

namespace ventalora::ble {
namespace {

using namespace std::chrono_literals;

const Uuid kService = *Uuid::parse("fff0");
const Uuid kNotify = *Uuid::parse("fff1");
const Uuid kQuiet = *Uuid::parse("fff2");

// Two sides have to move at once: coroutines run on the runtime's threads, while Qt delivers its
// events on the test thread. Helpers that wait for a coroutine therefore keep processing Qt
// events.
class QtBackend : public ::testing::Test {
 protected:
  // Qt allows one application object per process, so it is created only if none exists, and it
  // stays until the process ends.
  static void SetUpTestSuite() {
    // QCoreApplication keeps a reference to argc and the argv pointer, so both must live as long
    // as the application; hence static.
    static int argc = 1;
    static char name[] = "test_ble_qt";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
  }

  void SetUp() override {
    mock_.setProgram(QStringLiteral("/usr/bin/python3"));
    mock_.setArguments({QStringLiteral(VENTALORA_SOURCE_DIR "/tests/ble/qt/mock_bluez.py")});
    // Errors of the script go straight to the test's output, while its standard output stays a
    // clean channel for the replies read below.
    mock_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mock_.start();
    ASSERT_TRUE(mock_.waitForStarted(10000)) << "python3 with python3-dbusmock is needed";
    // The first line names the private bus. Its prefix, up to and including the equals sign, is 24
    // characters long, and that is what mid(24) cuts off below.
    const QByteArray line = read_line();
    ASSERT_TRUE(line.startsWith("DBUS_SYSTEM_BUS_ADDRESS=")) << line.toStdString();
    // Each test runs in a process of its own (CTest), so the bus Qt opens
    // first is this one.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", line.mid(24).trimmed());
    // Qt takes this as the version of bluetoothd; from 5.42 on it drives LE
    // connections through D-Bus (below that, through kernel sockets).
    qputenv("BLUETOOTH_FORCE_DBUS_LE_VERSION", "5.66");
    // Created last, because both environment variables must be set before Qt opens the bus and
    // looks at the version.
    central = qt::make_qt_central();
  }

  void TearDown() override {
    // The closed input is the signal for the script to end by itself; it is killed only if it is
    // still running after 10 seconds.
    mock_.closeWriteChannel();
    if (!mock_.waitForFinished(10000)) mock_.kill();
  }

  // Waits up to 200 times 100 ms, about 20 seconds, for a full line. If none comes, the text
  // returned fails the prefix check of the caller.
  QByteArray read_line() {
    for (int i = 0; i < 200 && !mock_.canReadLine(); ++i) mock_.waitForReadyRead(100);
    return mock_.readLine();
  }

  // Tells the stand-in to do something and waits until it has.
  void order(const char* command) {
    // Commands are single lines, so the newline is what completes one. Waiting for the reply makes
    // sure that the next step meets the changed state.
    mock_.write(QByteArray(command) + "\n");
    EXPECT_TRUE(read_line().startsWith("done")) << command;
  }

  // Runs a step on the runtime while this thread keeps Qt's events going.
  template <class T>
  T run(boost::asio::awaitable<T> task) {
    auto pending = runtime::spawn_future(rt.executor(), std::move(task));
    // Up to 600 rounds of 50 ms give the 30 seconds named below. Waiting on the future alone would
    // starve the Qt side, and an operation that depends on its events would never finish.
    for (int i = 0; i < 600 && pending.wait_for(50ms) != std::future_status::ready; ++i) {
      QCoreApplication::processEvents();
    }
    EXPECT_EQ(pending.wait_for(0ms), std::future_status::ready) << "no answer within 30 s";
    return pending.get();
  }

  std::optional<runtime::Receiver<Notification>> open_stream(const PeripheralHandle& p) {
    // The handle is captured by value, and the lambda itself stays alive until run returns, which
    // the coroutine needs because it reads its captures from the lambda.
    auto open = [p]() -> boost::asio::awaitable<std::optional<runtime::Receiver<Notification>>> {
      auto stream = co_await p->notifications();
      // The error text is dropped here; the tests only need to know whether there is a stream.
      if (!stream) co_return std::nullopt;
      co_return std::move(*stream);
    };
    return run(open());
  }

  runtime::Runtime rt{2};
  std::shared_ptr<Central> central;

 private:
  QProcess mock_;
};

TEST_F(QtBackend, FindsTheAdapterAndScansTheDevicesWithNamesAndServices) {
  auto adapters = run(central->adapters());
  ASSERT_TRUE(adapters) << adapters.error();
  ASSERT_EQ(adapters->size(), 1u);
  EXPECT_EQ(adapters->front()->id(), "00:01:02:03:04:05");

  BleManager manager(central);
  // No manual clock is passed to this manager, so the second is real time in which the devices can
  // be announced.
  auto scanned = run(manager.scan(1));
  ASSERT_TRUE(scanned) << scanned.error();
  EXPECT_TRUE(scanned->scanning);
  // Sorted by id because the order in which the backend reports the devices is not part of the
  // test.
  std::map<std::string, DeviceInfo> by_id;
  for (const DeviceInfo& d : scanned->devices) by_id[d.id] = d;
  // Checked before the lookups, and the whole list is printed on failure, so a missing or extra
  // device can be seen at once.
  ASSERT_EQ(by_id.size(), 3u) << json::to_text(scanned->devices);
  EXPECT_EQ(json::to_text(by_id.at("11:22:33:44:55:66")),
            R"({"id":"11:22:33:44:55:66","name":"KVX1-0042","deviceType":"Kvx1","rssi":-61,"connected":false,)"
            R"("battery":null,"firmwareVersion":null,"serialNumber":null,"hasFtms":false})");
  EXPECT_EQ(by_id.at("11:22:33:44:55:77").device_type, DeviceType::HeartRate);
  EXPECT_EQ(by_id.at("11:22:33:44:55:77").name, "Strap");
  const DeviceInfo& trainer = by_id.at("11:22:33:44:55:88");  // unnamed, Fitness Machine as service data
  EXPECT_EQ(trainer.name, "Smart Trainer");
  EXPECT_TRUE(trainer.has_ftms);
}

TEST_F(QtBackend, ConnectsDiscoversReadsWritesAndNotifies) {
  auto adapters = run(central->adapters());
  ASSERT_TRUE(adapters && !adapters->empty());
  AdapterHandle hci0 = adapters->front();
  ASSERT_TRUE(run(hci0->start_scan()));
  // Listed while the scan is still running; the handle found here is kept and used after the scan
  // has stopped.
  auto peripherals = run(hci0->peripherals());
  ASSERT_TRUE(peripherals);
  PeripheralHandle kvx1;
  for (const auto& p : *peripherals) {
    if (p->id() == "11:22:33:44:55:66") kvx1 = p;
  }
  ASSERT_TRUE(kvx1);
  ASSERT_TRUE(run(hci0->stop_scan()));

  auto connected = run(kvx1->connect());
  ASSERT_TRUE(connected) << connected.error();
  EXPECT_EQ(run(kvx1->is_connected()), true);
  auto discovered = run(kvx1->discover_services());
  ASSERT_TRUE(discovered) << discovered.error();
  auto notify_char = find_characteristic(*kvx1, kNotify);
  auto quiet_char = find_characteristic(*kvx1, kQuiet);
  ASSERT_TRUE(notify_char) << notify_char.error();
  ASSERT_TRUE(quiet_char) << quiet_char.error();
  EXPECT_EQ(notify_char->service, kService);
  // Compared for equality, so a property that is lost or added in the conversion from Qt's flags
  // would fail as well.
  EXPECT_EQ(notify_char->properties, props::kRead | props::kWrite | props::kNotify);
  EXPECT_EQ(quiet_char->properties, props::kWriteWithoutResponse);

  auto value = run(kvx1->read(*notify_char));
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(*value, std::vector<std::uint8_t>{0x2a});

  // The stream is opened before subscribing and writing, so the reply to the first write cannot
  // slip past it.
  auto stream = open_stream(kvx1);
  ASSERT_TRUE(stream);
  auto subscribed = run(kvx1->subscribe(*notify_char));
  ASSERT_TRUE(subscribed) << subscribed.error();
  const std::uint8_t command[] = {0x07, 0x01};
  auto written = run(kvx1->write(*notify_char, command, WriteType::with_response));
  ASSERT_TRUE(written) << written.error();
  auto reply = run(stream->recv());
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, (Notification{kNotify, {'a', 'c', 'k', 0x07, 0x01}}));
  // This notification has no write before it; the argument is hexadecimal and arrives as the two
  // bytes 5a and 5b.
  order("notify 5a5b");
  EXPECT_EQ(run(stream->recv()), (Notification{kNotify, {0x5a, 0x5b}}));
  // This characteristic offers only writes without response, so the write type has to match.
  EXPECT_TRUE(run(kvx1->write(*quiet_char, command, WriteType::without_response)));

  EXPECT_TRUE(run(kvx1->unsubscribe(*notify_char)));
  EXPECT_TRUE(run(kvx1->disconnect()));
  EXPECT_EQ(run(kvx1->is_connected()), false);
  EXPECT_FALSE(run(stream->recv()));  // the stream ended with the link
}

// The steps build on each other and cannot be reordered: first the power goes, then the adapter,
// then BlueZ itself, while the same manager keeps scanning.
TEST_F(QtBackend, AnAdapterSwitchedOffDoesNotScanAndWithoutItOrBluezThereIsNone) {
  BleManager manager(central);
  auto on = run(manager.scan(0));
  ASSERT_TRUE(on);
  EXPECT_TRUE(on->scanning);
  order("power-off");
  // A switched-off adapter is still listed, so the scan succeeds with an empty list; only the
  // removed one below turns it into an error.
  auto off = run(manager.scan(0));
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->scanning);  // the probe answers false for it
  EXPECT_TRUE(off->devices.empty());
  order("remove-adapter");
  auto none = run(manager.scan(0));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "No Bluetooth adapter found. Please turn on Bluetooth.");
  order("stop-bluez");
  auto gone = run(manager.scan(0));
  ASSERT_FALSE(gone);
  // Only the start of the text is checked, because the rest may carry a reason that comes from the
  // bus.
  EXPECT_TRUE(gone.error().starts_with("No Bluetooth adapter found")) << gone.error();
}

TEST(QtConvert, UuidsKeepTheirBytes) {
  const Uuid u = *Uuid::parse("6e400001-b5a3-f393-e0a9-e50e24dcca9e");
  // Compared with a value that Qt parsed itself. The round trip alone would also pass if both
  // directions swapped the bytes in the same way.
  EXPECT_EQ(qt::to_qt(u), QBluetoothUuid(QStringLiteral("{6e400001-b5a3-f393-e0a9-e50e24dcca9e}")));
  EXPECT_EQ(qt::from_qt(qt::to_qt(u)), u);
  // Qt's 16-bit constructor must lead to the same full UUID as the short form on this side.
  EXPECT_EQ(qt::from_qt(QBluetoothUuid(quint16(0x180D))), Uuid::sig(0x180D));
}

}  // namespace
}  // namespace ventalora::ble
