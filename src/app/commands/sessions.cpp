// The stored-session commands: reading, renaming, describing, rating and
// deleting sessions. Texts are stored as given, never checked.
#include "app/commands/command_table.h"
#include "app/commands/session_readings.h"
#include "app/commands/store_frame.h"
#include "app/dispatch/row_builder.h"

namespace ventalora::app {

namespace {

// Reads, changes and deletes stored sessions. Each body builds a Store from the call's database
// path, passes its arguments on and turns the outcome into a reply: reads answer with JSON,
// changes with an empty reply, and failures with the store's own text. The two readings commands
// take their text from session_readings instead of turning records into JSON. session_commands
// binds the bodies to their command names and arguments.
CommandResult list_sessions(const CommandCall& call, const std::optional<std::string>& person_id) {
  return json_text_reply(store_of(call).list_sessions(person_id));
}

CommandResult get_session(const CommandCall& call, const std::string& session_id) {
  return json_text_reply(store_of(call).get_session(session_id));
}

CommandResult get_session_readings(const CommandCall& call, const std::string& session_id) {
  // The literal already has its outer quotes and escapes, so it becomes the Reply as it stands;
  // json_text_reply would encode it a second time.
  auto literal = session_readings_literal(store_of(call), session_id);
  if (!literal) return std::unexpected(std::move(literal.error()));
  return Reply{std::move(*literal)};
}

CommandResult get_session_readings_columns(const CommandCall& call, const std::string& session_id) {
  // This text is a JSON object, not a string that holds JSON, so it also goes into the Reply
  // unwrapped.
  auto columns = session_readings_columns(store_of(call), session_id);
  if (!columns) return std::unexpected(std::move(columns.error()));
  return Reply{std::move(*columns)};
}

CommandResult get_session_raw_samples(const CommandCall& call, const std::string& session_id) {
  // Unlike the readings, the samples are fetched as a complete result first and only then turned
  // into text, so both are in memory at once.
  return json_text_reply(store_of(call).get_raw_samples(session_id));
}

CommandResult delete_session(const CommandCall& call, const std::string& session_id) {
  return reply::nothing(store_of(call).delete_session(session_id));
}

CommandResult update_session_name(const CommandCall& call, const std::string& session_id, const std::string& name) {
  // An empty name is passed on like any other, and the id is not looked up first: what an unknown
  // session means is left to the store.
  return reply::nothing(store_of(call).update_session_name(session_id, name));
}

CommandResult update_session_description(const CommandCall& call, const std::string& session_id,
                                         const std::string& description) {
  return reply::nothing(store_of(call).update_session_description(session_id, description));
}

CommandResult update_session_protocol_config(const CommandCall& call, const std::string& session_id,
                                             const std::string& protocol_config) {
  // The configuration is handled as plain text and not parsed, so malformed content causes no
  // error in this body.
  return reply::nothing(store_of(call).update_session_protocol_config(session_id, protocol_config));
}

CommandResult save_session_rpe(const CommandCall& call, const std::string& session_id, const std::string& rpe_data) {
  // The rating data is passed on unparsed as well.
  return reply::nothing(store_of(call).save_rpe(session_id, rpe_data));
}

}  // namespace

std::vector<CommandRow> session_commands() {
  // One descriptor shared by the rows that need a session, so the key is spelled once. It comes
  // first in args because those bodies take session_id right after the call. Where a second text
  // follows, the order matters: swapped, both would still fit, and the name would be used as the
  // id.
  const auto session_id = arg<Text>("sessionId");
  return {
      command<Sync>("list_sessions", Uses::state).args(arg<OptionalText>("personId")).body(list_sessions),
      command<Sync>("get_session", Uses::state).args(session_id).body(get_session),
      command<Sync>("get_session_readings", Uses::state).args(session_id).body(get_session_readings),
      command<Sync>("get_session_readings_columns", Uses::state).args(session_id).body(get_session_readings_columns),
      command<Sync>("get_session_raw_samples", Uses::state).args(session_id).body(get_session_raw_samples),
      command<Sync>("delete_session", Uses::state).args(session_id).body(delete_session),
      command<Sync>("update_session_name", Uses::state)
          .args(session_id, arg<Text>("name"))
          .body(update_session_name),
      command<Sync>("update_session_description", Uses::state)
          .args(session_id, arg<Text>("description"))
          .body(update_session_description),
      command<Sync>("update_session_protocol_config", Uses::state)
          .args(session_id, arg<Text>("protocolConfig"))
          .body(update_session_protocol_config),
      command<Sync>("save_session_rpe", Uses::state).args(session_id, arg<Text>("rpeData")).body(save_session_rpe),
  };
}

}  // namespace ventalora::app
