#pragma once
// The frame shared by the commands on the store: the store on the state's
// database path, results turned into replies, and a failure passed on as the
// error's own text (no prefix, nothing logged, nothing retried). A change to
// the store answers reply::nothing(outcome).
#include <expected>
#include <string>
#include <utility>

#include "app/app_state.h"
#include "app/dispatch/command_row.h"
#include "app/dispatch/text_reply.h"
#include "db/store.h"
#include "json/writer.h"

namespace ventalora::app {

inline db::Store store_of(const CommandCall& call) { return db::Store{call.state->db_path}; }

// A record, an optional record (null when absent) or a list, as JSON text.
template <class T>
CommandResult json_text_reply(std::expected<T, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return text_reply(json::to_text(*result));
}

}  // namespace ventalora::app
