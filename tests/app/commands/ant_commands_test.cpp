// The ANT+ commands' answers that need no stick.
#include <string>

#include <gtest/gtest.h>

#include "app/invoke_handler.h"
#include "app/support/app_fixture.h"
#include "app/support/call_recorder.h"
#include "runtime/runtime.h"

namespace ventalora::test {
namespace {

// Runs commands through invoke_handler on a fresh test state, with a real runtime for those that
// answer later.
class AntCommandsTest : public ::testing::Test {
 protected:
  AntCommandsTest() {
    ctx_.state = make_test_state();
    ctx_.runtime = &runtime_;
  }
  // Sends one command and waits for its single answer. If none comes, the expectation fails and an
  // empty Answer is returned, so the caller never indexes an empty list.
  Answer call(const std::string& name, const std::string& args) {
    CallRecorder rec;
    EXPECT_TRUE(app::invoke_handler(ctx_, name, args, rec.responder()));
    auto answers = rec.wait_for(1);
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? Answer{} : answers[0];
  }

  // Declared before ctx_, which keeps a pointer to it; members are destroyed in reverse order, so
  // the runtime outlives the context.
  runtime::Runtime runtime_{2, 1};
  app::AppContext ctx_;
};

TEST_F(AntCommandsTest, AnswersWithoutAStick) {
  // The expected texts also fix the order of the checks. Device number 65536, one more than 16
  // bits hold, is refused as invalid and not for the missing dongle, so arguments are judged
  // first. Cancelling succeeds without an attempt number but needs a dongle with one, and device
  // types are case-sensitive.
  const struct {
    const char* name;
    const char* args;
    bool ok;
    const char* text;
  } cases[] = {
      {"check_ant_dongle", "{}", true, "false"},
      {"scan_ant_devices", "{}", false, "No ANT+ dongle available"},
      {"connect_ant", R"({"wantPower":true,"wantHr":false})", false, "No ANT+ dongle available"},
      {"connect_ant", R"({"wantPower":false,"wantHr":true})", false, "No ANT+ dongle available"},
      {"connect_ant", R"({"wantPower":false,"wantHr":false})", false, "Must request at least one ANT+ device type"},
      {"connect_ant", R"({"wantPower":true,"wantHr":false,"powerDeviceNumber":65536})", false,
       "Invalid ANT+ device number: 65536"},
      {"connect_ant", R"({"wantPower":false,"wantHr":true,"hrDeviceNumber":-1})", false,
       "Invalid ANT+ device number: -1"},
      {"connect_ant", R"({"wantPower":true,"wantHr":false,"attempt":-4})", false, "Invalid ANT+ connect attempt: -4"},
      {"cancel_ant_connect", "{}", true, "null"},
      {"cancel_ant_connect", R"({"attempt":3})", false, "No ANT+ dongle available"},
      {"disconnect_ant", R"({"deviceType":"power"})", true, "null"},
      {"disconnect_ant", R"({"deviceType":"hr"})", true, "null"},
      {"disconnect_ant", R"({"deviceType":"cadence"})", false, "Unknown ANT+ device type: cadence"},
      {"disconnect_ant", R"({"deviceType":"HR"})", false, "Unknown ANT+ device type: HR"},
  };
  for (const auto& c : cases) {
    const auto answer = call(c.name, c.args);
    EXPECT_EQ(answer.ok, c.ok) << c.name << " " << c.args;
    // Successful answers are compared as JSON text, such as null or false, and failures as the
    // bare message.
    EXPECT_EQ(answer.text, c.text) << c.name << " " << c.args;
  }
}

}  // namespace
}  // namespace ventalora::test
