#pragma once
// Writing a command row. Each command area writes its rows in its own file
// under src/app/commands:
//
//   command<Sync>("update_session_name", Uses::state)
//       .args(arg<Text>("sessionId"), arg<Text>("name"))
//       .body(update_session_name)
//
// The body is checked against the declared arguments when the row is
// compiled. A sync body is
//   CommandResult body(const CommandCall&, T1, T2, ...)
// and an async body, a coroutine run on the async runtime,
//   boost::asio::awaitable<CommandResult> body(CommandCall, T1, T2, ...)
// where each Ti is exactly the type of the i-th declared kind (Text gives
// std::string, OptionalNumber std::optional<double>, ...). A sync body may take
// a value by const reference; an async body takes every value by value, so
// its coroutine owns what it reads. A missing, extra, reordered or
// differently typed parameter is a compile error at the row.
//
// The dispatcher decodes the arguments by the row's keys and kinds and hands
// the values to the body; no body reads an argument by key. A command whose
// body is not built yet is listed with `.without_body()`: its arguments are
// still decoded, then it answers "Command {name} is not available yet".
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "app/dispatch/arg_kinds.h"
#include "app/dispatch/command_row.h"

namespace ventalora::app {

// ---- Modes.

struct Sync {
  static constexpr CommandMode mode = CommandMode::sync;
  using Call = const CommandCall&;
  using Result = CommandResult;
  template <class P, class T>
  static constexpr bool takes = std::is_same_v<P, T> || std::is_same_v<P, const T&>;
};

struct Async {
  static constexpr CommandMode mode = CommandMode::async;
  using Call = CommandCall;
  using Result = boost::asio::awaitable<CommandResult>;
  template <class P, class T>
  static constexpr bool takes = std::is_same_v<P, T>;
};

// ---- The check of a body against its row.

namespace detail {

// The result and parameter types of a function, function pointer, or object
// with one non-template const call operator (a lambda that is neither
// `mutable` nor has `auto` parameters).
template <class F, class = void>
struct Signature {
  static constexpr bool known = false;
};
template <class R, class... Ps>
struct Signature<R (*)(Ps...), void> {
  static constexpr bool known = true;
  using Result = R;
  using Params = std::tuple<Ps...>;
};
template <class R, class... Ps>
struct Signature<R (*)(Ps...) noexcept, void> : Signature<R (*)(Ps...)> {};
template <class M>
struct MemberSignature {
  static constexpr bool known = false;
};
template <class C, class R, class... Ps>
struct MemberSignature<R (C::*)(Ps...) const> : Signature<R (*)(Ps...)> {};
template <class C, class R, class... Ps>
struct MemberSignature<R (C::*)(Ps...) const noexcept> : Signature<R (*)(Ps...)> {};
template <class F>
struct Signature<F, std::void_t<decltype(&F::operator())>> : MemberSignature<decltype(&F::operator())> {};

template <class Mode, class F, class... Kinds>
struct BodyCheck {
  using S = Signature<std::decay_t<F>>;

  static constexpr bool known = S::known;

  static constexpr bool result = [] {
    if constexpr (S::known) {
      return std::is_same_v<typename S::Result, typename Mode::Result>;
    } else {
      return false;
    }
  }();

  static constexpr bool arity = [] {
    if constexpr (S::known) {
      return std::tuple_size_v<typename S::Params> == 1 + sizeof...(Kinds);
    } else {
      return false;
    }
  }();

  static constexpr bool call = [] {
    if constexpr (!S::known) {
      return false;
    } else if constexpr (std::tuple_size_v<typename S::Params> == 0) {
      return false;
    } else {
      return std::is_same_v<std::tuple_element_t<0, typename S::Params>, typename Mode::Call>;
    }
  }();

  template <std::size_t... I>
  static constexpr bool values_at(std::index_sequence<I...>) {
    using Declared = std::tuple<typename Kinds::type...>;
    return (Mode::template takes<std::tuple_element_t<I + 1, typename S::Params>,
                                 std::tuple_element_t<I, Declared>> &&
            ...);
  }

  static constexpr bool values = [] {
    if constexpr (arity) {
      return values_at(std::index_sequence_for<Kinds...>{});
    } else {
      return false;
    }
  }();

  static constexpr bool ok = known && result && arity && call && values;
};

}  // namespace detail

// Whether `F` is a body of mode `Mode` for arguments of the kinds `Kinds`.
template <class F, class Mode, class... Kinds>
concept BodyFor = detail::BodyCheck<Mode, F, Kinds...>::ok;

// ---- The row builder.

template <class Mode, class... Kinds>
class CommandSpec {
 public:
  CommandSpec(std::string_view name, Uses uses, std::vector<Param> params)
      : name_(name), uses_(uses), params_(std::move(params)) {}

  // The arguments in decoding order (once, on a command declared without).
  template <class... Declared>
    requires(sizeof...(Kinds) == 0)
  CommandSpec<Mode, Declared...> args(Arg<Declared>... declared) const {
    return CommandSpec<Mode, Declared...>(name_, uses_, {Param{declared.key, Declared::kind}...});
  }

  template <class F>
  CommandRow body(F f) const {
    using Check = detail::BodyCheck<Mode, F, Kinds...>;
    static_assert(Check::known, "a command body is a function or a lambda with one fixed parameter list");
    static_assert(!Check::known || Check::result,
                  "a sync body returns CommandResult; an async body returns awaitable<CommandResult>");
    static_assert(!Check::known || Check::arity,
                  "a command body takes the call and one parameter per declared argument");
    static_assert(!Check::arity || Check::call,
                  "a sync body takes `const CommandCall&` first; an async body takes `CommandCall` by value");
    static_assert(!Check::arity || Check::values,
                  "each parameter of a command body has the type of its argument's kind, in the declared order "
                  "(an async body takes them by value)");
    CommandRow row = without_body();
    if constexpr (!Check::ok) {
      // Refused above; nothing more to report.
    } else if constexpr (Mode::mode == CommandMode::sync) {
      row.sync = [f = std::move(f)](const CommandCall& call, ArgValues values) -> CommandResult {
        return apply(f, call, values, std::index_sequence_for<Kinds...>{});
      };
    } else {
      row.async = [f = std::move(f)](CommandCall call, ArgValues values) -> boost::asio::awaitable<CommandResult> {
        return apply(f, std::move(call), values, std::index_sequence_for<Kinds...>{});
      };
    }
    return row;
  }

  // A command whose body is not built yet.
  CommandRow without_body() const {
    CommandRow row;
    row.name = name_;
    row.mode = Mode::mode;
    row.uses = uses_;
    row.params = params_;
    return row;
  }

 private:
  // `values` holds one value per kind, each of its kind's type (the decoder's
  // promise); a value of another type throws std::bad_variant_access.
  template <class F, class Call, std::size_t... I>
  static auto apply(const F& f, Call&& call, ArgValues& values, std::index_sequence<I...>) {
    return f(std::forward<Call>(call), Kinds::from(values.at(I))...);
  }

  std::string_view name_;
  Uses uses_;
  std::vector<Param> params_;
};

// Starts a row: `command<Sync>("list_persons", Uses::state)`. Names are
// literals: the row keeps a view of them.
template <class Mode, std::size_t N>
CommandSpec<Mode> command(const char (&name)[N], Uses uses) {
  return CommandSpec<Mode>(std::string_view(name, N - 1), uses, {});
}

}  // namespace ventalora::app
