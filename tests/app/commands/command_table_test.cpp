// The commands as the interface knows them: its command map
// (ui/src/backend/commands.ts) gives each command's name, mode, what it uses,
// its argument keys with their kinds in decoding order, and whether it is
// built yet. The map is read from the source tree, and every row of it is
// checked through the dispatcher by what the call answers, so a command
// missing on either side, a renamed or reordered key, a changed kind, a lost
// state check, a command moved to the other mode or a body unplugged all
// fail here.
#include "app/commands/command_table.h"

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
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

struct Key {
  std::string key;
  std::string kind;  // text, bool, number, int32, int16
  bool optional;
};

struct Contract {
  std::string name;
  bool async = false;
  std::string uses;  // "", "state", "state+events"
  std::vector<Key> keys;
  bool built = true;
};

const char* const kInterfaceMap = VENTALORA_SOURCE_DIR "/ui/src/backend/commands.ts";

// The text without its comments (a comment may hold anything, a row never
// holds "//" or "/*").
std::string without_comments(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "//") == 0) {
      i = text.find('\n', i);
      if (i == std::string::npos) break;
      out += '\n';
    } else if (text.compare(i, 2, "/*") == 0) {
      i = text.find("*/", i);
      if (i == std::string::npos) break;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// "key:kind" with "?" after an optional kind; texts separated by "|" are a text.
std::optional<Key> key_of(const std::string& word) {
  static const std::set<std::string> kinds{"text", "bool", "number", "int32", "int16"};
  const auto colon = word.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  Key key{word.substr(0, colon), word.substr(colon + 1), false};
  if (key.kind.ends_with('?')) {
    key.optional = true;
    key.kind.pop_back();
  }
  if (key.kind.find('|') != std::string::npos) key.kind = "text";
  if (!kinds.contains(key.kind)) return std::nullopt;
  return key;
}

// "sync" or "async", then "state" or "state+events", then "unbuilt", each but the first optional.
bool read_how(const std::string& how, Contract& c) {
  std::istringstream in(how);
  std::string word;
  in >> word;
  if (word != "sync" && word != "async") return false;
  c.async = word == "async";
  while (in >> word) {
    if ((word == "state" || word == "state+events") && c.uses.empty() && c.built) {
      c.uses = word;
    } else if (word == "unbuilt" && c.built) {
      c.built = false;
    } else {
      return false;
    }
  }
  return true;
}

struct InterfaceMap {
  std::vector<Contract> rows;
  std::vector<std::string> faults;  // rows that could not be read
};

// The rows of `export const COMMANDS = { ... }`:  name: row('how', ['key:kind', ...], answer).
InterfaceMap read_interface_map() {
  InterfaceMap map;
  std::ifstream file(kInterfaceMap, std::ios::binary);
  if (!file) {
    map.faults.push_back(std::string("cannot read ") + kInterfaceMap);
    return map;
  }
  const std::string text = without_comments(std::string(std::istreambuf_iterator<char>(file), {}));
  const auto begin = text.find("export const COMMANDS = {");
  const auto end = begin == std::string::npos ? begin : text.find("\n}", begin);
  if (end == std::string::npos) {
    map.faults.push_back("no COMMANDS map");
    return map;
  }
  const std::string block = text.substr(begin, end - begin);
  std::size_t written = 0;
  for (auto at = block.find("row("); at != std::string::npos; at = block.find("row(", at + 1)) ++written;
  static const std::regex row(R"(([a-z0-9_]+):\s*row\(\s*'([^']*)'\s*,\s*\[([^\]]*)\])");
  static const std::regex quoted(R"('([^']*)')");
  for (std::sregex_iterator it(block.begin(), block.end(), row), last; it != last; ++it) {
    Contract c;
    c.name = (*it)[1];
    if (!read_how((*it)[2], c)) map.faults.push_back(c.name + ": how '" + std::string((*it)[2]) + "'");
    const std::string args = (*it)[3];
    for (std::sregex_iterator w(args.begin(), args.end(), quoted); w != last; ++w) {
      const auto key = key_of((*w)[1]);
      if (!key) map.faults.push_back(c.name + ": argument '" + std::string((*w)[1]) + "'");
      else c.keys.push_back(*key);
    }
    map.rows.push_back(std::move(c));
  }
  if (map.rows.size() != written) map.faults.push_back("a row not in the form name: row('how', [...], answer)");
  return map;
}

const InterfaceMap& interface_map() {
  static const InterfaceMap map = read_interface_map();
  return map;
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

TEST(InterfaceMap, EveryRowReads) {
  const InterfaceMap& map = interface_map();
  EXPECT_EQ(map.faults, std::vector<std::string>{});
  // Rows of each form are found: without arguments, with optional and
  // required ones, and a choice of texts.
  std::map<std::string, std::string> shapes;
  for (const Contract& c : map.rows) {
    std::string shape = std::string(c.async ? "async" : "sync") + "/" + c.uses;
    for (const Key& k : c.keys) shape += " " + k.key + ":" + k.kind + (k.optional ? "?" : "");
    shapes[c.name] = shape;
  }
  EXPECT_EQ(shapes["list_persons"], "sync/state");
  EXPECT_EQ(shapes["get_licenses_text"], "sync/");
  EXPECT_EQ(shapes["connect_ant"],
            "async/state+events wantPower:bool wantHr:bool powerDeviceNumber:int32? hrDeviceNumber:int32? attempt:int32?");
  EXPECT_EQ(shapes["disconnect_ant"], "async/state deviceType:text");
}

TEST_F(ContractTest, TheProgramHasExactlyTheInterfacesCommands) {
  std::multiset<std::string> expected;
  for (const Contract& c : interface_map().rows) expected.insert(c.name);
  std::multiset<std::string> actual;
  for (const CommandRow& row : command_table()) actual.insert(std::string(row.name));
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(std::set<std::string>(expected.begin(), expected.end()).size(), expected.size()) << "a name twice in the map";
}

TEST_F(ContractTest, ModesAndWhatEachCommandUses) {
  const std::string state_missing = "state not managed for field `state` on command `";
  for (const Contract& c : interface_map().rows) {
    SCOPED_TRACE(c.name);
    const json args = valid_prefix(c.keys, c.keys.size());

    // Without a runtime an async command cannot start; a sync one runs in place.
    AppContext bare;
    const test::Answer no_runtime = call(bare, c.name, args);
    if (c.async) {
      EXPECT_EQ(no_runtime.text, "Command " + c.name + " could not start: no async runtime");
    } else if (!c.uses.empty()) {
      EXPECT_TRUE(no_runtime.text.starts_with(state_missing + c.name + "`")) << no_runtime.text;
    } else {
      EXPECT_TRUE(no_runtime.ok) << no_runtime.text;
    }

    // With a runtime but no state, only the commands that use it are refused.
    AppContext no_state = full_context();
    no_state.state.reset();
    const test::Answer stateless = call(no_state, c.name, args);
    EXPECT_EQ(stateless.text.starts_with(state_missing), !c.uses.empty()) << stateless.text;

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
  for (const Contract& c : interface_map().rows) {
    const std::vector<Key>& keys = c.keys;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const Key& k = keys[i];
      SCOPED_TRACE(c.name + " " + k.key);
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
  for (const Contract& c : interface_map().rows) {
    SCOPED_TRACE(c.name);
    const auto row = std::ranges::find(command_table(), std::string_view(c.name), &CommandRow::name);
    ASSERT_NE(row, command_table().end());
    EXPECT_EQ(row->has_body(), c.built);
    if (c.built) continue;  // their behaviour is tested with their area
    const std::vector<Key>& keys = c.keys;
    test::CallRecorder rec;
    invoke_handler(ctx, c.name, valid_prefix(keys, keys.size()).dump(), rec.responder());
    const auto answers = rec.wait_for(1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].ok);
    EXPECT_EQ(answers[0].text, "Command " + c.name + " is not available yet");
  }
}

}  // namespace
