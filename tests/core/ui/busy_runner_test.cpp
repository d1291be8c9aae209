/*
 * Drives a BusyRunner through its action, reload and message steps and compares the order in which
 * they happen. The busy callback and the actions built by waitAt and note append to one list,
 * steps, so a single comparison covers both state changes and work. Where a test has to act while
 * an action is still running, a gate holds that action open.
 */
#include "core/ui/busy_runner.h"
#include "core/ui/hs_snack_bar.h"
#include "test_support.h"

#include "support/gate.h"
#include "support/qstring_print.h"

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

class Busy : public testing::Test {
protected:
  void SetUp() override {
    window.resize(600, 400);
    screen = new QWidget(&window);
    window.show();
    // The callback reads runner, so it must not be called before the constructor has returned and
    // the member is set.
    runner = new BusyRunner(screen, [this] { steps << (runner->busy() ? u"busy"_s : u"idle"_s); });
  }

  BusyRunner::Action waitAt(test::Gate &gate, const QString &step) {
    // A coroutine lambda reads its captures from the closure, so the Action has to outlive its
    // task; the tests keep each one in a named local. The gate is held by reference and must live
    // as long.
    return [this, &gate, step]() -> QCoro::Task<void> {
      steps << step;
      co_await qCoro(&gate, &test::Gate::opened);
    };
  }
  BusyRunner::Action note(const QString &step) {
    return [this, step]() -> QCoro::Task<void> {
      steps << step;
      co_return;
    };
  }

  QWidget window;
  QPointer<QWidget> screen;
  BusyRunner *runner = nullptr;
  QStringList steps;
};

TEST_F(Busy, ASecondActionWhileOneRunsIsDropped) {
  test::Gate gate;
  const BusyRunner::Action first = waitAt(gate, u"first"_s);
  const BusyRunner::Action second = note(u"second"_s);
  // The action starts inside this call and stops at the gate, so the runner is busy before
  // anything awaits the task.
  QCoro::Task<bool> running = runner->run(first);
  EXPECT_TRUE(runner->busy());
  EXPECT_FALSE(test::await(runner->run(second)));
  gate.open();
  EXPECT_TRUE(test::await(std::move(running)));
  EXPECT_FALSE(runner->busy());
  EXPECT_EQ(steps, (QStringList{u"busy"_s, u"first"_s, u"idle"_s}));
  // Idle again: the next action runs.
  EXPECT_TRUE(test::await(runner->run(second)));
  // Skips the three entries of the first run.
  EXPECT_EQ(steps.mid(3), (QStringList{u"busy"_s, u"second"_s, u"idle"_s}));
}

TEST_F(Busy, AfterTheActionComeTheReloadThenTheMessageThenIdle) {
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain" : "floating");
    steps.clear();
    runner->setPlainMessages(plain);
    const BusyRunner::Action action = note(u"action"_s);
    const BusyRunner::Action reload = note(u"reload"_s);
    const BusyRunner::Message message = [this]() -> std::optional<QString> {
      steps << (runner->busy() ? u"message while busy"_s : u"message"_s);
      return u"تم الحفظ"_s;
    };
    EXPECT_TRUE(test::await(runner->runThen(action, reload, message)));
    EXPECT_EQ(steps, (QStringList{u"busy"_s, u"action"_s, u"reload"_s, u"message while busy"_s,
                                  u"idle"_s}));
    HsSnackBar *bar = hs::currentSnackBar(screen);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), u"تم الحفظ"_s);
    EXPECT_EQ(bar->floating(), !plain);
    // Clears the way for the second round, which must find its own bar.
    bar->dismiss();
  }
}

TEST_F(Busy, MessageFirstShowsTheMessageBeforeTheReload) {
  runner->setMessageFirst(true);
  const BusyRunner::Action action = note(u"action"_s);
  const BusyRunner::Action reload = note(u"reload"_s);
  const BusyRunner::Message message = [this]() -> std::optional<QString> {
    steps << u"message"_s;
    return u"تم الحفظ"_s;
  };
  EXPECT_TRUE(test::await(runner->runThen(action, reload, message)));
  EXPECT_EQ(steps, (QStringList{u"busy"_s, u"action"_s, u"message"_s, u"reload"_s, u"idle"_s}));
  ASSERT_NE(hs::currentSnackBar(screen), nullptr);
  EXPECT_EQ(hs::currentSnackBar(screen)->text(), u"تم الحفظ"_s);
}

TEST_F(Busy, NothingFollowsTheActionOnceTheScreenIsGone) {
  test::Gate gate;
  const BusyRunner::Action action = waitAt(gate, u"action"_s);
  const BusyRunner::Action reload = note(u"reload"_s);
  const BusyRunner::Message message = [this]() -> std::optional<QString> {
    steps << u"message"_s;
    return u"x"_s;
  };
  QCoro::Task<bool> running = runner->runThen(action, reload, message);
  delete screen; // takes the runner with it
  gate.open();
  // The action itself ran to its end, so the result is true, although reload, message and idle
  // never came.
  EXPECT_TRUE(test::await(std::move(running)));
  EXPECT_EQ(steps, (QStringList{u"busy"_s, u"action"_s}));
}

TEST_F(Busy, AFailedActionLeavesTheRunnerIdleAndTellsTheCaller) {
  const BusyRunner::Action failing = [this]() -> QCoro::Task<void> {
    steps << u"action"_s;
    throw std::runtime_error("refused");
    // Never reached, but it makes the lambda a coroutine: the exception is then kept in the task
    // instead of leaving the call directly.
    co_return;
  };
  EXPECT_THROW(test::await(runner->run(failing)), std::runtime_error);
  EXPECT_FALSE(runner->busy());
  EXPECT_EQ(steps, (QStringList{u"busy"_s, u"action"_s, u"idle"_s}));
}

} // namespace
