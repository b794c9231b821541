// The bridge object as the page reaches it: every call is answered once,
// through the commandResult signal on the main thread, tagged with its call
// id and in the order the calls came.
#include "platform/bridge.h"

#include <string>
#include <vector>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "platform/support/application.h"

namespace {

using namespace ventalora;
using ventalora::testing::application;

struct Result {
  QString call_id;
  bool ok;
  QString text;
};

TEST(Bridge, AnswersEachCallOnceInOrderWithItsCallId) {
  application();
  app::AppContext context;  // no state yet: commands on the store are refused
  platform::Bridge bridge(context);
  std::vector<Result> results;
  QObject::connect(&bridge, &platform::Bridge::commandResult,
                   [&](const QString& id, bool ok, const QString& text) { results.push_back({id, ok, text}); });

  bridge.invoke("c1", "no_such_command", "{}");
  bridge.invoke("c2", "list_persons", "");
  bridge.invoke("c3", "get_licenses_text", "{}");
  // Answers leave through the event loop, never inside invoke().
  EXPECT_TRUE(results.empty());
  QSignalSpy spy(&bridge, &platform::Bridge::commandResult);
  while (results.size() < 3 && spy.wait(5000)) {
  }

  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].call_id, "c1");
  EXPECT_FALSE(results[0].ok);
  EXPECT_EQ(results[0].text, "Command no_such_command not found");
  EXPECT_EQ(results[1].call_id, "c2");
  EXPECT_FALSE(results[1].ok);
  EXPECT_EQ(results[1].text,
            "state not managed for field `state` on command `list_persons`. You must call `.manage()` before "
            "using this command");
  EXPECT_EQ(results[2].call_id, "c3");
  EXPECT_TRUE(results[2].ok);
  EXPECT_TRUE(results[2].text.startsWith('"')) << results[2].text.left(40).toStdString();
}

// Start-up holds the calls until the setup steps have run: none is answered
// meanwhile, and once released each is answered in the order it came, before
// the calls that come later.
TEST(Bridge, HeldCallsWaitAndAreAnsweredInOrderOnceReleased) {
  application();
  app::AppContext context;
  platform::Bridge bridge(context);
  std::vector<QString> answered;
  QObject::connect(&bridge, &platform::Bridge::commandResult,
                   [&](const QString& id, bool, const QString&) { answered.push_back(id); });
  QSignalSpy spy(&bridge, &platform::Bridge::commandResult);

  bridge.hold_calls();
  bridge.invoke("c1", "no_such_command", "{}");
  bridge.invoke("c2", "get_licenses_text", "{}");
  EXPECT_FALSE(spy.wait(200));
  EXPECT_TRUE(answered.empty());

  bridge.release_calls();
  bridge.invoke("c3", "no_such_command", "{}");
  while (answered.size() < 3 && spy.wait(5000)) {
  }
  EXPECT_EQ(answered, (std::vector<QString>{"c1", "c2", "c3"}));
}

TEST(Bridge, TextsCrossAsUtf8BothWays) {
  application();
  app::AppContext context;
  platform::Bridge bridge(context);
  QSignalSpy spy(&bridge, &platform::Bridge::commandResult);
  bridge.invoke(QString::fromUtf8("\xc3\xa9t\xc3\xa9"), QString::fromUtf8("caf\xc3\xa9"), "{}");
  ASSERT_TRUE(spy.wait(5000));
  ASSERT_EQ(spy.count(), 1);
  const QList<QVariant> args = spy.takeFirst();
  EXPECT_EQ(args.at(0).toString(), QString::fromUtf8("\xc3\xa9t\xc3\xa9"));
  EXPECT_EQ(args.at(2).toString(), QString::fromUtf8("Command caf\xc3\xa9 not found"));
}

}  // namespace
