#pragma once
// The program's fixed configuration: identity, window and the table of
// embedded interface files.
#include <QSet>
#include <QString>

#include "build_settings.h"
#include "version.h"

namespace ventalora::platform {

inline constexpr char kProductName[] = "Ventalora";
inline constexpr const char* kVersion = kAppVersion;
inline constexpr char kDescription[] = "Ventalora - Open-source metabolic analysis";
// Names the application-data folder (a build setting).
inline constexpr const char* kIdentifier = build::kAppIdentifier;
inline constexpr char kWindowLabel[] = "main";
inline constexpr int kWindowWidth = 1200;
inline constexpr int kWindowHeight = 800;

struct Context {
  QSet<QString> embedded_files;  // absolute paths, "/index.html" among them
};

// Builds the context on its own thread with an 8 MiB stack and waits for it.
// Ends the process like the rest of start-up when that fails.
Context build_context_on_large_stack();

}  // namespace ventalora::platform
