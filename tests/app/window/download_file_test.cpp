// Files the back end saves into the Downloads folder: complete under their
// name or not there at all, never replacing a file that is there.
#include "app/window/download_file.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "support/temp_dir.h"

namespace ventalora::app {
namespace {

namespace fs = std::filesystem;

class DownloadFileTest : public ::testing::Test {
 protected:
  std::set<std::string> names() const {
    std::set<std::string> out;
    if (!fs::exists(folder)) return out;
    for (const auto& entry : fs::directory_iterator(folder)) out.insert(entry.path().filename().string());
    return out;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(folder / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void put(const std::string& name, const std::string& text) {
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << text;
  }

  ventalora::testing::TempDir temp;
  fs::path folder = temp.path() / "Downloads";
};

TEST_F(DownloadFileTest, WrittenInPiecesAndNamedWhenComplete) {
  DownloadFile file(folder, "ventalora-session-s1.csv");
  ASSERT_TRUE(file.write("first,"));
  ASSERT_TRUE(file.write(""));
  ASSERT_TRUE(file.write(std::string(3 << 20, 'x')));
  // While written, only a hidden temporary file is there.
  const std::set<std::string> during = names();
  ASSERT_EQ(during.size(), 1u);
  EXPECT_TRUE(during.begin()->starts_with(".")) << *during.begin();
  EXPECT_EQ(file.commit().value(), "ventalora-session-s1.csv");
  EXPECT_EQ(names(), std::set<std::string>{"ventalora-session-s1.csv"});
  EXPECT_EQ(read("ventalora-session-s1.csv"), "first," + std::string(3 << 20, 'x'));
}

// Taken names stay as they are, whatever they are: a file, a folder, a link
// to nowhere; and a name taken while the file is written counts too.
TEST_F(DownloadFileTest, NeverReplacesWhatIsThere) {
  put("e.json", "keep me");
  fs::create_directory(folder / "e (1).json");
  fs::create_symlink(folder / "nowhere", folder / "e (2).json");
  DownloadFile file(folder, "e.json");
  ASSERT_TRUE(file.write("{}"));
  put("e (3).json", "taken meanwhile");
  EXPECT_EQ(file.commit().value(), "e (4).json");
  EXPECT_EQ(read("e.json"), "keep me");
  EXPECT_EQ(read("e (3).json"), "taken meanwhile");
  EXPECT_EQ(read("e (4).json"), "{}");
  EXPECT_TRUE(fs::is_symlink(folder / "e (2).json"));
  EXPECT_EQ(names().size(), 5u);
}

TEST_F(DownloadFileTest, TheNameIsMadeSafe) {
  DownloadFile file(folder, "../up/and\naway.csv");
  ASSERT_TRUE(file.write("a"));
  EXPECT_EQ(file.commit().value(), "_up_and_away.csv");
  EXPECT_EQ(names(), std::set<std::string>{"_up_and_away.csv"});
}

TEST_F(DownloadFileTest, AFileNotCommittedLeavesNothing) {
  {
    DownloadFile unused(folder, "a.csv");
  }
  EXPECT_FALSE(fs::exists(folder));  // nothing created before the first piece
  {
    DownloadFile abandoned(folder, "a.csv");
    ASSERT_TRUE(abandoned.write("half a document"));
  }
  EXPECT_TRUE(names().empty());
}

TEST_F(DownloadFileTest, AFailedWriteLeavesNothingAndSaysWhy) {
  // A file size limit makes the write fail the way a full disk does.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit small = previous;
  small.rlim_cur = 1 << 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  DownloadFile file(folder, "big.json");
  auto written = file.write(std::string(2 << 20, 'x'));
  setrlimit(RLIMIT_FSIZE, &previous);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Could not save big.json in " + folder.string() + ": File too large");
  EXPECT_TRUE(names().empty());
  // Nothing more is written or named after a failure.
  EXPECT_EQ(file.write("more").error(), written.error());
  EXPECT_EQ(file.commit().error(), written.error());
  EXPECT_TRUE(names().empty());
}

TEST_F(DownloadFileTest, AFolderThatCannotBeMadeIsNamed) {
  std::ofstream(temp.path() / "file") << "x";
  DownloadFile file(temp.path() / "file" / "Downloads", "a.csv");
  auto written = file.write("a");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(),
            "Could not create the Downloads folder " + (temp.path() / "file" / "Downloads").string() + ": Not a directory");
}

}  // namespace
}  // namespace ventalora::app
