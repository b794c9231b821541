// The program, with the platform's Bluetooth and ANT stick.
#include "ble/qt/qt_central.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  using namespace ventalora;
  return platform::run_program(argc, argv, [](app::SetupDeps& deps) {
    // Qt Bluetooth is reached only at the first Bluetooth command; the ANT
    // stick is setup's default.
    deps.ble_central = ble::qt::make_qt_central();
  });
}
