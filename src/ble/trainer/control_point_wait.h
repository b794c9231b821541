#pragma once
// Waiting for a control point's answer on a notification stream: the first
// value of the characteristic that the match function accepts, for at most
// a given time. Values of other characteristics and values the match
// refuses are skipped.
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include "ble/link/link.h"
#include "runtime/channel.h"
#include "runtime/clock.h"

namespace ventalora::ble {

// `Match` takes the value's bytes and gives std::optional<T>.
template <class T, class Match>
boost::asio::awaitable<std::optional<T>> first_answer(runtime::Receiver<Notification>& stream, Uuid from,
                                                      Match match) {
  for (;;) {
    auto n = co_await stream.recv();
    if (!n) co_return std::nullopt;  // the stream ended
    if (n->characteristic != from) continue;
    if (auto answer = match(n->value)) co_return answer;
  }
}

template <class T>
struct TimedAnswer {
  std::optional<T> answer;  // none: the stream ended or the time ran out
  bool timed_out = false;
};

template <class T, class Match>
boost::asio::awaitable<TimedAnswer<T>> answer_within(runtime::Receiver<Notification>& stream, Uuid from,
                                                     Match match, runtime::Clock& clock,
                                                     runtime::Clock::Duration limit) {
  using boost::asio::experimental::awaitable_operators::operator||;
  // A local, not a temporary of the co_await's expression (a g++ 12 fault).
  auto answer_or_time_out = first_answer<T>(stream, from, std::move(match)) || clock.sleep(limit);
  auto outcome = co_await std::move(answer_or_time_out);
  if (outcome.index() == 1) co_return TimedAnswer<T>{std::nullopt, true};
  co_return TimedAnswer<T>{std::move(std::get<0>(outcome)), false};
}

}  // namespace ventalora::ble
