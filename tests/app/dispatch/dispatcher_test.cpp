/*
 * Follows a call from its name and raw arguments to its single answer. Known names go through a
 * fixed order of checks: the state must be there if the command uses it, then the arguments are
 * decoded, then the body must exist, and only then does it run. Sync bodies run inside dispatch on
 * the caller's thread, async ones as tasks on the runtime. Most tests use the program's table with
 * recording bodies, and CallRecorder collects the answers. Async answers arrive in no fixed order,
 * so tests that mix both kinds wait for a count and then search by text.
 */
#include "app/dispatch/dispatcher.h"

#include <atomic>
#include <stdexcept>
#include <thread>

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/command_table.h"
#include "app/dispatch/command_args.h"
#include "app/dispatch/row_builder.h"
#include "app/invoke_handler.h"
#include "app/support/app_fixture.h"
#include "app/support/call_recorder.h"
#include "app/support/inert_table.h"
#include "runtime/runtime.h"

namespace {

using namespace ventalora;
using namespace ventalora::app;
using test::CallRecorder;

const std::string kStateMissing =
    "state not managed for field `state` on command `{}`. You must call `.manage()` before using this command";

// Puts the command name in place of the braces. The constant itself is left alone, as s is a copy.
std::string state_missing(std::string_view command) {
  std::string s = kStateMissing;
  return s.replace(s.find("{}"), 2, command);
}

// Records what the bodies saw.
struct Seen {
  std::atomic<int> runs{0};
  // Guards values and thread, which are written on whichever thread runs the body. Tests read them
  // without the lock, but only after the answer has arrived, and a body notes its call before it
  // answers.
  std::mutex mutex;
  std::optional<ArgValues> values;
  std::thread::id thread;
};

// Gives the tests a context with state and a running runtime. The runtime is declared first and so
// destroyed last, which keeps the pointer in ctx_ valid for as long as ctx_ exists.
class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() : runtime_(2, 1) {
    ctx_.state = test::make_test_state();
    ctx_.runtime = &runtime_;
  }

  // The program's table with bodies that all record their call and answer `result`.
  std::vector<CommandRow> recording_table(CommandResult result) {
    // The async body takes the call by value, because a coroutine can outlive the statement that
    // started it and a reference might dangle. Its captures live in the closure and not in the
    // coroutine, so a test has to keep the table until the answers are in.
    return test::with_bodies(
        command_table(),
        [this, result](const CommandCall&, ArgValues values) {
          note(std::move(values));
          return result;
        },
        [this, result](CommandCall, ArgValues values) -> boost::asio::awaitable<CommandResult> {
          note(std::move(values));
          co_return result;
        });
  }

  // Keeps only the latest values and thread, while runs counts all calls. Tests that look at the
  // values therefore depend on which call ran last.
  void note(ArgValues values) {
    std::lock_guard lock(seen_.mutex);
    seen_.values = std::move(values);
    seen_.thread = std::this_thread::get_id();
    ++seen_.runs;
  }

  runtime::Runtime runtime_;
  AppContext ctx_;
  Seen seen_;
};

// Names match byte for byte: no case folding, trimming, or stopping at a NUL.
TEST_F(DispatcherTest, UnknownNamesAreRefusedOnce) {
  // The last name is given its length, 13, so the NUL after the 12 letters is part of it. Built
  // from the literal alone, it would end at the NUL and match list_persons.
  const std::string_view names[] = {"List_persons", "list_persons ", " list_persons", "LIST_PERSONS",
                                    "list-persons", "nope", "", std::string_view("list_persons\0", 13)};
  CallRecorder rec;
  for (std::string_view name : names) {
    // False means the name is unknown, yet the call is still answered. The answers are read below
    // without waiting, so they must come before the handler returns.
    EXPECT_FALSE(invoke_handler(ctx_, name, std::string("{}"), rec.responder())) << name;
  }
  const auto answers = rec.answers();
  ASSERT_EQ(answers.size(), std::size(names));
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_FALSE(answers[i].ok);
    EXPECT_EQ(answers[i].text, "Command " + std::string(names[i]) + " not found");
  }
  // Two spaces: one belongs to the name, the other to the message. The name is echoed untrimmed,
  // and an empty one leaves the same double space in the next line.
  EXPECT_EQ(answers[1].text, "Command list_persons  not found");
  EXPECT_EQ(answers[6].text, "Command  not found");
}

TEST_F(DispatcherTest, SyncCommandRunsInPlaceWithDecodedArguments) {
  const auto table = recording_table(reply::text("[]"));
  CallRecorder rec;
  EXPECT_TRUE(dispatch(table, ctx_, "create_person",
                       std::string(R"({"name":"Ana","heightCm":170,"birthYear":1990,"gender":null,"x":1})"),
                       rec.responder()));
  // Answered before dispatch returned, on this thread.
  const auto answers = rec.answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].ok);
  // The body's text is encoded as a JSON string, so the two characters [] arrive with quotes
  // around them and not as an empty array.
  EXPECT_EQ(answers[0].text, R"("[]")");
  EXPECT_EQ(seen_.thread, std::this_thread::get_id());
  // name, heightCm, weightKg, birthYear, gender, hrMax, ftpWatts, units, primarySport
  ASSERT_TRUE(seen_.values);
  // Nine places for nine parameters, whatever the call left out. 170 becomes a double and 1990 a
  // 32-bit integer, following the parameter's kind and not the look of the JSON; the null gender
  // is the same as an absent one, and x has no place.
  const ArgValues expected{std::string("Ana"), 170.0,          std::monostate{}, std::int32_t{1990}, std::monostate{},
                           std::monostate{},   std::monostate{}, std::monostate{}, std::monostate{}};
  EXPECT_EQ(*seen_.values, expected);
}

TEST_F(DispatcherTest, AsyncCommandRunsOnTheRuntime) {
  const auto table = recording_table(reply::nothing());
  CallRecorder rec;
  EXPECT_TRUE(dispatch(table, ctx_, "set_trainer_target_power", std::string(R"({"watts":-5})"), rec.responder()));
  // dispatch has only started the task at this point, so the answer must be waited for before the
  // thread and the values are read.
  const auto answers = rec.wait_for(1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].ok);
  EXPECT_EQ(answers[0].text, "null");
  EXPECT_NE(seen_.thread, std::this_thread::get_id());
  // The braces build a list with one 16-bit value. The alternative has to match too: -5 held as a
  // 32-bit integer would not compare equal.
  EXPECT_EQ(*seen_.values, ArgValues{std::int16_t{-5}});
}

TEST_F(DispatcherTest, RefusalsNeverRunTheBody) {
  const auto table = recording_table(reply::nothing());
  struct Case {
    const char* command;
    CallArgs args;
    std::string error;
  };
  // The cases mix sync and async commands, as both must decode before their body. Bytes are
  // refused even when empty. The last case fails in the parser, before keys are looked up, so its
  // error names no key; the text is 13 characters long, hence the error at column 14.
  const Case cases[] = {
      {"create_person", std::string("{}"),
       "invalid args `name` for command `create_person`: command create_person missing required key name"},
      {"update_person", std::string(R"({"avatarColor":"#fff"})"),
       "invalid args `personId` for command `update_person`: command update_person missing required key personId"},
      {"create_person", std::string(R"({"name":"A","birthYear":1990.5})"),
       "invalid args `birthYear` for command `create_person`: invalid type: floating point `1990.5`, expected a "
       "32-bit integer"},
      {"create_person", std::string(R"({"name":"A","heightCm":"180"})"),
       "invalid args `heightCm` for command `create_person`: invalid type: a string, expected a number"},
      {"set_trainer_target_power", std::string(R"({"watts":40000})"),
       "invalid args `watts` for command `set_trainer_target_power`: invalid value: integer `40000`, expected a "
       "16-bit integer"},
      {"connect_ant", std::vector<std::uint8_t>{1, 2, 3},
       "invalid args `wantPower` for command `connect_ant`: command connect_ant expected a value for key "
       "wantPower but the IPC call used a bytes payload"},
      {"start_preview_session", std::vector<std::uint8_t>{},
       "invalid args `recordRaw` for command `start_preview_session`: command start_preview_session expected a "
       "value for key recordRaw but the IPC call used a bytes payload"},
      {"connect_ant", std::string(R"({"wantPower":true,"wantHr":null})"),
       "invalid args `wantHr` for command `connect_ant`: invalid type: null, expected a boolean"},
      {"get_session", std::string("{\"sessionId\":"),
       "invalid args for command `get_session`: [json.exception.parse_error.101] parse error at line 1, column "
       "14: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
  };
  CallRecorder rec;
  for (const auto& c : cases) dispatch(table, ctx_, c.command, c.args, rec.responder());
  const auto answers = rec.wait_for(std::size(cases));
  ASSERT_EQ(answers.size(), std::size(cases));
  // Async refusals may arrive in any order.
  for (const auto& c : cases) {
    const bool found = std::ranges::any_of(answers, [&](const auto& a) { return !a.ok && a.text == c.error; });
    EXPECT_TRUE(found) << c.error;
  }
  // Read after the last answer, so a body that ran in spite of a refusal would have been counted
  // by now.
  EXPECT_EQ(seen_.runs.load(), 0);
}

TEST_F(DispatcherTest, OversizedTextsAreRefusedBeforeTheBody) {
  const auto table = recording_table(reply::nothing());
  const std::string big(kMaxTextArgBytes + 1, 'x');
  const std::string too_long = "text of 1048577 bytes is longer than the limit of 1048576 bytes";
  // Dumps the object to text, so the size limits are tested along the whole path from JSON text to
  // decoded value.
  auto args = [](nlohmann::json object) { return CallArgs{object.dump()}; };
  // Arguments of `size` bytes, nearly all in a key no parameter names.
  auto padded = [](std::size_t size) {
    const std::string head = R"({"sessionId":"s","pad":")";
    // The opening part, the spaces and the two closing characters add up to exactly size. The
    // opening part has 24 characters, so a size of 100 gets 74 spaces. A size under 26 would wrap
    // the unsigned subtraction.
    return CallArgs{head + std::string(size - head.size() - 2, ' ') + "\"}"};
  };
  struct Case {
    const char* command;
    CallArgs args;
    std::string error;
  };
  // The other required keys are filled in, so the oversized text is the only fault in each row.
  // The last case holds no long argument that a parameter names. It is refused for the length of
  // the text as a whole, and so without a key.
  const Case cases[] = {
      {"update_session_name", args({{"sessionId", "s"}, {"name", big}}),
       "invalid args `name` for command `update_session_name`: " + too_long},
      {"update_session_description", args({{"sessionId", "s"}, {"description", big}}),
       "invalid args `description` for command `update_session_description`: " + too_long},
      {"update_session_protocol_config", args({{"sessionId", "s"}, {"protocolConfig", big}}),
       "invalid args `protocolConfig` for command `update_session_protocol_config`: " + too_long},
      {"save_session_rpe", args({{"sessionId", "s"}, {"rpeData", big}}),
       "invalid args `rpeData` for command `save_session_rpe`: " + too_long},
      {"update_person", args({{"personId", "p"}, {"name", "n"}, {"avatarColor", "#fff"}, {"notes", big}}),
       "invalid args `notes` for command `update_person`: " + too_long},
      {"begin_recording", args({{"protocolConfig", big}}),
       "invalid args `protocolConfig` for command `begin_recording`: " + too_long},
      {"get_session", padded(kMaxArgsJsonBytes + 1),
       "invalid args for command `get_session`: arguments of 67108865 bytes are longer than the limit of "
       "67108864 bytes"},
  };
  CallRecorder rec;
  for (const auto& c : cases) dispatch(table, ctx_, c.command, c.args, rec.responder());
  const auto answers = rec.wait_for(std::size(cases));
  ASSERT_EQ(answers.size(), std::size(cases));
  for (const auto& c : cases) {
    const bool found = std::ranges::any_of(answers, [&](const auto& a) { return !a.ok && a.text == c.error; });
    EXPECT_TRUE(found) << c.error;
  }
  // Checked before the accepted calls below, which do run the body and raise this count to 2.
  EXPECT_EQ(seen_.runs.load(), 0);

  // At the limits: decoded and passed on whole.
  dispatch(table, ctx_, "get_session", padded(kMaxArgsJsonBytes), rec.responder());
  dispatch(table, ctx_, "update_session_name",
           args({{"sessionId", "s"}, {"name", std::string(kMaxTextArgBytes, 'n')}}), rec.responder());
  // The earlier answers have all been collected, so the two new ones follow them at positions size
  // and size + 1.
  const auto all = rec.wait_for(std::size(cases) + 2);
  ASSERT_EQ(all.size(), std::size(cases) + 2);
  EXPECT_TRUE(all[std::size(cases)].ok) << all[std::size(cases)].text;
  EXPECT_TRUE(all[std::size(cases) + 1].ok) << all[std::size(cases) + 1].text;
  EXPECT_EQ(seen_.runs.load(), 2);
  // The values are those of the last body to run, update_session_name, and its second parameter is
  // the name. The full size shows that a text at the limit is not cut.
  EXPECT_EQ(std::get<std::string>(seen_.values->at(1)).size(), kMaxTextArgBytes);
}

TEST_F(DispatcherTest, AcceptedShapesOfOptionalArguments) {
  const auto table = recording_table(reply::nothing());
  struct Case {
    const char* command;
    CallArgs args;
  };
  // Empty text counts as no arguments, the same as an empty object. An optional flag may be null,
  // and one with no parameters never looks at its payload, so bytes that would be refused
  // elsewhere do no harm.
  const Case cases[] = {
      {"begin_recording", std::string("")},
      {"begin_recording", std::string("{}")},
      {"start_preview_session", std::string(R"({"recordRaw":null})")},
      {"start_preview_session", std::string(R"({"recordRaw":false})")},
      {"list_persons", std::vector<std::uint8_t>{0xff}},  // no arguments: bytes are fine
      {"list_sessions", std::string("[1,2]")},             // no keys: the optional is none
  };
  CallRecorder rec;
  for (const auto& c : cases) dispatch(table, ctx_, c.command, c.args, rec.responder());
  const auto answers = rec.wait_for(std::size(cases));
  ASSERT_EQ(answers.size(), std::size(cases));
  for (const auto& a : answers) EXPECT_TRUE(a.ok) << a.text;
  EXPECT_EQ(seen_.runs.load(), static_cast<int>(std::size(cases)));
}

TEST_F(DispatcherTest, MissingStateIsRefusedBeforeDecoding) {
  const auto table = recording_table(reply::nothing());
  // Only the state goes; the runtime stays, so the async command is refused for the state and not
  // for want of a runtime.
  ctx_.state.reset();
  CallRecorder rec;
  // The name is missing here as well. That the answer is about the state shows which check comes
  // first.
  dispatch(table, ctx_, "create_person", std::string("{}"), rec.responder());
  dispatch(table, ctx_, "check_ant_dongle", std::string("{}"), rec.responder());
  dispatch(table, ctx_, "get_licenses_text", std::string("{}"), rec.responder());  // takes no state
  dispatch(table, ctx_, "get_demo_status", std::string("{}"), rec.responder());    // takes no state
  const auto answers = rec.wait_for(4);
  ASSERT_EQ(answers.size(), 4u);
  const auto count = [&](const std::string& text) {
    return std::ranges::count_if(answers, [&](const auto& a) { return a.text == text; });
  };
  EXPECT_EQ(count(state_missing("create_person")), 1);
  EXPECT_EQ(count(state_missing("check_ant_dongle")), 1);
  // The two commands that take no state run their recording bodies, which gives two null answers
  // and the two runs checked below.
  EXPECT_EQ(count("null"), 2);
  EXPECT_EQ(seen_.runs.load(), 2);
}

TEST_F(DispatcherTest, CommandsWithoutBodyAnswerNotAvailableAfterDecoding) {
  // Empty bodies for both kinds, while names and parameters stay as they are.
  const auto empty = test::with_bodies(command_table(), {}, {});
  CallRecorder rec;
  dispatch(empty, ctx_, "begin_recording", std::string("{}"), rec.responder());
  dispatch(empty, ctx_, "list_persons", std::string("{}"), rec.responder());
  dispatch(empty, ctx_, "delete_person", std::string("{}"), rec.responder());  // the arguments come first
  const auto answers = rec.wait_for(3);
  ASSERT_EQ(answers.size(), 3u);
  const auto has = [&](const char* text) {
    return std::ranges::any_of(answers, [&](const auto& a) { return !a.ok && a.text == text; });
  };
  EXPECT_TRUE(has("Command begin_recording is not available yet"));
  EXPECT_TRUE(has("Command list_persons is not available yet"));
  EXPECT_TRUE(has("invalid args `personId` for command `delete_person`: command delete_person missing required key "
                  "personId"));
}

TEST_F(DispatcherTest, ThrowingBodiesAnswerAnErrorOnce) {
  // Covers a throw in place, a throw in a task before and after it first suspends, and an error
  // returned in the normal way. Exceptions get the "Command ... failed" wording.
  const std::vector<CommandRow> table{
      command<Sync>("list_persons", Uses::state).body([](const CommandCall&) -> CommandResult {
        throw std::runtime_error("disk gone");
      }),
      command<Sync>("get_active_person", Uses::state).body([](const CommandCall&) -> CommandResult { throw 42; }),
      command<Async>("scan_devices", Uses::state).body([](CommandCall) -> boost::asio::awaitable<CommandResult> {
        throw std::runtime_error("adapter gone");
        // Never reached, but it is what makes the lambda a coroutine. Without it the throw would
        // happen in the plain call that creates the awaitable and not inside the task.
        co_return reply::nothing();
      }),
      command<Async>("stop_live", Uses::state).body([](CommandCall) -> boost::asio::awaitable<CommandResult> {
        // Posting to its own executor and waiting makes the task leave and come back, so the throw
        // happens in a resumed coroutine, where nobody who started it is on the stack.
        co_await boost::asio::post(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
        throw 7;  // after the task's first suspension
        co_return reply::nothing();
      }),
      command<Async>("get_metabolic_mode", Uses::state).body([](CommandCall) -> boost::asio::awaitable<CommandResult> {
        // A returned error is the answer word for word, with no prefix added.
        co_return std::unexpected(std::string("Failed to read model: busy"));
      }),
  };
  CallRecorder rec;
  for (const char* name : {"list_persons", "get_active_person", "scan_devices", "stop_live", "get_metabolic_mode"}) {
    dispatch(table, ctx_, name, std::string("{}"), rec.responder());
  }
  const auto all = rec.wait_for(5);
  ASSERT_EQ(all.size(), 5u);
  const auto has = [&](const std::string& text) {
    // Exactly one match, so an error that was answered twice would fail here.
    return std::ranges::count_if(all, [&](const auto& a) { return !a.ok && a.text == text; }) == 1;
  };
  EXPECT_TRUE(has("Command list_persons failed: disk gone"));
  EXPECT_TRUE(has("Command get_active_person failed: unknown error"));
  EXPECT_TRUE(has("Command scan_devices failed: adapter gone"));
  EXPECT_TRUE(has("Command stop_live failed: unknown error"));
  EXPECT_TRUE(has("Failed to read model: busy"));
}

TEST_F(DispatcherTest, ResultsAreSerialisedAsJson) {
  struct Case {
    CommandResult result;
    const char* text;
  };
  const Case cases[] = {
      {reply::nothing(), "null"},
      {reply::boolean(true), "true"},
      {reply::text("line\n\"q\""), R"("line\n\"q\"")"},
      {reply::text(R"([{"id":"a"}])"), R"("[{\"id\":\"a\"}]")"},
  };
  CallRecorder rec;
  for (const auto& c : cases) {
    // A fresh table for each result, and the body refers to the loop's case by reference. That
    // works because the command is sync and has answered before the round ends; it also keeps the
    // answers in the order of the cases.
    const std::vector<CommandRow> table{command<Sync>("get_licenses_text", Uses::nothing).body(
        [&](const CommandCall&) -> CommandResult { return c.result; })};
    dispatch(table, ctx_, "get_licenses_text", std::string("{}"), rec.responder());
  }
  const auto answers = rec.answers();
  ASSERT_EQ(answers.size(), std::size(cases));
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_TRUE(answers[i].ok);
    // The last case is the telling one: a body that returns JSON as text has it escaped into a
    // string, so the receiver has to parse it a second time to get the array.
    EXPECT_EQ(answers[i].text, cases[i].text);
  }
}

TEST_F(DispatcherTest, CheckAntDongleIsFalseWithoutAStick) {
  CallRecorder rec;
  // No table is passed in, so this reaches the command's own body and not a recording one.
  EXPECT_TRUE(invoke_handler(ctx_, "check_ant_dongle", std::string("{}"), rec.responder()));
  const auto answers = rec.wait_for(1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].ok);
  EXPECT_EQ(answers[0].text, "false");
}

TEST(DispatcherNoRuntime, AsyncCommandsAreAnsweredWithoutARuntime) {
  AppContext ctx;
  ctx.state = test::make_test_state();
  CallRecorder rec;
  // The context was given no runtime, so there is nowhere to start the task. The answer is read
  // without waiting, as it has to be there when the handler returns.
  invoke_handler(ctx, "check_ant_dongle", std::string("{}"), rec.responder());
  const auto answers = rec.answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].text, "Command check_ant_dongle could not start: no async runtime");
}

TEST(DispatcherCancel, ATaskDroppedByAStoppedRuntimeIsAnswered) {
  CallRecorder rec;
  {
    runtime::Runtime rt(1, 1);
    AppContext ctx;
    ctx.state = test::make_test_state();
    ctx.runtime = &rt;
    // Stopped before the call, so the task can be handed over but will not run. Its answer comes
    // from dropping it, with the wording CallAnswer uses when nobody has answered.
    rt.stop();
    invoke_handler(ctx, "check_ant_dongle", std::string("{}"), rec.responder());
  }
  // Waits outside the block, so the destruction of the runtime, which may be what drops the task,
  // has happened by then.
  const auto answers = rec.wait_for(1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].ok);
  EXPECT_EQ(answers[0].text, "Command check_ant_dongle was cancelled");
}

}  // namespace
