#pragma once
// The object the page reaches through QWebChannel as "backend". Calls arrive on
// the main thread through invoke(); answers and events leave through signals,
// always emitted on the main thread in the order they were produced.
#include <memory>
#include <mutex>
#include <vector>

#include <QObject>
#include <QString>

#include "app/invoke_handler.h"

namespace ventalora::platform {

class PluginCalls;

class Bridge : public QObject {
  Q_OBJECT
 public:
  explicit Bridge(app::AppContext& context, QObject* parent = nullptr);
  ~Bridge() override;

  // Event sink for commands and tasks; usable from any thread, also after the
  // bridge is gone (events are then dropped).
  json::EventSinkPtr event_sink() const;

  // Calls that arrive while the bridge holds them wait, in their order, until
  // release_calls() dispatches them; start-up holds them until the setup
  // steps have run.
  void hold_calls();
  void release_calls();

  // Calls named "plugin:..." go to `calls` instead of the command table.
  void set_plugin_calls(PluginCalls* calls) { plugin_calls_ = calls; }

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
  struct HeldCall {
    QString call_id;
    QString name;
    QString args_json;
  };

  void dispatch(const QString& call_id, const QString& name, const QString& args_json);

  app::AppContext& context_;
  PluginCalls* plugin_calls_ = nullptr;
  bool holding_ = false;
  std::vector<HeldCall> held_;
  std::shared_ptr<Outbox> outbox_;
  json::EventSinkPtr sink_;
};

}  // namespace ventalora::platform
