/*
 * Finds the row for a command name, prepares the call and sees to its answer. dispatch parses the
 * arguments, then runs a sync body at once or spawns run_async as a task; both use prepare to
 * fetch the state and decode the values, and pass the body's result to deliver. Refusals, results
 * and exceptions all go out through a CallAnswer, so a task dropped midway is still answered when
 * its last copy goes away.
 */
#include "app/dispatch/dispatcher.h"

#include <exception>
#include <optional>

#include <boost/asio/awaitable.hpp>
#include <fmt/format.h>

#include "app/dispatch/call_answer.h"
#include "runtime/runtime.h"

namespace ventalora::app {

namespace {

std::string state_not_managed(std::string_view command) {
  return "state not managed for field `state` on command `" + std::string(command) +
         "`. You must call `.manage()` before using this command";
}

std::string not_available(std::string_view command) {
  return "Command " + std::string(command) + " is not available yet";
}

std::string body_failed(std::string_view command, std::string_view what) {
  return "Command " + std::string(command) + " failed: " + std::string(what);
}

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Names are compared exactly, and the first match wins if a name occurs twice. The pointer refers
// into the table, so it is valid only as long as the table is.
const CommandRow* find_row(std::span<const CommandRow> table, std::string_view name) {
  for (const CommandRow& row : table) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// The bridge's arguments as a JSON value or bytes; an error text when the
// text is not JSON.
std::expected<ArgsSource, std::string> read_args(std::string_view command, CallArgs args) {
  if (std::holds_alternative<std::vector<std::uint8_t>>(args)) return ArgsSource{RawBytes{}};
  const std::string& text = std::get<std::string>(args);
  if (text.size() > kMaxArgsJsonBytes) {
    return std::unexpected(fmt::format("invalid args for command `{}`: arguments of {} bytes are longer than "
                                       "the limit of {} bytes",
                                       command, text.size(), kMaxArgsJsonBytes));
  }
  // Blank text stands for a call without arguments; the parser would reject it.
  if (is_blank(text)) return ArgsSource{nlohmann::json::object()};
  try {
    return ArgsSource{nlohmann::json::parse(text)};
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected("invalid args for command `" + std::string(command) + "`: " + e.what());
  }
}

// A call ready for its body: what the row uses, and the decoded values.
struct Prepared {
  CommandCall call;
  ArgValues values;
};

// Fetches the state where the command uses it and decodes the arguments.
std::expected<Prepared, std::string> prepare(const CommandRow& row, const AppContext& ctx,
                                             const ArgsSource& source) {
  Prepared out;
  out.call.name = std::string(row.name);
  out.call.runtime = ctx.runtime;
  // May be null: unlike a missing state, a missing event sink is not refused.
  if (row.takes_events()) out.call.events = ctx.events;
  if (row.takes_state()) {
    if (!ctx.state) return std::unexpected(state_not_managed(row.name));
    out.call.state = ctx.state;
  }
  auto values = decode_args(row.name, row.params, source);
  if (!values) return std::unexpected(std::move(values.error()));
  out.values = std::move(*values);
  return out;
}

void deliver(const CallAnswer& answer, CommandResult result) {
  if (result) {
    answer.ok(std::move(result->json));
  } else {
    answer.fail(std::move(result.error()));
  }
}

void run_sync(const CommandRow& row, const AppContext& ctx, const ArgsSource& source, const CallAnswer& answer) {
  try {
    auto prepared = prepare(row, ctx, source);
    if (!prepared) {
      answer.fail(std::move(prepared.error()));
      return;
    }
    // Tested after prepare, so a row without a body still reports bad arguments first.
    if (!row.sync) {
      answer.fail(not_available(row.name));
      return;
    }
    // The body runs inside the try, so what it throws becomes an error answer instead of reaching
    // the caller of dispatch.
    deliver(answer, row.sync(prepared->call, std::move(prepared->values)));
  } catch (const std::exception& e) {
    answer.fail(body_failed(row.name, e.what()));
  } catch (...) {
    answer.fail(body_failed(row.name, "unknown error"));
  }
}

// `row` belongs to a table that outlives the runtime's tasks.
boost::asio::awaitable<void> run_async(const CommandRow* row, AppContext ctx, ArgsSource source, CallAnswer answer) {
  // The handlers below only store their text here; the answer goes out after the handler has
  // ended.
  std::optional<std::string> failure;
  try {
    auto prepared = prepare(*row, ctx, source);
    if (!prepared) {
      answer.fail(std::move(prepared.error()));
      co_return;
    }
    if (!row->async) {
      answer.fail(not_available(row->name));
      co_return;
    }
    deliver(answer, co_await row->async(std::move(prepared->call), std::move(prepared->values)));
  } catch (const std::exception& e) {
    failure = body_failed(row->name, e.what());
  } catch (...) {
    failure = body_failed(row->name, "unknown error");
  }
  // If the call was answered before the exception came, this second answer is ignored.
  if (failure) answer.fail(std::move(*failure));
}

}  // namespace

// Returns false only for an unknown name. True means the command exists, not that it succeeded:
// refused arguments, a missing runtime and a throwing body are reported through the responder.
bool dispatch(std::span<const CommandRow> table, AppContext& ctx, std::string_view name, CallArgs args,
              Responder respond) {
  const CommandRow* row = find_row(table, name);
  if (row == nullptr) {
    CallAnswer(name, std::move(respond)).fail("Command " + std::string(name) + " not found");
    return false;
  }
  CallAnswer answer(row->name, std::move(respond));
  try {
    auto source = read_args(row->name, std::move(args));
    if (!source) {
      answer.fail(std::move(source.error()));
      return true;
    }
    if (row->mode == CommandMode::sync) {
      // References are enough here, since the body has finished before dispatch returns; the async
      // path needs its own copies.
      run_sync(*row, ctx, *source, answer);
      return true;
    }
    // Tested after the sync branch, so a sync command is run even without a runtime.
    if (ctx.runtime == nullptr) {
      answer.fail("Command " + std::string(row->name) + " could not start: no async runtime");
      return true;
    }
    // The task copies the context and the answer and takes over the arguments, because it may
    // outlive this function. Its copy of the answer keeps the call open after the local one is
    // gone.
    ctx.runtime->spawn(run_async(row, ctx, std::move(*source), answer));
  } catch (const std::exception& e) {
    answer.fail(body_failed(row->name, e.what()));
  } catch (...) {
    answer.fail(body_failed(row->name, "unknown error"));
  }
  return true;
}

}  // namespace ventalora::app
