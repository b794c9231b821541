/*
 * Runs replace_program_file on real files in a temporary folder and checks what is left on disk:
 * the content, the permission bits and the inode. The failing cases compare the whole error text,
 * and the read-only case also checks that the old program is untouched. Each test builds its own
 * TempDir, so none depends on another.
 */
#include "update/install.h"

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace ventalora::update {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The mode is set by chmod after writing, because the mode of a file the stream creates depends on
// the process's umask. The unnamed stream closes at the end of its statement, so the text is
// written out before the mode changes.
void write_file(const fs::path& p, const std::string& text, mode_t mode) {
  std::ofstream(p, std::ios::binary) << text;
  ::chmod(p.c_str(), mode);
}

// The span only borrows the string's storage. In a call such as bytes("new") the temporary string
// lives until the full expression ends, which covers the call that uses it.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(InstallTest, ReplacesTheProgramInOneStepAndKeepsItExecutable) {
  testing::TempDir dir;
  const fs::path program = dir.path() / "ventalora";
  write_file(program, "old program", 0750);
  struct stat before {};
  ASSERT_EQ(::stat(program.c_str(), &before), 0);

  const std::string release = "new program\n" + std::string(100000, 'x');
  ASSERT_TRUE(replace_program_file(program, bytes(release)).has_value());

  EXPECT_EQ(read_file(program), release);
  struct stat after {};
  ASSERT_EQ(::stat(program.c_str(), &after), 0);
  // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits.
  EXPECT_EQ(after.st_mode & 07777, 0750u);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file renamed in, not the old one rewritten
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(InstallTest, AProgramWithoutExecuteBitsGetsThem) {
  testing::TempDir dir;
  const fs::path program = dir.path() / "ventalora";
  write_file(program, "old", 0644);
  ASSERT_TRUE(replace_program_file(program, bytes("new")).has_value());
  struct stat after {};
  ASSERT_EQ(::stat(program.c_str(), &after), 0);
  // The read bits stay and execute is added for everyone: 0644 | 0111 = 0755.
  EXPECT_EQ(after.st_mode & 07777, 0755u);
}

TEST(InstallTest, AMissingProgramFileIsReported) {
  testing::TempDir dir;
  const auto r = replace_program_file(dir.path() / "gone", bytes("new"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Could not install the update (reading the program file): No such file or directory");
}

// A program in a folder nobody may write, as a package manager installs it.
TEST(InstallTest, AReadOnlyInstallSaysToUseThePackageManager) {
  fs::path program;
  testing::TempDir dir;
  if (::geteuid() != 0) {
    program = dir.path() / "bin" / "ventalora";
    fs::create_directories(program.parent_path());
    write_file(program, "old", 0755);
    ::chmod(program.parent_path().c_str(), 0555);
  } else {
    // Root may write any folder with permissions alone; a kernel file system
    // that creates no files stands in.
    for (const char* candidate : {"/sys/kernel/address_bits", "/sys/kernel/notes"}) {
      struct stat st {};
      if (::stat(candidate, &st) == 0 && S_ISREG(st.st_mode)) {
        program = candidate;
        break;
      }
    }
    // GTEST_SKIP returns from the test, so an empty path never reaches replace_program_file.
    if (program.empty()) GTEST_SKIP() << "no read-only file to stand in for the program";
  }
  const std::string before = read_file(program);
  const auto r = replace_program_file(program, bytes("new"));
  ASSERT_FALSE(r.has_value());
  // The expected text comes from the code under test, so the next line pins the advice in it
  // separately.
  EXPECT_EQ(r.error(), read_only_install_text(program));
  EXPECT_NE(r.error().find("Update it with your package manager."), std::string::npos);
  EXPECT_EQ(read_file(program), before);
  // Deleting a file needs write access to its folder, so this lets TempDir's destructor remove the
  // program.
  if (::geteuid() != 0) ::chmod(program.parent_path().c_str(), 0755);
}

}  // namespace
}  // namespace ventalora::update
