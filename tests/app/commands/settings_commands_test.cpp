// get_vo2master_settings with its loader, and the licence notice.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/license_notice.h"
#include "app/commands/vo2master_settings_loader.h"
#include "db/store.h"
#include "app/support/store_commands_fixture.h"

namespace ventalora::test {
namespace {

using nlohmann::json;

// The settings tests write names into the app state table and check both the command's JSON and
// the loader's pair of codes, including the fallback when a value or the whole database cannot be
// read. The notice tests need no database: they check the answer to the command, the layout of the
// text and the unpacking of its compressed form. The layout checks find entries by the rule line
// above each name, so their offsets depend on the width of that rule.
class Vo2MasterSettingsTest : public StoreCommandsTest {
 protected:
  // A null argument leaves that key as it was. A failed ASSERT_TRUE ends only this helper, not the
  // test that called it.
  void store(const char* venturi, const char* mask) {
    const db::Store s{db_path};
    if (venturi) {
      ASSERT_TRUE(s.set_app_state("vo2master.venturi", venturi));
    }
    if (mask) {
      ASSERT_TRUE(s.set_app_state("vo2master.mask", mask));
    }
  }
};

TEST_F(Vo2MasterSettingsTest, StoredNamesComeBackAndEverythingElseIsMedium) {
  EXPECT_EQ(call("get_vo2master_settings").text, R"({"venturi":"medium","mask":"medium"})");

  store("resting", "x_small");
  EXPECT_EQ(call("get_vo2master_settings").text, R"({"venturi":"resting","mask":"x_small"})");
  // The pair holds the venturi first and the mask second: "resting" is 4 and "x_small" is 1.
  EXPECT_EQ(app::load_vo2master_settings(db_path), (std::pair<std::uint8_t, std::uint8_t>{4, 1}));

  // Names compare byte for byte; each table has its own "small".
  store("Large", "small");
  // "Large" with a capital is not a known venturi and becomes medium, while the valid mask beside
  // it is kept.
  EXPECT_EQ(call("get_vo2master_settings").text, R"({"venturi":"medium","mask":"small"})");
  store("small", "petite");
  EXPECT_EQ(app::load_vo2master_settings(db_path), (std::pair<std::uint8_t, std::uint8_t>{0, 0}));
}

TEST_F(Vo2MasterSettingsTest, UnreadableSettingsFallBackToMedium) {
  store("large", "large");
  exec("UPDATE app_state SET value = x'00ff' WHERE key = 'vo2master.mask'");  // not text
  // Each setting falls back on its own: the blob costs the mask its value, but the venturi is
  // still read.
  EXPECT_EQ(call("get_vo2master_settings").text, R"({"venturi":"large","mask":"medium"})");

  // Without the table neither value can be read, yet the command still succeeds with the defaults.
  exec("DROP TABLE app_state");
  EXPECT_EQ(call("get_vo2master_settings").text, R"({"venturi":"medium","mask":"medium"})");
  ctx.state->db_path = dir.string();  // cannot be opened at all
  EXPECT_EQ(call("get_vo2master_settings").text, R"({"venturi":"medium","mask":"medium"})");
}

TEST(LicenseNotice, AnsweredWithoutStateTheSameTextEveryTime) {
  app::AppContext no_state;
  CallRecorder rec;
  ASSERT_TRUE(app::invoke_handler(no_state, "get_licenses_text", std::string("{}"), rec.responder()));
  ASSERT_TRUE(app::invoke_handler(no_state, "get_licenses_text", std::string(), rec.responder()));
  // The answers are read without waiting, so the handler must answer before invoke_handler
  // returns. Empty arguments are accepted like an empty object.
  const auto answers = rec.answers();
  ASSERT_EQ(answers.size(), 2u);
  ASSERT_TRUE(answers[0].ok) << answers[0].text;
  EXPECT_EQ(answers[0].text, answers[1].text);
  EXPECT_EQ(json::parse(answers[0].text).get<std::string>(), app::license_notice());
}

// The sections, and an entry for every library linked and every production
// dependency of the interface.
TEST(LicenseNotice, ListsTheLinkedLibrariesAndTheInterfacePackages) {
  const std::string notice(app::license_notice());
  // Both rules are 60 characters wide, and the offsets 60, 61 and 62 below are counted from that.
  const std::string heavy(60, '='), light(60, '-');
  // rfind with position 0 can match only at the start, so this checks how the notice begins.
  EXPECT_EQ(notice.rfind("LICENSES OF THE SOFTWARE AND MEDIA IN THIS BUILD OF VENTALORA\n" + heavy + "\n\nSESSION MUSIC\n" + heavy + "\n\n", 0), 0u);
  // The session music's own credit, from the file beside its clips.
  EXPECT_NE(notice.find("\"Liquid DnB\", the session music, is the Ventalora project's own work"), std::string::npos);
  EXPECT_NE(notice.find("\nNATIVE LIBRARIES\n" + heavy + "\n\n"), std::string::npos);
  EXPECT_NE(notice.find("\nWEB INTERFACE PACKAGES\n" + heavy + "\n\n"), std::string::npos);
  EXPECT_TRUE(notice.ends_with("\n\n"));

  // Each entry stops at " v" so that a library update does not break the test. The rule in front
  // makes sure an entry's header is found, not a mention inside a licence text.
  for (const char* entry : {"qt6-base v", "qt6-webengine v", "qt6-webchannel v", "qt6-connectivity v",
                            "sqlite3 v", "sqlitecpp v", "nlohmann-json3 v", "spdlog v", "fmtlib v",
                            "boost1.81 v", "libusb-1.0 v", "libsodium v", "zlib v"}) {
    EXPECT_NE(notice.find(light + "\n" + entry), std::string::npos) << entry;
  }
  const std::size_t sqlite = notice.find(light + "\nsqlite3 v");
  ASSERT_NE(sqlite, std::string::npos);
  // The rule takes 60 characters and its line break one, so the name begins at offset 61.
  // Searching from 62 skips that first line break and finds the one after the name.
  const std::size_t sqlite_license = notice.find('\n', sqlite + 62) + 1;
  EXPECT_EQ(notice.substr(sqlite_license, 19), "License: blessing\n\n");

  std::ifstream manifest(VENTALORA_SOURCE_DIR "/ui/package.json");
  const json deps = json::parse(manifest).value("dependencies", json::object());
  // The packages' licences can be listed only if the packages are installed. Without them the
  // check turns round, and none of the dependencies may appear.
  const bool installed = std::ifstream(VENTALORA_SOURCE_DIR "/ui/node_modules/.package-lock.json").good();
  for (const auto& [name, range] : deps.items()) {
    const bool listed = notice.find(light + "\n" + name + " v") != std::string::npos;
    EXPECT_EQ(listed, installed) << name;
  }

  // Only entry headers begin with "License:"; each follows a rule and the name
  // line, and each section's entries are grouped by expression in byte order.
  const std::size_t web = notice.find("\nWEB INTERFACE PACKAGES\n");
  std::string previous;
  bool in_web = false;
  int entries = 0;
  for (std::size_t at = notice.find("\nLicense:"); at != std::string::npos;
       at = notice.find("\nLicense:", at + 1)) {
    ++entries;
    // The match starts at the line break that ends the name line, so the search goes back from the
    // character before it to the break that ends the rule.
    const std::size_t name = notice.rfind('\n', at - 1);
    ASSERT_NE(name, std::string::npos);
    EXPECT_EQ(notice.substr(name - 60, 61), light + "\n") << notice.substr(name, 80);
    if (!in_web && at > web) {  // the interface's section starts over
      in_web = true;
      previous.clear();
    }
    // A line break, "License:" and a space make 10 characters, and the expression runs from there
    // to the end of the line.
    const std::string license = notice.substr(at + 10, notice.find('\n', at + 1) - at - 10);
    // Equal neighbours are allowed, as several entries may share one expression.
    EXPECT_LE(previous, license);
    previous = license;
  }
  EXPECT_GE(entries, 12);
}

// The program carries the notice compressed and unpacks it on first use;
// damaged data, or data of another size than recorded, is refused.
TEST(LicenseNotice, CarriedCompressedAndUnpackedWhole) {
  const app::PackedText packed = app::packed_license_notice();
  EXPECT_EQ(packed.size, app::license_notice().size());
  // The packed form must be less than a third of the text's size.
  EXPECT_LT(packed.bytes.size() * 3, packed.size);

  const std::string bytes(packed.bytes);
  std::string damaged = bytes;
  // The damage sits in the last byte, so only the check at the end of the data can reveal it.
  damaged.back() ^= 0x55;  // its check sum
  struct Case {
    const char* what;
    std::string data;
    std::size_t size;
    std::string error;
  };
  // Text one byte too long is reported with its full count, while text about twice the recorded
  // size stops with "more data than recorded", so the unpacker does not have to unpack it all.
  const Case cases[] = {
      {"damaged", damaged, packed.size, "data error"},
      {"cut short", bytes.substr(0, bytes.size() / 2), packed.size, "data error"},
      {"a byte longer than recorded", bytes, packed.size - 1,
       "unpacked " + std::to_string(packed.size) + " bytes, not " + std::to_string(packed.size - 1)},
      {"longer than recorded", bytes, packed.size / 2, "more data than recorded"},
      {"shorter than recorded", bytes, packed.size + 1,
       "unpacked " + std::to_string(packed.size) + " bytes, not " + std::to_string(packed.size + 1)},
      {"not zlib", "plain text", 10, "data error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto unpacked = app::unpack_text(c.data, c.size);
    ASSERT_FALSE(unpacked);
    EXPECT_EQ(unpacked.error(), c.error);
  }
  // The undamaged bytes with the right size do unpack, so the refusals above come from the changes
  // made to them.
  EXPECT_EQ(app::unpack_text(bytes, packed.size).value(), app::license_notice());
}

}  // namespace
}  // namespace ventalora::test
