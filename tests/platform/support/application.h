#pragma once
// The one Qt application object of the platform tests, made on first use.
#include <QCoreApplication>

namespace ventalora::testing {

QCoreApplication& application();

}  // namespace ventalora::testing
