#pragma once
// The licence notice of this build: the session-music credits and the licence
// texts of every native library and interface package the program ships. The
// text is generated when the program is built (scripts/license_notice.py) and
// compiled in; nothing is read at run time.
#include <string_view>

namespace ventalora::app {

std::string_view license_notice();

}  // namespace ventalora::app
