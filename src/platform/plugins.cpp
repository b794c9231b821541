/*
 * Answers the page's "plugin:" calls by comparing the full call name and passing the work to the
 * updater, the restart or the link opener. Update calls work in two steps: a check stores the
 * release it found in found_ under a new id, and the download looks it up by that id. Update
 * answers arrive through callbacks, after invoke may have returned, and those callbacks use this
 * object, so it must outlive them.
 */
#include "platform/plugins.h"

#include <nlohmann/json.hpp>

#include "json/writer.h"
#include "platform/link_opener.h"
#include "version.h"

namespace ventalora::platform {

namespace {

constexpr std::string_view kNull = "null";

std::string quoted(std::string_view text) { return json::to_text(text); }

}  // namespace

bool PluginCalls::invoke(const QString& name, const QString& args_json, const app::Responder& respond) {
  const std::string call = name.toStdString();
  // False without touching respond, which leaves the call for the caller to handle.
  if (!call.starts_with(kPluginPrefix)) return false;
  // With exceptions turned off, malformed JSON gives a discarded value that is not an object, so
  // each argument then simply counts as absent.
  const nlohmann::json args = nlohmann::json::parse(args_json.toStdString(), nullptr, false);
  const auto text_arg = [&](const char* key) -> std::optional<std::string> {
    if (!args.is_object()) return std::nullopt;
    const auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  const auto fail = [&](std::string text) { respond(false, std::move(text)); };

  if (call == "plugin:app|version") {
    respond(true, quoted(kAppVersion));
  } else if (call == "plugin:opener|open_url") {
    const auto url = text_arg("url");
    // The comma expression sends the failure and still returns true, since a call answered with an
    // error has been handled.
    if (!url) return fail("invalid args `url` for command `open_url`"), true;
    auto opened = open_external_link(QUrl(QString::fromStdString(*url), QUrl::StrictMode));
    if (!opened) return fail(opened.error()), true;
    respond(true, std::string(kNull));
  } else if (call == "plugin:process|restart") {
    // The answer goes out before the restart is requested; in the other order the page could be
    // gone before hearing it.
    respond(true, std::string(kNull));
    restart_.request();
  } else if (call == "plugin:updater|check") {
    // A missing or non-string channel means "stable".
    const QString channel = QString::fromStdString(text_arg("channel").value_or("stable"));
    updater_.check(channel, [this, respond](std::expected<std::optional<update::Release>, std::string> found) {
      if (!found) return respond(false, found.error());
      if (!*found) return respond(true, std::string(kNull));
      // Ids start at 1 and are not reused, so a later check leaves earlier ids pointing at their
      // own release.
      const int rid = next_rid_++;
      const update::Release& r = **found;
      json::Writer w;
      w.begin_object();
      w.key("rid").value(rid);
      w.key("version").value(r.version);
      w.key("currentVersion").value(updater_.settings().current_version);
      w.key("date").value(r.pub_date);
      w.key("body").value(r.notes);
      w.end_object();
      // r refers to the release moved here, so it must not be read after this line; the answer was
      // written into w beforehand.
      found_.insert_or_assign(rid, std::move(**found));
      respond(true, w.take());
    });
  } else if (call == "plugin:updater|download_and_install") {
    // contains() has to come before args["rid"], because reading a missing key of a const object
    // is undefined. A rid such as "1" or 1.5 is not an integer and ends up as unknown.
    const auto rid = args.is_object() && args.contains("rid") && args["rid"].is_number_integer()
                         ? std::optional<int>(args["rid"].get<int>())
                         : std::nullopt;
    const auto found = rid ? found_.find(*rid) : found_.end();
    if (found == found_.end()) return fail("The update to install is no longer known; check for updates again"), true;
    // A copy, so the release handed over does not depend on the entry in found_.
    const update::Release release = found->second;
    auto events = events_;
    updater_.download_and_install(
        release,
        [events](const Updater::Progress& p) {
          json::Writer w;
          w.begin_object();
          switch (p.kind) {
            case Updater::Progress::Kind::started:
              w.key("event").value("Started").key("data").begin_object().key("contentLength").value(p.length).end_object();
              break;
            case Updater::Progress::Kind::progress:
              w.key("event").value("Progress").key("data").begin_object().key("chunkLength").value(p.length).end_object();
              break;
            case Updater::Progress::Kind::finished:
              w.key("event").value("Finished");
              break;
          }
          w.end_object();
          json::emit_json(events.get(), "update-download", w.take());
        },
        [this, rid, respond](std::expected<void, std::string> installed) {
          // The id is dropped after a failed install as well as a successful one, so another
          // attempt needs a new check.
          found_.erase(*rid);
          if (!installed) return respond(false, installed.error());
          respond(true, std::string(kNull));
        });
  } else {
    fail("Command " + call + " not found");
  }
  return true;
}

}  // namespace ventalora::platform
