// The power-device diagnostic and the Bluetooth log export through the
// dispatcher, with the Downloads folder in a temporary folder.
#include <fstream>
#include <mutex>
#include <sstream>

#include "app/commands/ble_log_file.h"
#include "app/support/live_app_fixture.h"
#include "ble/sensors/sensor_stream.h"

namespace ventalora::test {
namespace {

// Reads in binary so that line ends are compared as written. A file that cannot be opened gives an
// empty string, which then fails the caller's comparison.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Points the two outward hooks of the export at the test: the Downloads folder becomes a temporary
// one, and files to be shown are noted in a list instead of being opened.
class BleLogExport : public LiveApp {
 protected:
  BleLogExport() {
    // The path is copied into the hook. Members are initialised before the constructor body runs,
    // so it is already set here.
    ctx.state->downloads_dir = [dir = downloads]() -> std::expected<std::filesystem::path, std::string> {
      return dir;
    };
    ctx.state->show_in_file_manager = [this](const std::filesystem::path& file) {
      std::lock_guard lock(mutex);
      shown.push_back(file);
    };
  }

  std::vector<std::filesystem::path> shown_files() {
    // Copies the list under the lock that the hook takes to add to it, so the caller can compare
    // it without holding the lock.
    std::lock_guard lock(mutex);
    return shown;
  }

  // A power meter in the sensor map, as a connect leaves it.
  void add_power_meter() {
    auto meter = std::make_shared<ventalora::testing::FakePeripheral>("C0:FF:EE:00:00:09");
    // The manager stays locked until the helper returns, so the meter and both log lines are in
    // place before a command can take it.
    auto manager = ctx.state->ble_manager->try_lock();
    ASSERT_TRUE(manager);
    (*manager)->place_sensor({
        ble::DeviceInfo{.id = "C0:FF:EE:00:00:09", .name = "Crank", .device_type = ble::DeviceType::CyclingPower},
        nullptr, meter, ble::PowerSource::CyclingPower});
    (*manager)->event_log->push("power stream started, source CyclingPower, char 00002a63");
    (*manager)->event_log->push("frame #1: 200 W, cadence —, [00 00 c8 00]");
  }

  // Must stay above the folder path, which is built from it; members are initialised in the order
  // they are declared.
  ventalora::testing::TempDir home;
  // Not there yet: the export creates it.
  std::filesystem::path downloads = home.path() / "Downloads";
  std::mutex mutex;
  std::vector<std::filesystem::path> shown;
};

TEST_F(BleLogExport, AnEmptyLogWithoutAPowerDeviceIsFourLines) {
  const nlohmann::json path = ok("export_ble_log");
  const std::filesystem::path file = path.get<std::string>();
  // The name can be worked out after the export because the clock stands still until a test
  // advances it.
  EXPECT_EQ(file, downloads / app::ble_log_file_name(clock->utc_now()));
  // A missing power device does not fail the export: the diagnostic's error text goes in brackets
  // where the diagnostic would be. The blank line, the heading and "(empty)" make up the other
  // three lines.
  EXPECT_EQ(read_file(file),
            "(no power-device diagnostic: No power device connected.)\n\n--- BLE event log ---\n(empty)\n");
  EXPECT_EQ(shown_files(), std::vector<std::filesystem::path>{file});
}

TEST_F(BleLogExport, TheDiagnosticComesFirstThenEveryLineOfTheLog) {
  add_power_meter();
  const std::string diagnostic = ok("debug_power_device").get<std::string>();
  ASSERT_TRUE(diagnostic.starts_with("=== Power device diagnostic ===\nName:        Crank\n")) << diagnostic;
  const std::string text = read_file(ok("export_ble_log").get<std::string>());
  const std::string log_part = text.substr(diagnostic.size());
  EXPECT_EQ(text.substr(0, diagnostic.size()), diagnostic);
  ASSERT_TRUE(log_part.starts_with("\n--- BLE event log ---\n[")) << log_part;
  EXPECT_TRUE(log_part.ends_with("] frame #1: 200 W, cadence —, [00 00 c8 00]\n")) << log_part;
  // Four line ends: the blank line, the heading and the two entries pushed by the helper.
  EXPECT_EQ(std::count(log_part.begin(), log_part.end(), '\n'), 4);
}

TEST_F(BleLogExport, TwoExportsInOneSecondKeepBothFiles) {
  const std::filesystem::path first = ok("export_ble_log").get<std::string>();
  // The meter is added between the exports so that the first two files differ, which shows below
  // that the second did not overwrite the first.
  add_power_meter();
  const std::filesystem::path second = ok("export_ble_log").get<std::string>();
  const std::filesystem::path third = ok("export_ble_log").get<std::string>();
  const std::string stamp = app::ble_log_file_name(clock->utc_now());
  // Cuts the four characters of ".log", so the number can be put before the ending.
  const std::string base = stamp.substr(0, stamp.size() - 4);
  EXPECT_EQ(second.filename(), base + "-2.log");
  EXPECT_EQ(third.filename(), base + "-3.log");
  EXPECT_TRUE(read_file(first).starts_with("(no power-device diagnostic"));
  EXPECT_TRUE(read_file(second).starts_with("=== Power device diagnostic ==="));
  // One second later the time stamp is new, so the name is free again and carries no number.
  clock->advance(std::chrono::seconds(1));
  EXPECT_EQ(std::filesystem::path(ok("export_ble_log").get<std::string>()).filename(),
            app::ble_log_file_name(clock->utc_now()));
}

TEST_F(BleLogExport, FailuresToFindOrWriteTheFolderAreAnswered) {
  ctx.state->downloads_dir = []() -> std::expected<std::filesystem::path, std::string> {
    return std::unexpected(std::string("no such folder"));
  };
  Answer a = call("export_ble_log");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "Could not locate Downloads folder: no such folder");

  // The temporary stream closes at the end of this statement, so the file is on disk before the
  // export tries to use its path as a folder.
  std::ofstream(home.path() / "plain-file") << "x";  // a file where the folder should be
  ctx.state->downloads_dir = [dir = home.path() / "plain-file"]() -> std::expected<std::filesystem::path, std::string> {
    return dir;
  };
  a = call("export_ble_log");
  EXPECT_FALSE(a.ok);
  EXPECT_TRUE(a.text.starts_with("Failed to write log file: ")) << a.text;
  // Neither failure may bring up the file manager, as there is no written file to show.
  EXPECT_TRUE(shown_files().empty());
}

TEST_F(BleLogExport, WithoutAPowerDeviceTheDiagnosticFails) {
  const Answer a = call("debug_power_device");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "No power device connected.");
}

TEST(BleLogFileName, IsTheLocalTimeWithANumberFromTheSecondOn) {
  // The name uses local time, so the zone is fixed first and tzset makes the C library take it up.
  // With UTC, 09:15:02 gives "091502" on any machine.
  setenv("TZ", "UTC", 1);
  tzset();
  const auto t = std::chrono::sys_days{std::chrono::year{2026} / 3 / 14} + std::chrono::hours(9) +
                 std::chrono::minutes(15) + std::chrono::seconds(2);
  EXPECT_EQ(app::ble_log_file_name(t), "ventalora-ble-20260314-091502.log");
  EXPECT_EQ(app::ble_log_file_name(t, 2), "ventalora-ble-20260314-091502-2.log");
}

}  // namespace
}  // namespace ventalora::test
