// Showing an exported file: the freedesktop ShowItems call against a mock
// file manager on a private session bus (python3-dbusmock), and the folder
// opened instead when no file manager is on the bus.
#include "platform/file_manager.h"

#include <gtest/gtest.h>

#include <optional>

#include <QDBusConnection>
#include <QProcess>
#include <QTest>

#include "platform/support/application.h"

namespace ventalora::platform {
namespace {

// Runs the mock as a child process and talks to it over its pipes: the first output line carries
// the bus address, and each "calls" written to its input is answered by lines up to "done". The
// address line is consumed when read, so `connect` is meant for one use per object.
class MockFileManager {
 public:
  explicit MockFileManager(bool with_file_manager) {
    process_.setProgram(QStringLiteral("/usr/bin/python3"));
    QStringList args{QStringLiteral(VENTALORA_SOURCE_DIR "/tests/platform/mock_file_manager.py")};
    if (!with_file_manager) args << QStringLiteral("--empty");
    process_.setArguments(args);
    // Error output goes straight to the test's own, leaving standard output to the lines parsed
    // here.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
  }
  ~MockFileManager() {
    // Closing the input tells the child that no more requests follow; it gets ten seconds to exit
    // before it is killed.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(10000)) process_.kill();
  }

  // The bus address, once the bus is up; empty when it never came.
  QString address() {
    if (!process_.waitForStarted(10000)) return {};
    const QByteArray line = read_line();
    if (!line.startsWith("DBUS_SESSION_BUS_ADDRESS=")) return {};
    // The prefix "DBUS_SESSION_BUS_ADDRESS=" is 25 characters long, so the address starts at index
    // 25.
    return QString::fromUtf8(line.mid(25).trimmed());
  }

  // A connection of its own to the stand-in's bus, named `name`.
  QDBusConnection connect(const QString& name) {
    const QString bus = address();
    // ASSERT macros cannot be used in a function that returns a value, so the tests check the
    // connection again and stop there.
    EXPECT_FALSE(bus.isEmpty()) << "python3 with python3-dbusmock and dbus-daemon are needed";
    QDBusConnection connection = QDBusConnection::connectToBus(bus, name);
    EXPECT_TRUE(connection.isConnected());
    return connection;
  }

  QStringList calls() {
    process_.write("calls\n");
    QStringList out;
    // A read that timed out gives an empty line and ends the loop too; a blank line from the child
    // would still hold its newline.
    for (QByteArray line = read_line(); !line.isEmpty() && !line.startsWith("done"); line = read_line()) {
      out << QString::fromUtf8(line.trimmed());
    }
    return out;
  }

 private:
  QByteArray read_line() {
    // Waits in steps of 100 ms, at most 200 of them, so about twenty seconds for a full line.
    for (int i = 0; i < 200 && !process_.canReadLine(); ++i) process_.waitForReadyRead(100);
    return process_.readLine();
  }
  QProcess process_;
};

TEST(ShowInFileManager, AsksTheFileManagerToShowTheFileSelected) {
  testing::application();
  MockFileManager mock(true);
  QDBusConnection bus = mock.connect(QStringLiteral("file-manager-test"));
  ASSERT_TRUE(bus.isConnected());
  std::optional<QUrl> opened;
  show_in_file_manager_on(bus, "/tmp/Down loads/ventalora-ble-20260314-091502.log",
                          [&opened](const QUrl& folder) { opened = folder; });
  QStringList calls;
  // The request travels asynchronously, so the mock is asked again until it has recorded
  // something, with Qt events handled between the attempts. The space in the folder name must
  // arrive as %20.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !(calls = mock.calls()).isEmpty(); }, 10000));
  EXPECT_EQ(calls, QStringList{QStringLiteral("ShowItems file:///tmp/Down%20loads/ventalora-ble-20260314-091502.log|")});
  // Gives a late fallback time to show itself before the test claims the folder was not opened.
  QTest::qWait(50);
  EXPECT_FALSE(opened);  // the file manager answered
  // Qt keeps a named connection until it is released by name, so each test uses its own name and
  // gives it back.
  QDBusConnection::disconnectFromBus(QStringLiteral("file-manager-test"));
}

TEST(ShowInFileManager, WithoutAFileManagerOpensTheFolder) {
  testing::application();
  MockFileManager mock(false);
  QDBusConnection bus = mock.connect(QStringLiteral("no-file-manager-test"));
  ASSERT_TRUE(bus.isConnected());
  std::optional<QUrl> opened;
  show_in_file_manager_on(bus, "/tmp/exports/ventalora-ble-20260314-091502.log",
                          [&opened](const QUrl& folder) { opened = folder; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, 10000));
  EXPECT_EQ(*opened, QUrl(QStringLiteral("file:///tmp/exports")));
  QDBusConnection::disconnectFromBus(QStringLiteral("no-file-manager-test"));
}

TEST(ShowInFileManager, WithoutASessionBusOpensTheFolder) {
  testing::application();
  // Nothing listens at this path, so the connection object comes back unconnected and no child
  // process is needed.
  QDBusConnection bus = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                      QStringLiteral("no-bus-test"));
  std::optional<QUrl> opened;
  show_in_file_manager_on(bus, "/tmp/exports/a.log", [&opened](const QUrl& folder) { opened = folder; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, 10000));
  EXPECT_EQ(*opened, QUrl(QStringLiteral("file:///tmp/exports")));
  QDBusConnection::disconnectFromBus(QStringLiteral("no-bus-test"));
}

}  // namespace
}  // namespace ventalora::platform
