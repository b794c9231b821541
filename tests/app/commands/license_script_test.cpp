// The generator of the licence notice, run on a made-up interface folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "app/commands/license_notice.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a temporary interface folder with a package.json; tests add packages and licence
// files with write and package, then generate runs the Python script on the folder and returns the
// plain notice.
class LicenseScriptTest : public ::testing::Test {
 protected:
  LicenseScriptTest() {
    fs::create_directories(dir / "ui");
    // alpha, beta and delta are production dependencies, while gamma is a development one and must
    // stay out of the notice.
    write("ui/package.json", R"({"name":"ui","version":"1.0.0",)"
                             R"("dependencies":{"alpha":"1.0.0","beta":"2.0.0","delta":"0.1.0"},)"
                             R"("devDependencies":{"gamma":"1.0.0"}})");
  }
  void write(const std::string& rel, const std::string& text) {
    fs::create_directories((dir / rel).parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the generator can read it.
    std::ofstream(dir / rel, std::ios::binary) << text;
  }

  void package(const std::string& path, const std::string& manifest) {
    write("ui/node_modules/" + path + "/package.json", manifest);
  }

  // Runs the generator with `probes`; the plain notice it wrote.
  std::string generate(const std::string& probes) {
    // The paths are quoted for the shell, but the probes are appended bare so that a space
    // separates them into several arguments; an empty text adds none.
    const std::string cmd = "python3 " VENTALORA_SOURCE_DIR "/scripts/license_notice.py --output '" +
                            (dir / "out/notice.cpp").string() + "' --text-output '" +
                            (dir / "out/notice.txt").string() + "' --ui-dir '" + (dir / "ui").string() +
                            "' --music-credits '" + (dir / "CREDITS.txt").string() + "' " + probes;
    // A failed run is recorded without stopping, because the fatal assertions cannot be used in a
    // function that returns a value.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(dir / "out/notice.txt", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Must stay declared before dir, which is initialised from it; members are set up in declaration
  // order, ahead of the constructor body that writes into dir.
  ventalora::testing::TempDir temp;
  fs::path dir = temp.path();
};

const std::string kRule(60, '-');

// The bytes of the C++ string literal pieces that follow `declaration` in
// `cpp`, up to the ";" after them: the escapes the generator writes (\n, \",
// \\ and three octal digits) decoded.
std::string literal_bytes(const std::string& cpp, const std::string& declaration) {
  std::string out;
  std::size_t at = cpp.find(declaration);
  if (at == std::string::npos) return out;
  at += declaration.size();
  // Only a semicolon outside quotes ends the scan; one inside a literal is consumed by the inner
  // loop as data.
  while (at < cpp.size() && cpp[at] != ';') {
    // Whatever lies between two pieces, such as line breaks and indentation, is skipped.
    if (cpp[at++] != '"') continue;
    while (at < cpp.size() && cpp[at] != '"') {
      char c = cpp[at++];
      if (c == '\\') {
        c = cpp[at++];
        // An escaped quote or backslash matches neither branch and is kept as the character
        // itself.
        if (c == 'n') {
          c = '\n';
        } else if (c >= '0' && c <= '7') {
          // c already holds the first digit and at points to the second. For \101 this gives (1 <<
          // 6) | (0 << 3) | 1 = 65, the letter A. The generator must write all three digits, since
          // two more are taken unconditionally.
          c = static_cast<char>(((c - '0') << 6) | ((cpp[at] - '0') << 3) | (cpp[at + 1] - '0'));
          at += 2;
        }
      }
      out.push_back(c);
    }
    ++at;  // the closing quote
  }
  return out;
}

// The folder has neither node_modules nor a credits file, so both sections fall back to their
// notes. One probe resolves to an installed package, the other to none.
TEST_F(LicenseScriptTest, WithoutNodeModulesTheInterfacePartIsNotedMissing) {
  const std::string notice = generate("nlohmann/json.hpp no-such-file-anywhere.xyz");
  EXPECT_NE(notice.find("\n\nWEB INTERFACE PACKAGES\n" + std::string(60, '=') +
                        "\n\nThe interface's npm packages were not installed when this program was built "
                        "(ui/node_modules was missing), so their licences are not listed here.\n\n"),
            std::string::npos)
      << notice.substr(notice.size() - 400);
  EXPECT_NE(notice.find("SESSION MUSIC\n" + std::string(60, '=') + "\n\nThis build ships no session music.\n\n"),
            std::string::npos);
  EXPECT_NE(notice.find(kRule + "\nnlohmann-json3 v"), std::string::npos);
  EXPECT_NE(notice.find("No installed package was found for no-such-file-anywhere.xyz"), std::string::npos);
}

TEST_F(LicenseScriptTest, ProductionPackagesWithTheirLicenceFiles) {
  write("CREDITS.txt", "Music by A. Composer (CC-BY-4.0).\n");
  package("alpha", R"({"name":"alpha","version":"1.0.0","license":"MIT","dependencies":{"beta":"^1.0.0"}})");
  // The CRLF line endings must survive, and the second line must come out indented by one space,
  // which sets it apart from the notice's own "License:" lines.
  write("ui/node_modules/alpha/LICENSE", "MIT License\r\nLicense: kept, indented\r\n");
  package("alpha/node_modules/beta", R"j({"name":"beta","version":"1.0.0","license":"(MIT OR Apache-2.0)"})j");
  // Same text and licence as the top-level beta below, so versions 1.0.0 and 2.0.0 are expected to
  // share one entry.
  write("ui/node_modules/alpha/node_modules/beta/LICENSE-MIT", "beta licence");
  package("beta", R"j({"name":"beta","version":"2.0.0","license":"(MIT OR Apache-2.0)"})j");
  write("ui/node_modules/beta/LICENSE-MIT", "beta licence");
  package("delta", R"({"name":"delta","version":"0.1.0","license":"ISC"})");
  package("gamma", R"({"name":"gamma","version":"1.0.0","license":"GPL-3.0"})");  // dev only
  // gamma is installed with a licence file, so its absence from the notice can only follow from
  // its being a development dependency.
  write("ui/node_modules/gamma/LICENSE", "gamma");

  const std::string notice = generate("");
  const std::string web = notice.substr(notice.find("WEB INTERFACE PACKAGES"));
  // The comparison runs to the end of the notice, so an extra entry or a changed order fails.
  // delta, which has no licence file, comes ahead of alpha; the parentheses around beta's licence
  // are dropped.
  EXPECT_EQ(web, "WEB INTERFACE PACKAGES\n" + std::string(60, '=') + "\n\n" +
                     kRule + "\ndelta v0.1.0\nLicense: ISC\n\n"
                     "The package ships no licence file; its package.json declares the licence ISC.\n\n" +
                     kRule + "\nalpha v1.0.0\nLicense: MIT\n\nMIT License\r\n License: kept, indented\r\n\n" +
                     kRule + "\nbeta v1.0.0, 2.0.0\nLicense: MIT OR Apache-2.0\n\nbeta licence\n\n");
  EXPECT_NE(notice.find("\n\nMusic by A. Composer (CC-BY-4.0).\n\nNATIVE LIBRARIES\n"), std::string::npos);

  // The C++ source holds the same bytes, compressed, with their size.
  std::ifstream in(dir / "out/notice.cpp");
  const std::string cpp{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string size_text = std::to_string(notice.size());
  // The minus one leaves out the literal's terminating zero byte. The number after it is the size
  // of the unpacked notice, not of the packed bytes.
  EXPECT_NE(cpp.find("PackedText packed_license_notice() { return {{kPacked, sizeof(kPacked) - 1}, " + size_text + "}; }"),
            std::string::npos)
      << cpp.substr(cpp.size() - 300);
  const std::string packed = literal_bytes(cpp, "constexpr char kPacked[] =");
  EXPECT_LT(packed.size(), notice.size());
  // The literal has to unpack to exactly the bytes of the plain notice, which ties the two outputs
  // together.
  EXPECT_EQ(ventalora::app::unpack_text(packed, notice.size()).value(), notice);
}

}  // namespace
