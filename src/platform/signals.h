#pragma once
// SIGTERM, SIGINT and SIGHUP end the program the way closing its window does.
#include <functional>

namespace ventalora::platform {

// Installs the handlers; `on_signal` runs on the main thread.
void route_termination_signals(std::function<void()> on_signal);

}  // namespace ventalora::platform
