#pragma once
// A restart after an update starts the new program while the old one is
// still leaving: its web profile (the interface's local storage: the terms
// accepted, the language, the update channel, the device switches), its
// database connections and its DevTools port are not yet let go. The old
// program names itself to the new one in the environment; the new one waits
// for that process to end before it starts anything of its own.
#include <QProcessEnvironment>

namespace ventalora::platform {

// The environment of the program a restart starts: this one's, plus this
// process's id for the new program to wait for.
QProcessEnvironment restart_environment();

// At the very start of the program: when a restart started it, waits until
// the program that did has ended (at most half a minute, then it goes on).
void wait_for_previous_program();

}  // namespace ventalora::platform
