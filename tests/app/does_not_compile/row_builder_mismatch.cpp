// Rows whose body does not fit the declared arguments: each case below must
// fail to compile, with the text after its name in the compiler's output.
// Without a case the file compiles (the rows that fit).
// case wrong_kind: has the type of its argument's kind, in the declared order
// case swapped_arguments: has the type of its argument's kind, in the declared order
// case missing_argument: takes the call and one parameter per declared argument
// case extra_parameter: takes the call and one parameter per declared argument
// case async_reference: an async body takes them by value
// case sync_body_on_async_row: a sync body returns CommandResult; an async body returns awaitable
// case call_not_first: a sync body takes `const CommandCall&` first
#include "app/dispatch/row_builder.h"

namespace {

using namespace ventalora::app;
using boost::asio::awaitable;

CommandResult rename_session(const CommandCall&, const std::string&, const std::string&) { return reply::nothing(); }
CommandResult set_height(const CommandCall&, const std::string&, std::optional<double>) { return reply::nothing(); }
awaitable<CommandResult> connect_strap(CommandCall, std::string, bool) { co_return reply::nothing(); }

#if defined(CASE_wrong_kind)
CommandResult set_height_bad(const CommandCall&, const std::string&, std::optional<std::int32_t>) {
  return reply::nothing();
}
#elif defined(CASE_swapped_arguments)
awaitable<CommandResult> connect_strap_bad(CommandCall, bool, std::string) { co_return reply::nothing(); }
#elif defined(CASE_missing_argument)
CommandResult rename_session_bad(const CommandCall&, const std::string&) { return reply::nothing(); }
#elif defined(CASE_extra_parameter)
CommandResult rename_session_bad(const CommandCall&, const std::string&, const std::string&, bool) { return reply::nothing(); }
#elif defined(CASE_async_reference)
awaitable<CommandResult> connect_strap_bad(CommandCall, const std::string&, bool) { co_return reply::nothing(); }
#elif defined(CASE_call_not_first)
CommandResult rename_session_bad(const std::string&, const std::string&, const CommandCall&) { return reply::nothing(); }
#endif

}  // namespace

std::vector<CommandRow> rows() {
  return {
      command<Sync>("rename_session", Uses::state).args(arg<Text>("id"), arg<Text>("name")).body(rename_session),
      command<Sync>("set_height", Uses::state).args(arg<Text>("id"), arg<OptionalNumber>("heightCm")).body(set_height),
      command<Async>("connect_strap", Uses::state).args(arg<Text>("id"), arg<Boolean>("wantHr")).body(connect_strap),
#if defined(CASE_wrong_kind)
      command<Sync>("set_height", Uses::state)
          .args(arg<Text>("id"), arg<OptionalNumber>("heightCm"))
          .body(set_height_bad),
#elif defined(CASE_swapped_arguments) || defined(CASE_async_reference)
      command<Async>("connect_strap", Uses::state).args(arg<Text>("id"), arg<Boolean>("wantHr")).body(connect_strap_bad),
#elif defined(CASE_missing_argument) || defined(CASE_extra_parameter) || defined(CASE_call_not_first)
      command<Sync>("rename_session", Uses::state).args(arg<Text>("id"), arg<Text>("name")).body(rename_session_bad),
#elif defined(CASE_sync_body_on_async_row)
      command<Async>("rename_session", Uses::state).args(arg<Text>("id"), arg<Text>("name")).body(rename_session),
#endif
  };
}
