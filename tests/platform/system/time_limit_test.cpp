/*
 * Races tasks of known length against TimeLimit::within, with wide gaps between delay and limit (5
 * ms against 2 s, 300 ms against 20 ms) so that small timing differences do not change which ends
 * first.
 */
#include "test_support.h"

#include "platform/system/time_limit.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The timer lives in the coroutine's frame, so it survives the suspension.
QCoro::Task<int> answerAfter(std::chrono::milliseconds delay, int value) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(delay);
  co_await timer;
  co_return value;
}

// Awaiting first makes the error rise from a resumed coroutine rather than from the call that
// starts it.
QCoro::Task<int> refuseAfter(std::chrono::milliseconds delay) {
  co_await answerAfter(delay, 0);
  throw BackendError("refused", "42501");
}

TEST(TimeLimit, GivesTheAnswerOrTheErrorInTime) {
  EXPECT_EQ(test::await(TimeLimit::within(answerAfter(5ms, 7), 2s)), 7);
  EXPECT_THROW(test::await(TimeLimit::within(refuseAfter(5ms), 2s)), BackendError);
}

TEST(TimeLimit, RaisesATimedOutNetworkErrorWhenTheTaskIsLate) {
  try {
    test::await(TimeLimit::within(answerAfter(300ms, 7), 20ms));
    FAIL() << "no time-out";
  } catch (const BackendNetworkError &e) {
    EXPECT_TRUE(e.timedOut);
  }
  // The late task still runs to its end; let it, so nothing is left behind.
  test::await(answerAfter(400ms, 0));
}

} // namespace
