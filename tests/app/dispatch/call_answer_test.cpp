/*
 * Checks that a call gets exactly one answer however many CallAnswer copies share it. The first ok
 * or fail wins and later ones return false; if nobody answers, the last copy to go reports the
 * call as cancelled.
 */
#include "app/dispatch/call_answer.h"

#include <gtest/gtest.h>

#include "app/support/call_recorder.h"

namespace {

using ventalora::app::CallAnswer;
using ventalora::test::CallRecorder;

TEST(CallAnswer, FirstAnswerWinsAcrossCopies) {
  CallRecorder rec;
  {
    CallAnswer a("get_session", rec.responder());
    CallAnswer copy = a;
    EXPECT_TRUE(copy.ok("1"));
    EXPECT_FALSE(a.fail("late"));
    EXPECT_FALSE(copy.ok("2"));
  }
  const auto answers = rec.answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].ok);
  EXPECT_EQ(answers[0].text, "1");
}

TEST(CallAnswer, DroppedUnansweredCallIsAnsweredOnceWhenTheLastCopyGoes) {
  CallRecorder rec;
  {
    CallAnswer a("scan_devices", rec.responder());
    { CallAnswer copy = a; }
    // One copy is gone, but a still holds the call, so nothing is sent yet.
    EXPECT_TRUE(rec.answers().empty());
  }
  const auto answers = rec.answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].ok);
  EXPECT_EQ(answers[0].text, "Command scan_devices was cancelled");
}

TEST(CallAnswer, AThrowingResponderDoesNotEscape) {
  CallAnswer a("x", [](bool, std::string) { throw std::runtime_error("window gone"); });
  // True even though the responder threw: the call counts as answered, so the next fail is turned
  // down.
  EXPECT_TRUE(a.fail("e"));
  EXPECT_FALSE(a.fail("again"));
}

}  // namespace
