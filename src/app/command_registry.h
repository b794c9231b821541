#pragma once
// The bodies of the commands, looked up by name. Each command area registers
// its bodies in its own file (commands_<area>.cpp) through one function that
// register_command_bodies() calls; a command without a body answers
// "Command {name} is not available yet".
//
// A sync body runs on the calling (main) thread; an async body is a coroutine
// run on the async runtime. Bodies return a value or an error text; an
// exception escaping a body is answered as an error too.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "app/command_args.h"
#include "app/command_reply.h"
#include "json/event_sink.h"

namespace ventalora::runtime {
class Runtime;
}

namespace ventalora::app {

struct AppState;

// One call as its body sees it.
struct CommandCall {
  std::string name;
  DecodedArgs args;
  std::shared_ptr<AppState> state;    // set when the command takes the state
  json::EventSinkPtr events;  // the application handle (may be null in tests)
  runtime::Runtime* runtime = nullptr;
};

using SyncBody = std::function<CommandResult(const CommandCall&)>;
// Takes the call by value: the coroutine owns it.
using AsyncBody = std::function<boost::asio::awaitable<CommandResult>(CommandCall)>;

class CommandRegistry {
 public:
  // Plugs in the body of a command of the table. Throws std::logic_error for
  // a name outside the table, a body of the other mode, or a second body.
  void add_sync(std::string_view name, SyncBody body);
  void add_async(std::string_view name, AsyncBody body);

  // The body of a command; null when none is plugged in.
  const SyncBody* sync_body(std::string_view name) const;
  const AsyncBody* async_body(std::string_view name) const;

 private:
  std::map<std::string, SyncBody, std::less<>> sync_;
  std::map<std::string, AsyncBody, std::less<>> async_;
};

// Every body built so far (calls each area's register function).
void register_command_bodies(CommandRegistry& registry);

// The registry the dispatcher uses, built once on first use.
const CommandRegistry& default_registry();

// The commands that have no body yet, in table order.
std::vector<std::string_view> commands_without_body(const CommandRegistry& registry);

}  // namespace ventalora::app
