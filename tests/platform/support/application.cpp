/*
 * Builds the application on first call; its arguments are static because Qt keeps referring to
 * them.
 */
#include "platform/support/application.h"

namespace ventalora::testing {

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "test_platform";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

}  // namespace ventalora::testing
