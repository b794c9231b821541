#pragma once
// A small stored session with every kind of content the exports write: two
// persons, a session with all optional fields set (texts with commas, quotes
// and line feeds, an out-of-order protocol configuration), readings with
// absent values and rounding ties, raw samples and analyser events, plus a
// second person's session that must not leak in. Ids and times are fixed so
// the exports can be compared with files byte for byte.
#include <chrono>
#include <string>

namespace ventalora::db::testing {

inline constexpr char kAdaId[] = "11111111-1111-4111-8111-111111111111";
inline constexpr char kBenId[] = "22222222-2222-4222-8222-222222222222";
inline constexpr char kRampId[] = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
inline constexpr char kBenRunId[] = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";

// 2025-03-01T15:10:00.250+00:00
std::chrono::system_clock::time_point fixture_export_time();

// Fills the migrated database at `path`.
void write_export_fixture(const std::string& path);

// The contents of a file under tests/db/data.
std::string read_data_file(const std::string& name);

// Compares `actual` with the golden file `name` under tests/db/data. With
// VENTALORA_UPDATE_GOLDEN=1 in the environment it rewrites the file instead
// (review the diff before committing it).
void expect_golden(const std::string& actual, const std::string& name);

}  // namespace ventalora::db::testing
