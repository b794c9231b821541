#pragma once
// The window's browser profile. It keeps its data on disk, in the
// application-data folder next to the database, so what the interface keeps
// in local storage (its settings, the accepted terms, the language) is there
// again after a restart; the engine's default profile keeps nothing.
#include <QObject>
#include <QWebEngineProfile>

namespace ventalora::platform {

inline constexpr char kProfileName[] = "ventalora";

// A profile owned by `parent`, which must outlive every page that uses it.
QWebEngineProfile* make_profile(QObject* parent);

}  // namespace ventalora::platform
