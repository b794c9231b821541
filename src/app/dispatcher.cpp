/*
 * Carries a call from its name to its answer. The name is looked up first, then the arguments
 * become a JSON value or a bytes marker, and `prepare` turns them into the call a body receives. A
 * sync command does that last step and runs its body before `dispatch` returns; an async one does
 * both inside its spawned task. A step that fails answers the call and leaves at once, so no later
 * step answers it again, and exceptions become error answers.
 */
#include "app/dispatcher.h"

#include <exception>
#include <optional>

#include <boost/asio/awaitable.hpp>
#include <fmt/format.h>

#include "app/call_answer.h"
#include "app/command_registry.h"
#include "app/command_table.h"
#include "log/log.h"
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

// The set is JSON's own whitespace. Text such as a space and a newline thus counts as no
// arguments; the parser would reject it as empty input.
bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The bridge's arguments as a JSON value or bytes; an error text when the
// text is not JSON.
std::expected<ArgsSource, std::string> read_args(std::string_view command, CallArgs args) {
  // Passes on that bytes arrived, not their content.
  if (std::holds_alternative<std::vector<std::uint8_t>>(args)) return ArgsSource{RawBytes{}};
  const std::string& text = std::get<std::string>(args);
  // Measured before parsing, so an oversized text is never parsed; a text of exactly the limit
  // still passes.
  if (text.size() > kMaxArgsJsonBytes) {
    return std::unexpected(fmt::format("invalid args for command `{}`: arguments of {} bytes are longer than "
                                       "the limit of {} bytes",
                                       command, text.size(), kMaxArgsJsonBytes));
  }
  if (is_blank(text)) return ArgsSource{nlohmann::json::object()};
  try {
    return ArgsSource{nlohmann::json::parse(text)};
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected("invalid args for command `" + std::string(command) + "`: " + e.what());
  }
}

// Fetches the state where the command takes it and decodes the arguments.
std::expected<CommandCall, std::string> prepare(const CommandDef& def, const AppContext& ctx,
                                                const ArgsSource& source) {
  CommandCall call;
  call.name = std::string(def.name);
  call.runtime = ctx.runtime;
  if (def.takes_app) call.events = ctx.events;
  // Comes before decoding: a call that lacks the state and also has a bad argument is answered
  // with the state error.
  if (def.takes_state) {
    if (!ctx.state) return std::unexpected(state_not_managed(def.name));
    call.state = ctx.state;
  }
  auto decoded = decode_args(def.name, def.params, source);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  call.args = std::move(*decoded);
  return call;
}

void deliver(const CallAnswer& answer, CommandResult result) {
  if (result) {
    answer.ok(std::move(result->json));
  } else {
    answer.fail(std::move(result.error()));
  }
}

void run_sync(const CommandDef& def, const SyncBody* body, const AppContext& ctx, const ArgsSource& source,
              const CallAnswer& answer) {
  try {
    auto call = prepare(def, ctx, source);
    if (!call) {
      answer.fail(std::move(call.error()));
      return;
    }
    // Tested after `prepare`, so a bad argument is reported even when the command has no body.
    if (body == nullptr) {
      answer.fail(not_available(def.name));
      return;
    }
    deliver(answer, (*body)(*call));
  } catch (const std::exception& e) {
    answer.fail(body_failed(def.name, e.what()));
  } catch (...) {
    answer.fail(body_failed(def.name, "unknown error"));
  }
}

// The context, source and answer are taken by value because the coroutine can outlive `dispatch`,
// and its frame must own them. `def` and `body` stay pointers, so the command's definition and the
// registry holding the body must live until the task ends.
boost::asio::awaitable<void> run_async(const CommandDef* def, const AsyncBody* body, AppContext ctx,
                                       ArgsSource source, CallAnswer answer) {
  std::optional<std::string> failure;
  try {
    auto call = prepare(*def, ctx, source);
    if (!call) {
      answer.fail(std::move(call.error()));
      co_return;
    }
    if (body == nullptr) {
      answer.fail(not_available(def->name));
      co_return;
    }
    deliver(answer, co_await (*body)(std::move(*call)));
  } catch (const std::exception& e) {
    failure = body_failed(def->name, e.what());
  } catch (...) {
    failure = body_failed(def->name, "unknown error");
  }
  if (failure) answer.fail(std::move(*failure));
}

}  // namespace

bool dispatch(const CommandRegistry& registry, AppContext& ctx, std::string_view name, CallArgs args,
              Responder respond) {
  // The registry has no part in recognising a name; it supplies bodies only. A known command
  // without a body is still found here and later answered as not available.
  const CommandDef* def = find_command(name);
  if (def == nullptr) {
    CallAnswer(name, std::move(respond)).fail("Command " + std::string(name) + " not found");
    return false;
  }
  CallAnswer answer(def->name, std::move(respond));
  try {
    auto source = read_args(def->name, std::move(args));
    if (!source) {
      answer.fail(std::move(source.error()));
      return true;
    }
    if (def->mode == CommandMode::sync) {
      run_sync(*def, registry.sync_body(def->name), ctx, *source, answer);
      return true;
    }
    // Checked after the arguments are read, so malformed JSON is reported first, even without a
    // runtime.
    if (ctx.runtime == nullptr) {
      answer.fail("Command " + std::string(def->name) + " could not start: no async runtime");
      return true;
    }
    // The task gets a copy of `answer`, which leaves this one usable in the handlers below.
    ctx.runtime->spawn(run_async(def, registry.async_body(def->name), ctx, std::move(*source), answer));
  } catch (const std::exception& e) {
    answer.fail(body_failed(def->name, e.what()));
  } catch (...) {
    answer.fail(body_failed(def->name, "unknown error"));
  }
  return true;
}

bool invoke_handler(AppContext& ctx, std::string_view name, CallArgs args, Responder respond) {
  const CommandRegistry* registry = nullptr;
  try {
    registry = &default_registry();
  } catch (const std::exception& e) {
    // Only when the bodies could not be plugged in: a fault of the build.
    log::get(log::kApp)->error("command bodies could not be registered: {}", e.what());
    CallAnswer(name, std::move(respond)).fail("Command " + std::string(name) + " failed: " + e.what());
    // The call has failed, but the result still tells whether the name is a command.
    return find_command(name) != nullptr;
  }
  return dispatch(*registry, ctx, name, std::move(args), std::move(respond));
}

}  // namespace ventalora::app
