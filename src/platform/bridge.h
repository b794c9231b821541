#pragma once
// The object the page reaches through QWebChannel as "backend". Calls arrive on
// the main thread through invoke(); answers and events leave through signals,
// always emitted on the main thread in the order they were produced.
#include <memory>
#include <mutex>

#include <QObject>
#include <QString>

#include "app/invoke_handler.h"

namespace ventalora::platform {

class Bridge : public QObject {
  Q_OBJECT
 public:
  explicit Bridge(app::AppContext& context, QObject* parent = nullptr);
  ~Bridge() override;

  // Event sink for commands and tasks; usable from any thread, also after the
  // bridge is gone (events are then dropped).
  json::EventSinkPtr event_sink() const;

 public Q_SLOTS:
  void invoke(const QString& callId, const QString& name, const QString& argsJson);

 Q_SIGNALS:
  void commandResult(const QString& callId, bool ok, const QString& text);
  void backendEvent(const QString& name, const QString& payloadJson);

 private:
  // Shared with responders and the event sink, which may outlive the bridge.
  struct Outbox {
    std::mutex mutex;
    Bridge* bridge = nullptr;
    void post_result(QString call_id, bool ok, QString text);
    void post_event(QString name, QString payload);
  };
  class Sink;

  app::AppContext& context_;
  std::shared_ptr<Outbox> outbox_;
  json::EventSinkPtr sink_;
};

}  // namespace ventalora::platform
