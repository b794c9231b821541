// Bodies of the stored-session commands: reading, renaming, describing,
// rating and deleting sessions. Texts are stored as given, never checked.
#include "app/command_bodies.h"
#include "app/store_command_frame.h"

namespace ventalora::app {

namespace {

// The one place that spells the key for the bodies working on a single session. It returns a
// reference, not a copy, so the result must not be kept beyond the call.
const std::string& session_id(const CommandCall& call) { return call.args.text("sessionId"); }

// personId is optional: when the caller gives none, none is handed to the store, and no person is
// filled in here.
CommandResult list_sessions(const CommandCall& call) {
  return json_text_reply(store_of(call).list_sessions(call.args.optional_text("personId")));
}

CommandResult get_session(const CommandCall& call) {
  return json_text_reply(store_of(call).get_session(session_id(call)));
}

CommandResult get_session_readings(const CommandCall& call) {
  return json_text_reply(store_of(call).get_readings(session_id(call)));
}

CommandResult get_session_raw_samples(const CommandCall& call) {
  return json_text_reply(store_of(call).get_raw_samples(session_id(call)));
}

// The id is passed on without a lookup first, so an unknown id is left to the store.
CommandResult delete_session(const CommandCall& call) {
  return nothing_reply(store_of(call).delete_session(session_id(call)));
}

CommandResult update_session_name(const CommandCall& call) {
  return nothing_reply(store_of(call).update_session_name(session_id(call), call.args.text("name")));
}

CommandResult update_session_description(const CommandCall& call) {
  return nothing_reply(
      store_of(call).update_session_description(session_id(call), call.args.text("description")));
}

// The configuration travels as one text and is not parsed here, so a malformed one is not noticed
// by this body. The same holds for rpeData below.
CommandResult update_session_protocol_config(const CommandCall& call) {
  return nothing_reply(store_of(call).update_session_protocol_config(
      session_id(call), call.args.text("protocolConfig")));
}

CommandResult save_session_rpe(const CommandCall& call) {
  return nothing_reply(store_of(call).save_rpe(session_id(call), call.args.text("rpeData")));
}

}  // namespace

// Callers use the strings, not the function names: a body can be renamed freely, but changing a
// string changes the interface.
void register_session_commands(CommandRegistry& registry) {
  registry.add_sync("list_sessions", list_sessions);
  registry.add_sync("get_session", get_session);
  registry.add_sync("get_session_readings", get_session_readings);
  registry.add_sync("get_session_raw_samples", get_session_raw_samples);
  registry.add_sync("delete_session", delete_session);
  registry.add_sync("update_session_name", update_session_name);
  registry.add_sync("update_session_description", update_session_description);
  registry.add_sync("update_session_protocol_config", update_session_protocol_config);
  registry.add_sync("save_session_rpe", save_session_rpe);
}

}  // namespace ventalora::app
