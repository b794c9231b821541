#pragma once
// Serves the embedded interface files on the program's own origin.
#include <QWebEngineUrlSchemeHandler>

namespace ventalora::platform {

inline constexpr char kScheme[] = "ventalora";
inline constexpr char kOrigin[] = "ventalora://app";

// Must run before the application object exists.
void register_scheme();

class SchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace ventalora::platform
