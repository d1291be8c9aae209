#include "test_support.h"

#include "platform/system/signal_wait.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Awaits the wait and counts how often it was resumed.
struct Watch {
  std::optional<bool> fired;
  int resumes = 0;
};

QCoro::Task<void> watch(QObject *sender, std::chrono::milliseconds limit,
                        std::shared_ptr<Watch> into) {
  const bool fired = co_await SignalWait::within(sender, &QObject::objectNameChanged, limit);
  into->fired = fired;
  ++into->resumes;
}

void holdTheThread(std::chrono::milliseconds span) {
  std::this_thread::sleep_for(span);
}

} // namespace

// The answer and the time limit come in the same turn of the event loop (the thread was held
// past both): the wait is resumed once, by the answer that came first, and the call queued for
// the limit never reaches the ended wait.
TEST(SignalWait, AnAnswerAndTheLimitInOneTurnResumeTheWaitOnce) {
  QObject sender;
  auto w = std::make_shared<Watch>();
  watch(&sender, 50ms, w);
  QTimer answer;
  answer.setSingleShot(true);
  QObject::connect(&answer, &QTimer::timeout, &sender, [&] { sender.setObjectName("answer"); });
  answer.start(45ms);
  QTimer::singleShot(5ms, [] { holdTheThread(150ms); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->fired.has_value(); }, 30000));
  QTest::qWait(100); // whatever was still queued arrives
  EXPECT_EQ(w->fired, true);
  EXPECT_EQ(w->resumes, 1);
}

TEST(SignalWait, EndsByTheLimitTheSignalOrTheSendersEnd) {
  struct Case {
    const char *name;
    std::chrono::milliseconds limit;
    bool signalled, senderGoes;
    bool fired;
  };
  const Case cases[] = {
      {"the signal", 5000ms, true, false, true},
      {"the limit", 20ms, false, false, false},
      {"no limit, the signal", -1ms, true, false, true},
      {"the sender goes", 5000ms, false, true, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    auto sender = std::make_unique<QObject>();
    auto w = std::make_shared<Watch>();
    watch(sender.get(), k.limit, w);
    EXPECT_FALSE(w->fired.has_value()); // never inside the call that began it
    if (k.signalled) sender->setObjectName("answer");
    if (k.senderGoes) sender.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->fired.has_value(); }, 30000));
    // A later signal or limit no longer reaches it.
    if (sender) sender->setObjectName("late");
    QTest::qWait(50);
    EXPECT_EQ(w->fired, k.fired);
    EXPECT_EQ(w->resumes, 1);
  }
}
