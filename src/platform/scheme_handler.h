#pragma once
// Serves the embedded interface files on the program's own origin.
#include <QSet>
#include <QString>
#include <QWebEngineUrlSchemeHandler>

namespace ventalora::platform {

inline constexpr char kScheme[] = "ventalora";
inline constexpr char kOrigin[] = "ventalora://app";

// Must run before the application object exists.
void register_scheme();

class SchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  // `embedded_files`: the absolute paths of the embedded interface files.
  SchemeHandler(QSet<QString> embedded_files, QObject* parent);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  QSet<QString> embedded_files_;
};

}  // namespace ventalora::platform
