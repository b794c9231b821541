#pragma once
// The calls the page makes to the program itself rather than to its command
// table: the updater, the restart, the link opener and the version. They are
// named "plugin:AREA|NAME" and travel over the same bridge as the commands:
//
//   plugin:app|version                 -> "0.1.1-alpha.19"
//   plugin:updater|check {channel}     -> null, or {rid, version, currentVersion, date, body}
//   plugin:updater|download_and_install {rid}
//                                      -> null once installed; meanwhile the event
//                                         "update-download" carries {event: "Started",
//                                         data: {contentLength}}, {event: "Progress",
//                                         data: {chunkLength}}, {event: "Finished"}
//   plugin:process|restart             -> null, then the program restarts
//   plugin:opener|open_url {url}       -> null, or why the link was not opened
#include <map>
#include <string_view>

#include <QString>

#include "app/dispatch/responder.h"
#include "json/event_sink.h"
#include "platform/restart.h"
#include "platform/updater.h"

namespace ventalora::platform {

inline constexpr std::string_view kPluginPrefix = "plugin:";

class PluginCalls {
 public:
  PluginCalls(Updater& updater, Restart& restart, json::EventSinkPtr events)
      : updater_(updater), restart_(restart), events_(std::move(events)) {}

  // Whether `name` is a plugin call; answers it through `respond`, exactly once.
  bool invoke(const QString& name, const QString& args_json, const app::Responder& respond);

 private:
  Updater& updater_;
  Restart& restart_;
  json::EventSinkPtr events_;
  // Releases found by checks, kept for their download by id.
  std::map<int, update::Release> found_;
  int next_rid_ = 1;
};

}  // namespace ventalora::platform
