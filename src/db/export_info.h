#pragma once
// What the session exports say about the program that wrote them.
#include "version.h"

namespace ventalora::db {

inline constexpr char kExportAppName[] = "Ventalora";
// The application's version as the CSV header and the JSON export carry it;
// keep it equal to the version in ui/package.json.
inline constexpr const char* kExportAppVersion = kAppVersion;

// Error text of both exports for an id that names no session.
inline constexpr char kSessionNotFound[] = "Session not found";

}  // namespace ventalora::db
