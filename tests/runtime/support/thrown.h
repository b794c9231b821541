#pragma once
// Counts the C++ exceptions thrown or rethrown anywhere in the test program
// (thrown.cpp defines the unwinder's entry points, which every throw and
// rethrow passes, counts and hands on to the unwinder's own), so a test can
// show that a path runs without throwing.
#include <cstdint>

namespace ventalora::runtime::testing {

// Exceptions thrown or rethrown so far by any thread of the program.
std::uint64_t thrown_so_far();

}  // namespace ventalora::runtime::testing
