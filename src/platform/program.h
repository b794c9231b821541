#pragma once
// The whole windowed program: one window on the embedded interface, the
// bridge to the back end, the async runtime, and the setup and exit steps.
// The shipped program and the fake-devices test program both run it; they
// differ only in the devices they hand to setup.
#include <functional>

#include "app/lifecycle.h"

namespace ventalora::platform {

// Fills in the devices of `deps` (its Bluetooth central, its ANT stick); called
// once, after the application object exists and before setup runs.
using DeviceSetup = std::function<void(app::SetupDeps& deps)>;

// Runs the program until its window closes; the exit status.
int run_program(int argc, char** argv, const DeviceSetup& devices);

}  // namespace ventalora::platform
