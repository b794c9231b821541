// The commands as the interface knows them: names, modes, what each uses, the
// argument keys with their kinds in decoding order, and which are built yet.
// The contract below is written from the interface's side; every line of it
// is checked through the dispatcher by what the call answers, so a renamed
// or reordered key, a changed kind, a lost state check, a command moved to
// the other mode or a body unplugged all fail here.
#include "app/commands/command_table.h"

#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/dispatch/dispatcher.h"
#include "app/invoke_handler.h"
#include "app/support/app_fixture.h"
#include "app/support/call_recorder.h"
#include "app/support/inert_table.h"
#include "runtime/runtime.h"

namespace {

using namespace ventalora;
using namespace ventalora::app;
using nlohmann::json;

struct Contract {
  const char* name;
  bool async;
  const char* uses;  // "", "state", "state+events"
  const char* args;  // "key:kind ..." in decoding order; a kind ending in '?' is optional
  bool built;
};

constexpr bool kSync = false;
constexpr bool kAsync = true;
constexpr bool kBuilt = true;
constexpr bool kNotYet = false;

const Contract kContract[] = {
    {"list_persons", kSync, "state", "", kBuilt},
    {"create_person", kSync, "state",
     "name:text heightCm:number? weightKg:number? birthYear:int32? gender:text? hrMax:int32? ftpWatts:int32? "
     "units:text? primarySport:text?",
     kBuilt},
    {"update_person", kSync, "state",
     "personId:text name:text avatarColor:text heightCm:number? weightKg:number? birthYear:int32? gender:text? "
     "hrMax:int32? ftpWatts:int32? notes:text? units:text? primarySport:text?",
     kBuilt},
    {"delete_person", kSync, "state", "personId:text", kBuilt},
    {"set_active_person", kSync, "state", "personId:text", kBuilt},
    {"get_active_person", kSync, "state", "", kBuilt},
    {"list_sessions", kSync, "state", "personId:text?", kBuilt},
    {"get_session", kSync, "state", "sessionId:text", kBuilt},
    {"get_session_readings", kSync, "state", "sessionId:text", kBuilt},
    {"get_session_raw_samples", kSync, "state", "sessionId:text", kBuilt},
    {"delete_session", kSync, "state", "sessionId:text", kBuilt},
    {"update_session_name", kSync, "state", "sessionId:text name:text", kBuilt},
    {"update_session_description", kSync, "state", "sessionId:text description:text", kBuilt},
    {"update_session_protocol_config", kSync, "state", "sessionId:text protocolConfig:text", kBuilt},
    {"save_session_rpe", kSync, "state", "sessionId:text rpeData:text", kBuilt},
    {"export_session_csv", kSync, "state", "sessionId:text", kBuilt},
    {"export_session_json", kSync, "state", "sessionId:text", kBuilt},
    {"save_session_export", kAsync, "state", "sessionId:text format:text", kBuilt},
    {"get_vo2master_settings", kSync, "state", "", kBuilt},
    {"get_licenses_text", kSync, "", "", kBuilt},
    {"start_preview_session", kAsync, "state+events", "recordRaw:bool?", kBuilt},
    {"begin_recording", kAsync, "state", "activityType:text? protocolConfig:text?", kBuilt},
    {"stop_preview", kAsync, "state+events", "", kBuilt},
    {"stop_live", kAsync, "state+events", "", kBuilt},
    {"get_metabolic_mode", kAsync, "state", "", kBuilt},
    {"get_live_state", kAsync, "state", "", kBuilt},
    {"start_demo_device", kAsync, "state+events", "deviceType:text", kBuilt},
    {"stop_demo_device", kAsync, "", "deviceType:text", kBuilt},
    {"stop_demo_all", kAsync, "", "", kBuilt},
    {"get_demo_status", kAsync, "", "", kBuilt},
    {"start_demo_preview", kAsync, "state+events", "", kBuilt},
    {"scan_devices", kAsync, "state", "", kBuilt},
    {"check_ble_available", kAsync, "state", "", kBuilt},
    {"connect_device", kAsync, "state+events", "deviceId:text deviceType:text", kBuilt},
    {"disconnect_device", kAsync, "state", "deviceId:text", kBuilt},
    {"get_device_status", kAsync, "state", "", kBuilt},
    {"get_kvx1_sensor_status", kAsync, "state", "", kBuilt},
    {"debug_power_device", kAsync, "state", "", kBuilt},
    {"export_ble_log", kAsync, "state+events", "", kBuilt},
    {"start_calibration", kAsync, "state+events", "", kBuilt},
    {"calibrate_power_meter", kAsync, "state", "", kBuilt},
    {"get_vo2master_status", kAsync, "state", "", kBuilt},
    {"update_vo2master_settings", kAsync, "state", "venturi:text mask:text", kBuilt},
    {"set_trainer_target_power", kAsync, "state", "watts:int16", kBuilt},
    {"set_trainer_free_ride", kAsync, "state", "", kBuilt},
    {"stop_trainer_control", kAsync, "state", "", kBuilt},
    {"check_ant_dongle", kAsync, "state", "", kBuilt},
    {"scan_ant_devices", kAsync, "state", "", kBuilt},
    {"connect_ant", kAsync, "state+events",
     "wantPower:bool wantHr:bool powerDeviceNumber:int32? hrDeviceNumber:int32? attempt:int32?", kBuilt},
    {"cancel_ant_connect", kAsync, "state", "attempt:int32?", kBuilt},
    {"disconnect_ant", kAsync, "state", "deviceType:text", kBuilt},
};

struct Key {
  std::string key;
  std::string kind;  // text, bool, number, int32, int16
  bool optional;
};

std::vector<Key> keys_of(const Contract& c) {
  std::vector<Key> out;
  std::istringstream in(c.args);
  std::string word;
  while (in >> word) {
    const auto colon = word.find(':');
    std::string kind = word.substr(colon + 1);
    const bool optional = kind.ends_with('?');
    if (optional) kind.pop_back();
    out.push_back({word.substr(0, colon), kind, optional});
  }
  return out;
}

std::string expected_text(const std::string& kind) {
  static const std::map<std::string, std::string> texts{{"text", "a string"},
                                                         {"bool", "a boolean"},
                                                         {"number", "a number"},
                                                         {"int32", "a 32-bit integer"},
                                                         {"int16", "a 16-bit integer"}};
  return texts.at(kind);
}

json valid_value(const std::string& kind) {
  if (kind == "text") return "s";
  if (kind == "bool") return true;
  if (kind == "number") return 1.5;
  return 7;
}

// Every argument valid, up to (without) index `end`.
json valid_prefix(const std::vector<Key>& keys, std::size_t end) {
  json args = json::object();
  for (std::size_t i = 0; i < end; ++i) args[keys[i].key] = valid_value(keys[i].kind);
  return args;
}

// The program's rows with bodies that note what they received and answer null.
class ContractTest : public ::testing::Test {
 protected:
  ContractTest() : runtime_(2, 1) {
    inert_ = test::with_bodies(
        command_table(),
        [this](const CommandCall& call, ArgValues) -> CommandResult {
          note(call);
          return reply::nothing();
        },
        [this](CommandCall call, ArgValues) -> boost::asio::awaitable<CommandResult> {
          note(call);
          co_return reply::nothing();
        });
  }

  void note(const CommandCall& call) {
    std::string uses = call.state ? "state" : "";
    if (call.events) uses += "+events";
    std::lock_guard lock(mutex_);
    uses_[call.name] = uses;
  }

  // One call over the inert rows, waited for.
  test::Answer call(AppContext& ctx, const std::string& name, const json& args) {
    test::CallRecorder rec;
    dispatch(inert_, ctx, name, args.dump(), rec.responder());
    auto answers = rec.wait_for(1);
    return answers.empty() ? test::Answer{false, "no answer"} : answers.front();
  }

  AppContext full_context() {
    struct Sink final : ventalora::json::EventSink {
      void emit(std::string_view, std::string) override {}
    };
    AppContext ctx;
    ctx.state = test::make_test_state();
    ctx.runtime = &runtime_;
    ctx.events = std::make_shared<Sink>();
    return ctx;
  }

  runtime::Runtime runtime_;
  std::vector<CommandRow> inert_;
  std::mutex mutex_;
  std::map<std::string, std::string> uses_;
};

TEST_F(ContractTest, TheProgramHasExactlyTheseCommands) {
  std::set<std::string> expected;
  for (const Contract& c : kContract) expected.insert(c.name);
  std::multiset<std::string> actual;
  for (const CommandRow& row : command_table()) actual.insert(std::string(row.name));
  EXPECT_EQ(actual, std::multiset<std::string>(expected.begin(), expected.end()));
}

TEST_F(ContractTest, ModesAndWhatEachCommandUses) {
  const std::string state_missing = "state not managed for field `state` on command `";
  for (const Contract& c : kContract) {
    SCOPED_TRACE(c.name);
    const json args = valid_prefix(keys_of(c), keys_of(c).size());

    // Without a runtime an async command cannot start; a sync one runs in place.
    AppContext bare;
    const test::Answer no_runtime = call(bare, c.name, args);
    if (c.async) {
      EXPECT_EQ(no_runtime.text, "Command " + std::string(c.name) + " could not start: no async runtime");
    } else if (*c.uses != '\0') {
      EXPECT_TRUE(no_runtime.text.starts_with(state_missing + c.name + "`")) << no_runtime.text;
    } else {
      EXPECT_TRUE(no_runtime.ok) << no_runtime.text;
    }

    // With a runtime but no state, only the commands that use it are refused.
    AppContext no_state = full_context();
    no_state.state.reset();
    const test::Answer stateless = call(no_state, c.name, args);
    EXPECT_EQ(stateless.text.starts_with(state_missing), *c.uses != '\0') << stateless.text;

    // With everything at hand, the body gets what its command uses.
    AppContext full = full_context();
    const test::Answer ran = call(full, c.name, args);
    ASSERT_TRUE(ran.ok) << ran.text;
    std::lock_guard lock(mutex_);
    EXPECT_EQ(uses_[c.name], c.uses);
  }
}

TEST_F(ContractTest, ArgumentKeysKindsAndDecodingOrder) {
  AppContext ctx = full_context();
  for (const Contract& c : kContract) {
    const std::vector<Key> keys = keys_of(c);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const Key& k = keys[i];
      SCOPED_TRACE(std::string(c.name) + " " + k.key);
      const std::string refusal = "invalid args `" + k.key + "` for command `" + c.name + "`: ";

      // A value no kind takes is refused at this key, naming the kind; the
      // keys after it are not looked at yet.
      json wrong = valid_prefix(keys, i);
      wrong[k.key] = json::array();
      EXPECT_EQ(call(ctx, c.name, wrong).text, refusal + "invalid type: a sequence, expected " + expected_text(k.kind));

      json absent = valid_prefix(keys, keys.size());
      absent.erase(k.key);
      json null = valid_prefix(keys, keys.size());
      null[k.key] = nullptr;
      if (k.optional) {
        EXPECT_TRUE(call(ctx, c.name, absent).ok);
        EXPECT_TRUE(call(ctx, c.name, null).ok);
      } else {
        EXPECT_EQ(call(ctx, c.name, absent).text,
                  refusal + "command " + c.name + " missing required key " + k.key);
        EXPECT_EQ(call(ctx, c.name, null).text, refusal + "invalid type: null, expected " + expected_text(k.kind));
      }
    }
  }
}

TEST_F(ContractTest, CommandsNotBuiltYetAnswerSoOnceTheirArgumentsDecode) {
  AppContext ctx = full_context();
  for (const Contract& c : kContract) {
    SCOPED_TRACE(c.name);
    const auto row = std::ranges::find(command_table(), std::string_view(c.name), &CommandRow::name);
    ASSERT_NE(row, command_table().end());
    EXPECT_EQ(row->has_body(), c.built);
    if (c.built) continue;  // their behaviour is tested with their area
    const std::vector<Key> keys = keys_of(c);
    test::CallRecorder rec;
    invoke_handler(ctx, c.name, valid_prefix(keys, keys.size()).dump(), rec.responder());
    const auto answers = rec.wait_for(1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].ok);
    EXPECT_EQ(answers[0].text, "Command " + std::string(c.name) + " is not available yet");
  }
}

}  // namespace
