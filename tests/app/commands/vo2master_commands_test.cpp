// update_vo2master_settings and get_vo2master_status through the dispatcher,
// with the real VO2 Master driver on a scripted fake peripheral.
#include <atomic>
#include <thread>

#include <SQLiteCpp/Database.h>

#include "app/commands/vo2master_settings_loader.h"
#include "app/support/vo2master_app.h"

namespace ventalora::test {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;

// The fixture base supplies the app context, the fake peripheral and the driver. These helpers let
// a test compare the three places a size ends up: the bytes written to the device, the names in
// app state and the codes in the manager.
class Vo2MasterCommands : public Vo2MasterApp {
 protected:
  std::vector<Bytes> command_writes() const { return testing::vo2master_command_writes(*peripheral); }

  // The value() call unwraps the read itself, so a failed read raises instead of looking like a
  // missing key. A key that was never written comes back as an empty optional.
  std::optional<std::string> stored(const std::string& key) { return store().get_app_state(key).value(); }

  // Takes the manager lock for the length of the copy, so call it only where the test does not
  // hold that lock itself.
  std::pair<std::uint8_t, std::uint8_t> manager_codes() {
    auto manager = ctx.state->ble_manager->lock_blocking();
    return {manager->analyser_settings.vo2master_venturi, manager->analyser_settings.vo2master_mask};
  }
};

TEST_F(Vo2MasterCommands, UnknownNamesAreRefusedAndNothingIsStored) {
  struct Case {
    std::string args;
    std::string error;
  };
  // One name is wrong in each row and the other is right. The last two rows matter most: their
  // venturi is good, so storing it before the mask is checked would leave half a choice behind.
  // Matching is exact, down to the case and a trailing space.
  const Case cases[] = {
      {R"({"venturi":"Resting","mask":"medium"})", "Unknown venturi 'Resting'"},
      {R"({"venturi":"","mask":"medium"})", "Unknown venturi ''"},
      {R"({"venturi":"resting","mask":"XL"})", "Unknown mask 'XL'"},
      {R"({"venturi":"resting","mask":"large "})", "Unknown mask 'large '"},
  };
  for (const auto& c : cases) {
    const Answer a = call("update_vo2master_settings", c.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, c.error);
  }
  EXPECT_FALSE(stored("vo2master.venturi"));
  EXPECT_FALSE(stored("vo2master.mask"));
  // The codes the manager had before the calls, so a refusal leaves the running settings alone
  // too.
  EXPECT_EQ(manager_codes(), (std::pair<std::uint8_t, std::uint8_t>{1, 3}));
}

TEST_F(Vo2MasterCommands, WithoutAVo2MasterTheChoiceIsStoredForTheNextConnect) {
  EXPECT_TRUE(ok("update_vo2master_settings", R"({"venturi":"extra_large","mask":"petite"})").is_null());
  EXPECT_EQ(stored("vo2master.venturi"), "extra_large");
  EXPECT_EQ(stored("vo2master.mask"), "petite");
  // extra_large is venturi code 3 and petite is mask code 0. The manager gets them with no device
  // present, so a later connect can use them.
  EXPECT_EQ(manager_codes(), (std::pair<std::uint8_t, std::uint8_t>{3, 0}));
  EXPECT_EQ(call("get_vo2master_settings").text, R"({"venturi":"extra_large","mask":"petite"})");
  EXPECT_TRUE(ok("get_vo2master_status").is_null());
}

TEST_F(Vo2MasterCommands, AConnectedVo2MasterIsToldTheNewSizes) {
  connect_vo2master();
  const Answer a = call_paced("update_vo2master_settings", R"({"venturi":"resting","mask":"x_small"})");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, "null");
  // The first byte is the command number and the third the size code: command 3 carries resting as
  // 4, command 20 carries x_small as 1. The order counts here, with both sizes sent before
  // commands 4 and 21.
  EXPECT_EQ(command_writes(), (std::vector<Bytes>{{3, 0, 4, 0}, {20, 0, 1, 0}, {4, 0, 0, 0}, {21, 0, 0, 0}}));
  EXPECT_EQ(stored("vo2master.venturi"), "resting");
  EXPECT_EQ(stored("vo2master.mask"), "x_small");
  EXPECT_EQ(manager_codes(), (std::pair<std::uint8_t, std::uint8_t>{4, 1}));

  const auto status = ok("get_vo2master_status");
  EXPECT_EQ(status["venturi"], "resting");
  EXPECT_EQ(status["venturiCode"], 4);
  EXPECT_EQ(status["mask"], "x_small");
  EXPECT_EQ(status["maskCode"], 1);
  EXPECT_EQ(status["modelNumber"], "2.1");
  // Still null after successful writes, so the venturi name and code above come from what was sent
  // and not from an echo.
  EXPECT_TRUE(status["venturiEcho"].is_null());
}

TEST_F(Vo2MasterCommands, ALargeVenturiIsStoredAsSuchButTheDeviceIsToldMedium) {
  connect_vo2master();
  ASSERT_TRUE(call_paced("update_vo2master_settings", R"({"venturi":"large","mask":"medium"})").ok);
  // The manager keeps large as code 2, but the device is sent code 1, which is medium. The status
  // below reports the device's side, so it differs from the stored name on purpose.
  EXPECT_EQ(command_writes().front(), (Bytes{3, 0, 1, 0}));
  EXPECT_EQ(stored("vo2master.venturi"), "large");
  EXPECT_EQ(manager_codes().first, 2);
  const auto status = ok("get_vo2master_status");
  EXPECT_EQ(status["venturi"], "medium");
  EXPECT_EQ(status["venturiCode"], 1);
}

TEST_F(Vo2MasterCommands, AFailedWriteIsTheAnswerAndTheStoredChoiceStays) {
  connect_vo2master();
  // Armed after connecting, so the failure hits the command's first write, the one that carries
  // the venturi.
  peripheral->fail_next("write", "link lost");
  const Answer a = call_paced("update_vo2master_settings", R"({"venturi":"resting","mask":"small"})");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "Failed to write command 3: link lost");
  EXPECT_EQ(stored("vo2master.venturi"), "resting");
  // Storing and updating the manager come before the write, so both hold the new choice (resting
  // 4, small 2) although the answer is an error.
  EXPECT_EQ(manager_codes(), (std::pair<std::uint8_t, std::uint8_t>{4, 2}));
  EXPECT_EQ(ok("get_vo2master_status")["venturiCode"], 4);
}

TEST_F(Vo2MasterCommands, AFailedSaveStoresNeitherNameAndTellsNobody) {
  // Creates both rows first. The trigger below fires on UPDATE only, so the second save has to
  // find existing rows to be refused.
  ASSERT_TRUE(ok("update_vo2master_settings", R"({"venturi":"small","mask":"small"})").is_null());
  {
    // A second connection, closed at the end of the block. The trigger is kept in the database
    // file, so it also applies to the app's own connection.
    SQLite::Database db(ctx.state->db_path, SQLite::OPEN_READWRITE);
    db.exec(
        "CREATE TRIGGER refuse_mask BEFORE UPDATE ON app_state WHEN NEW.key = 'vo2master.mask' "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  }
  const Answer a = call("update_vo2master_settings", R"({"venturi":"resting","mask":"large"})");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "Failed to save VO2 Master settings: disk full");
  // The venturi written first in the same change is not kept either.
  EXPECT_EQ(stored("vo2master.venturi"), "small");
  EXPECT_EQ(stored("vo2master.mask"), "small");
  // Still small and small (0, 2): the manager is changed only once the save has succeeded.
  EXPECT_EQ(manager_codes(), (std::pair<std::uint8_t, std::uint8_t>{0, 2}));
}

TEST_F(Vo2MasterCommands, AReaderNeverSeesANewVenturiWithAnOldMask) {
  // Starts from an equal pair of codes. With the manager's starting codes 1 and 3 as stored sizes,
  // the reader could count a mix before the first write.
  ASSERT_TRUE(ok("update_vo2master_settings", R"({"venturi":"small","mask":"petite"})").is_null());
  std::atomic<bool> writing{true};
  std::atomic<int> mixed{0};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (writing) {
      const auto [venturi, mask] = app::load_vo2master_settings(ctx.state->db_path);
      if (venturi != mask) ++mixed;  // the pairs written are (0, 0) and (4, 4)
      ++reads;
    }
  });
  // Even rounds write (4, 4) and odd ones (0, 0). As the start is (0, 0), each call changes both
  // values and gives the reader a chance to catch one without the other.
  for (int n = 0; n < 60; ++n) {
    const char* args = n % 2 == 0 ? R"({"venturi":"resting","mask":"large"})" : R"({"venturi":"small","mask":"petite"})";
    ASSERT_TRUE(call("update_vo2master_settings", args).ok);
  }
  // Cleared before the join, because the reader loops until it sees this flag.
  writing = false;
  reader.join();
  // Without a single read, the zero count of mixed pairs would prove nothing.
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(mixed.load(), 0);
}

TEST_F(Vo2MasterCommands, TheStatusIsNullWhileTheSlotHoldsAnotherAnalyserOrADisconnectedOne) {
  connect_vo2master();
  {
    auto manager = ctx.state->ble_manager->lock_blocking();
    {
      // Only the kind is changed; the slot and its info go back as they were. The enclosing block
      // drops the manager lock before the status command needs it.
      auto slot = manager->analyser_slot();
      slot.kind = ble::DeviceType::Calibre;
      manager->place_analyser(slot, manager->analyser_info());
    }
  }
  EXPECT_TRUE(ok("get_vo2master_status").is_null());
  {
    auto manager = ctx.state->ble_manager->lock_blocking();
    {
      auto slot = manager->analyser_slot();
      // Restoring the kind brings the status back, which shows that the kind alone had hidden it.
      // After the teardown the kind still matches, so the null there comes from the driver's
      // state.
      slot.kind = ble::DeviceType::Vo2Master;
      manager->place_analyser(slot, manager->analyser_info());
    }
  }
  EXPECT_FALSE(ok("get_vo2master_status").is_null());
  driver->teardown();
  EXPECT_TRUE(ok("get_vo2master_status").is_null());
  // Stored and set for the next connect, nothing sent to a torn-down record.
  EXPECT_TRUE(ok("update_vo2master_settings", R"({"venturi":"resting","mask":"large"})").is_null());
  EXPECT_TRUE(command_writes().empty());
}

}  // namespace
}  // namespace ventalora::test
