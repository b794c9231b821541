// The KVX-1 debug file: its line format, where it goes, and its size rule.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "ble/kvx1/kvx1_debug_log.h"
#include "runtime/manual_clock.h"
#include "support/temp_dir.h"

namespace ventalora::ble {
namespace {

// Binary mode keeps line ends untranslated, so the comparison with "\n" below is byte for byte. A
// file that can't be opened gives an empty string.
std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Kvx1Debug : public ::testing::Test {
 protected:
  testing::TempDir folder;
  // Stamps move only when a test advances this clock: .481 plus 19 ms gives the .500 of the second
  // line.
  std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>(
      runtime::Clock::SteadyTime{},
      runtime::Clock::UtcTime{std::chrono::milliseconds(1'772'356'502'481)});  // 2026-03-01T09:15:02.481Z
  std::filesystem::path file = kvx1_debug_file_for(folder.path() / "ventalora.db");
};

TEST_F(Kvx1Debug, LivesInTheLogsFolderNextToTheDatabaseCreatedWhenMissing) {
  EXPECT_EQ(file, folder.path() / "logs" / "ventalora-kvx1.log");
  Kvx1DebugLog log(file, clock);
  log.write("notification loop ARMED");
  clock->advance(std::chrono::milliseconds(19));
  log.write("BREATH notify rx (28 bytes)");
  EXPECT_EQ(read(file),
            "2026-03-01T09:15:02.481Z  notification loop ARMED\n"
            "2026-03-01T09:15:02.500Z  BREATH notify rx (28 bytes)\n");
}

TEST_F(Kvx1Debug, AFilePastOneMebibyteStartsOver) {
  Kvx1DebugLog log(file, clock);
  log.write("x");
  // The clock stands still in this test, so every "x" line has the same length as this one.
  const std::string line = read(file);
  for (std::uintmax_t size : {kKvx1DebugFileLimit, kKvx1DebugFileLimit + 1}) {
    std::filesystem::resize_file(file, size);
    log.write("x");
    // The limit itself still counts as fitting: at exactly the limit the line is appended, and one
    // byte more makes the write replace the old content, leaving a single line.
    const std::uintmax_t expected = size == kKvx1DebugFileLimit ? size + line.size() : line.size();
    EXPECT_EQ(std::filesystem::file_size(file), expected) << size;
  }
}

TEST_F(Kvx1Debug, NothingIsWrittenWithoutAFileAndAnUnwritablePathIsQuiet) {
  Kvx1DebugLog none(std::nullopt, clock);
  none.write("dropped");
  std::filesystem::create_directories(file);  // a folder where the file should be
  // Opening a directory as a file fails, and write has to swallow that without throwing or putting
  // anything inside the folder.
  Kvx1DebugLog blocked(file, clock);
  blocked.write("dropped");
  EXPECT_TRUE(std::filesystem::is_directory(file));
  EXPECT_TRUE(std::filesystem::is_empty(file));
}

}  // namespace
}  // namespace ventalora::ble
