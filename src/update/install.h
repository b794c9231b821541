#pragma once
// Putting a verified release in place of the running program. The release is
// the program file itself. It is written to a new file beside the program
// (same folder, so the rename stays on one file system), flushed to disk,
// given the program's permissions plus execute, and renamed over the program
// in one step: a crash leaves either the old or the new program, never a
// half-written one. On failure the program file is left as it was.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace ventalora::update {

// The text shown when the program's file or folder cannot be written (a
// read-only install by a package manager).
std::string read_only_install_text(const std::filesystem::path& program);

// Whether the program file can be replaced, checked before anything is
// downloaded.
std::expected<void, std::string> check_replaceable(const std::filesystem::path& program);

std::expected<void, std::string> replace_program_file(const std::filesystem::path& program,
                                                      std::span<const std::uint8_t> release);

}  // namespace ventalora::update
