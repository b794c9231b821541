/*
 * Passes page calls to the plugin or command handlers and brings answers and events back as Qt
 * signals. Each call gets a responder bound to its id; responders and the event sink share the
 * outbox, which queues the signal to the bridge's thread. The destructor clears the outbox's
 * pointer to the bridge under the mutex, and later posts are dropped.
 */
#include "platform/bridge.h"

#include <QMetaObject>

#include "platform/plugins.h"

namespace ventalora::platform {

void Bridge::Outbox::post_result(QString call_id, bool ok, QString text) {
  // Held through the queueing, so the bridge cannot be destroyed between the check and the post.
  // Qt drops queued calls whose target object is destroyed before they run.
  std::lock_guard lock(mutex);
  if (!bridge) return;
  Bridge* target = bridge;
  QMetaObject::invokeMethod(
      target, [target, call_id = std::move(call_id), ok, text = std::move(text)] {
        Q_EMIT target->commandResult(call_id, ok, text);
      },
      Qt::QueuedConnection);
}

void Bridge::Outbox::post_event(QString name, QString payload) {
  std::lock_guard lock(mutex);
  if (!bridge) return;
  Bridge* target = bridge;
  QMetaObject::invokeMethod(
      target, [target, name = std::move(name), payload = std::move(payload)] {
        Q_EMIT target->backendEvent(name, payload);
      },
      Qt::QueuedConnection);
}

class Bridge::Sink : public json::EventSink {
 public:
  explicit Sink(std::shared_ptr<Outbox> outbox) : outbox_(std::move(outbox)) {}
  void emit(std::string_view event, std::string payload_json) override {
    // The size is passed because a string_view need not end in a null character.
    outbox_->post_event(QString::fromUtf8(event.data(), static_cast<qsizetype>(event.size())),
                        QString::fromStdString(payload_json));
  }

 private:
  std::shared_ptr<Outbox> outbox_;
};

Bridge::Bridge(app::AppContext& context, QObject* parent)
    : QObject(parent), context_(context), outbox_(std::make_shared<Outbox>()) {
  outbox_->bridge = this;
  sink_ = std::make_shared<Sink>(outbox_);
}

Bridge::~Bridge() {
  std::lock_guard lock(outbox_->mutex);
  outbox_->bridge = nullptr;
}

json::EventSinkPtr Bridge::event_sink() const { return sink_; }

void Bridge::hold_calls() { holding_ = true; }

void Bridge::release_calls() {
  // Cleared before the loop, so a call arriving during it is dispatched instead of being held with
  // no one to release it.
  holding_ = false;
  std::vector<HeldCall> held = std::move(held_);
  held_.clear();
  for (const HeldCall& call : held) dispatch(call.call_id, call.name, call.args_json);
}

void Bridge::invoke(const QString& callId, const QString& name, const QString& argsJson) {
  if (holding_) {
    held_.push_back({callId, name, argsJson});
    return;
  }
  dispatch(callId, name, argsJson);
}

void Bridge::dispatch(const QString& call_id, const QString& name, const QString& args_json) {
  auto outbox = outbox_;
  app::Responder respond = [outbox, call_id](bool ok, std::string text) {
    outbox->post_result(call_id, ok, QString::fromStdString(text));
  };
  // Passed without a move, because the command table still needs it when the plugin side declines.
  if (plugin_calls_ && plugin_calls_->invoke(name, args_json, respond)) return;
  app::invoke_handler(context_, name.toStdString(), app::CallArgs{args_json.toStdString()}, std::move(respond));
}

}  // namespace ventalora::platform
