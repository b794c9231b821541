// A command row: the body gets the decoded arguments as typed values in the
// declared order; a body that does not fit its row is refused when the row
// is compiled; a table with two rows of one name, or a key declared twice,
// fails its check.
#include "app/dispatch/row_builder.h"

#include <string>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "app/commands/command_table.h"
#include "app/dispatch/dispatcher.h"
#include "app/dispatch/table_check.h"
#include "app/support/app_fixture.h"
#include "app/support/call_recorder.h"
#include "runtime/runtime.h"

namespace {

using namespace ventalora;
using namespace ventalora::app;
using boost::asio::awaitable;

// ---- What the compiler accepts as the body of a row.

using SyncOk = CommandResult (*)(const CommandCall&, const std::string&, std::optional<double>);
using SyncByValue = CommandResult (*)(const CommandCall&, std::string, std::optional<double>);
using AsyncOk = awaitable<CommandResult> (*)(CommandCall, std::string, std::optional<double>);
// A sync body may take a text by const reference or by value, as this check and the next show; an
// async one must own it.
static_assert(BodyFor<SyncOk, Sync, Text, OptionalNumber>);
static_assert(BodyFor<SyncByValue, Sync, Text, OptionalNumber>);
static_assert(BodyFor<AsyncOk, Async, Text, OptionalNumber>);
static_assert(BodyFor<CommandResult (*)(const CommandCall&), Sync>);

// A kind's value that would convert silently into another parameter type.
static_assert(!BodyFor<CommandResult (*)(const CommandCall&, const std::string&, std::optional<std::int32_t>), Sync,
                       Text, OptionalNumber>);
static_assert(!BodyFor<CommandResult (*)(const CommandCall&, std::int32_t), Sync, Int16>);
// Plain and optional are kept apart in both directions: a required Boolean does not fit
// std::optional<bool>, and an OptionalBoolean does not fit bool, which would have no way to show
// that the value is absent.
static_assert(!BodyFor<CommandResult (*)(const CommandCall&, std::optional<bool>), Sync, Boolean>);
static_assert(!BodyFor<CommandResult (*)(const CommandCall&, bool), Sync, OptionalBoolean>);
// Arguments missing, extra, or in another order.
static_assert(!BodyFor<CommandResult (*)(const CommandCall&, const std::string&), Sync, Text, OptionalNumber>);
static_assert(!BodyFor<CommandResult (*)(const CommandCall&, const std::string&, std::optional<double>, bool), Sync,
                       Text, OptionalNumber>);
static_assert(!BodyFor<CommandResult (*)(const CommandCall&, std::string, bool), Sync, Boolean, Text>);
// The call first, of the mode's form; the mode's result.
static_assert(!BodyFor<CommandResult (*)(const std::string&), Sync, Text>);
// The call is read-only for a sync body, so a parameter of type CommandCall& is refused although
// the values fit.
static_assert(!BodyFor<CommandResult (*)(CommandCall&, const std::string&), Sync, Text>);
static_assert(!BodyFor<CommandResult (*)(const CommandCall&, const std::string&), Async, Text>);
static_assert(!BodyFor<awaitable<CommandResult> (*)(CommandCall, std::string), Sync, Text>);
static_assert(!BodyFor<Reply (*)(const CommandCall&), Sync>);
// An async body keeps its values in its coroutine: no references.
static_assert(!BodyFor<awaitable<CommandResult> (*)(CommandCall, const std::string&), Async, Text>);
// The call itself falls under the same rule as the arguments: a coroutine that held it by
// reference could outlive it at the first suspension.
static_assert(!BodyFor<awaitable<CommandResult> (*)(const CommandCall&, std::string), Async, Text>);
// Lambdas count by their call operator; a generic one has no fixed parameters.
constexpr auto typed_lambda = [](const CommandCall&, std::int16_t) -> CommandResult { return reply::nothing(); };
constexpr auto generic_lambda = [](const CommandCall&, auto) -> CommandResult { return reply::nothing(); };
static_assert(BodyFor<decltype(typed_lambda), Sync, Int16>);
// The parameter is fixed as std::int16_t, while OptionalInteger yields
// std::optional<std::int32_t>, so the same lambda that fits Int16 is refused here.
static_assert(!BodyFor<decltype(typed_lambda), Sync, OptionalInteger>);
static_assert(!BodyFor<decltype(generic_lambda), Sync, Int16>);

// ---- What the body receives.

class CommandRowTest : public ::testing::Test {
 protected:
  // ctx_ keeps a plain pointer to runtime_. runtime_ is declared first and so destroyed last,
  // which keeps that pointer valid for as long as ctx_ exists; keep the two members in this order.
  CommandRowTest() : runtime_(2, 1) {
    ctx_.state = test::make_test_state();
    ctx_.runtime = &runtime_;
  }

  // Sends one command through dispatch and waits for its answer, so a test reads sync and async
  // rows the same way. If no answer arrives, the result is a failed Answer with the text "no
  // answer" instead of an access to an empty list. The table is passed by reference and must stay
  // alive until the call returns.
  test::Answer call(const std::vector<CommandRow>& table, std::string_view name, std::string args) {
    test::CallRecorder rec;
    dispatch(table, ctx_, name, std::move(args), rec.responder());
    auto answers = rec.wait_for(1);
    return answers.empty() ? test::Answer{false, "no answer"} : answers.front();
  }

  runtime::Runtime runtime_;
  AppContext ctx_;
};

// These overloads turn an absent value into "none", so that it stays distinct from an empty text,
// 0 or false in the joined result. The one for double goes through std::to_string, which prints
// six decimals: 2.5 becomes "2.500000".
std::string shown(const std::optional<std::int32_t>& v) { return v ? std::to_string(*v) : "none"; }
std::string shown(const std::optional<double>& v) { return v ? std::to_string(*v) : "none"; }
std::string shown(const std::optional<std::string>& v) { return v ? *v : "none"; }
std::string shown(const std::optional<bool>& v) { return v ? (*v ? "true" : "false") : "none"; }

TEST_F(CommandRowTest, EveryKindReachesItsParameterInOrder) {
  const std::vector<CommandRow> table{
      command<Sync>("all_kinds", Uses::nothing)
          .args(arg<Text>("t"), arg<OptionalText>("ot"), arg<Boolean>("b"), arg<OptionalBoolean>("ob"),
                arg<OptionalNumber>("on"), arg<OptionalInteger>("oi"), arg<Int16>("i16"))
          .body([](const CommandCall& call, const std::string& t, const std::optional<std::string>& ot, bool b,
                   std::optional<bool> ob, std::optional<double> on, std::optional<std::int32_t> oi,
                   std::int16_t i16) -> CommandResult {
            // The values are joined in declared order with a bar between them, so a value that
            // reached the wrong parameter shows up as a wrong position in the text.
            return reply::text(call.name + "|" + t + "|" + shown(ot) + "|" + (b ? "true" : "false") + "|" +
                               shown(ob) + "|" + shown(on) + "|" + shown(oi) + "|" + std::to_string(i16));
          })};
  struct Case {
    const char* args;
    const char* text;
  };
  // The second case lists its keys in another order than the row and leaves out the optional ones:
  // values are found by key, and missing ones arrive as none. The third gives the optional ones as
  // null, with the same result. In the last, the integer 3 is accepted for a number and arrives as
  // 3.000000.
  const Case cases[] = {
      {R"({"t":"a","ot":"b","b":true,"ob":false,"on":2.5,"oi":-7,"i16":300})",
       "all_kinds|a|b|true|false|2.500000|-7|300"},
      {R"({"i16":-1,"b":false,"t":""})", "all_kinds||none|false|none|none|none|-1"},
      {R"({"t":"x","ot":null,"b":true,"ob":null,"on":null,"oi":null,"i16":0})", "all_kinds|x|none|true|none|none|none|0"},
      {R"({"t":"x","b":true,"on":3,"i16":1})", "all_kinds|x|none|true|none|3.000000|none|1"},
  };
  for (const auto& c : cases) {
    const test::Answer a = call(table, "all_kinds", c.args);
    ASSERT_TRUE(a.ok) << c.args << ": " << a.text;
    // The answer's text is JSON, here a quoted string, so it is parsed before it is compared with
    // the bare text.
    EXPECT_EQ(nlohmann::json::parse(a.text), c.text) << c.args;
  }
}

TEST_F(CommandRowTest, AnAsyncBodyOwnsItsValuesAcrossSuspensions) {
  const std::vector<CommandRow> table{
      command<Async>("echo_later", Uses::state)
          .args(arg<Text>("text"), arg<OptionalText>("suffix"))
          .body([](CommandCall call, std::string text,
                   std::optional<std::string> suffix) -> awaitable<CommandResult> {
            // The dispatcher's buffers are gone by the time the task resumes.
            for (int i = 0; i < 3; ++i) {
              // Each post suspends the coroutine and queues it again on its own executor, so the
              // body returns to its caller three times before it reads its parameters.
              co_await boost::asio::post(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
            }
            co_return reply::text(call.name + ":" + text + suffix.value_or("-"));
          })};
  // 4096 characters do not fit in a string object's internal buffer, so the text lives on the
  // heap, where a value that was not truly owned would most likely show as damaged.
  const std::string long_text(4096, 'q');
  const test::Answer a = call(table, "echo_later", R"({"text":")" + long_text + R"(","suffix":"!"})");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(nlohmann::json::parse(a.text), "echo_later:" + long_text + "!");
}

TEST_F(CommandRowTest, ARowWithoutBodyDecodesItsArgumentsFirst) {
  const std::vector<CommandRow> table{
      command<Async>("set_level", Uses::state).args(arg<Int16>("level")).without_body(),
      command<Sync>("get_level", Uses::nothing).without_body(),
  };
  // 70000 is above 32767, the largest 16-bit value. The decoding error wins over the missing body,
  // so bad arguments are reported even for a command that cannot run yet.
  EXPECT_EQ(call(table, "set_level", R"({"level":70000})").text,
            "invalid args `level` for command `set_level`: invalid value: integer `70000`, expected a 16-bit integer");
  EXPECT_EQ(call(table, "set_level", R"({"level":7})").text, "Command set_level is not available yet");
  // A row that declares no arguments accepts an empty argument text.
  EXPECT_EQ(call(table, "get_level", "").text, "Command get_level is not available yet");
  // With the state gone, the same bad argument now gives the error about the state, which shows
  // that the state is checked before the arguments are decoded. The fixture is built anew for each
  // test, so the reset does not reach the others.
  ctx_.state.reset();
  EXPECT_EQ(call(table, "set_level", R"({"level":70000})").text,
            "state not managed for field `state` on command `set_level`. You must call `.manage()` before using "
            "this command");
}

TEST_F(CommandRowTest, TheBodyGetsWhatItsRowUses) {
  struct Sink final : json::EventSink {
    void emit(std::string_view, std::string) override {}
  };
  // The context must hold a sink here; otherwise the absence of events in rows a and b would prove
  // nothing about their Uses value.
  ctx_.events = std::make_shared<Sink>();
  // Reports which parts of the call are set, so one body serves all three rows and only the Uses
  // value differs between them.
  auto uses = [](const CommandCall& call) -> CommandResult {
    return reply::text(std::string(call.state ? "state" : "-") + (call.events ? "+events" : "") +
                       (call.runtime ? "+runtime" : ""));
  };
  const std::vector<CommandRow> table{
      command<Sync>("a", Uses::nothing).body(uses),
      command<Sync>("b", Uses::state).body(uses),
      command<Sync>("c", Uses::state_and_events).body(uses),
  };
  // The runtime is handed over even to a row that uses nothing. The expected texts keep their JSON
  // quotes because the answer is compared unparsed.
  EXPECT_EQ(call(table, "a", "").text, R"("-+runtime")");
  EXPECT_EQ(call(table, "b", "").text, R"("state+runtime")");
  EXPECT_EQ(call(table, "c", "").text, R"("state+events+runtime")");
}

// ---- The table's check.

TEST(CommandTableCheck, NamesTheFirstFault) {
  auto nothing = [](const CommandCall&) -> CommandResult { return reply::nothing(); };
  // The builder refuses a body of the wrong mode at compile time, so the faulty row is made by
  // hand: a finished sync row whose async field is filled afterwards.
  CommandRow async_body_on_sync_row = command<Sync>("odd", Uses::nothing).without_body();
  async_body_on_sync_row.async = [](CommandCall, ArgValues) -> awaitable<CommandResult> { co_return reply::nothing(); };
  struct Case {
    std::vector<CommandRow> table;
    const char* fault;  // empty: passes
  };
  // Names must be unique across modes, so a sync and an async row both called "a" clash. Likewise
  // a key counts as repeated even when its two kinds differ, as with Text and OptionalText under
  // "id".
  const Case cases[] = {
      {{command<Sync>("a", Uses::nothing).body(nothing), command<Async>("b", Uses::state).without_body()}, ""},
      {{command<Sync>("a", Uses::nothing).body(nothing), command<Async>("a", Uses::state).without_body()},
       "command a is listed twice"},
      {{command<Sync>("k", Uses::state).args(arg<Text>("id"), arg<OptionalText>("id")).without_body()},
       "command k declares the argument id twice"},
      {{command<Sync>("k", Uses::state).args(arg<Text>("")).without_body()}, "command k has an argument without a key"},
      {{command<Sync>("", Uses::state).without_body()}, "a command has no name"},
      {{async_body_on_sync_row}, "command odd has a body of the other mode"},
  };
  for (const auto& c : cases) {
    const auto checked = check_command_table(c.table);
    // A passing check is mapped to an empty string, so one comparison covers both outcomes, and an
    // unexpected fault is printed with its text.
    EXPECT_EQ(checked ? std::string() : checked.error(), c.fault);
  }
}

// Built on first use, it throws when its check fails.
TEST(CommandTableCheck, TheProgramsTablePasses) { EXPECT_NO_THROW((void)command_table()); }

}  // namespace
