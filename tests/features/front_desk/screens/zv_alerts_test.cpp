// Marketplace alerts: keys and priming, one pop-up at a time, its answers, and
// the reminder's urgency, driven by a fake clock, a fake sound and pop-up.
#include "test_support.h"

#include "features/front_desk/screens/alerts/zv_alerts.h"
#include "features/stays/hs_controller.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

namespace {

const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0), Qt::LocalTime);

HsReservation request(const QString &id, int minutesAgo = 10) {
  HsReservation r;
  r.id = "b_" + id;
  r.bookingId = id;
  r.platform = true;
  r.status = HsResStatus::pending;
  r.createdAt = kNow.addSecs(-60LL * minutesAgo);
  return r;
}

HsReservation paidBooking(const QString &id) {
  HsReservation r = request(id);
  r.status = HsResStatus::confirmed;
  r.paid = 200;
  return r;
}

class ZvAlertsTest : public ::testing::Test {
protected:
  void SetUp() override {
    screen.resize(400, 300);
    screen.show();
    HsZvAlerts::beep = [this] { beepsAt << clock.elapsed(); };
    HsZvAlerts::now = [this] { return at; };
    HsZvAlerts::popup = [this](QWidget *, HsController &,
                               QStringList ids) -> QCoro::Task<std::optional<QString>> {
      popups << ids;
      while (!answer)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
      const std::optional<QString> a = *answer;
      answer.reset();
      co_return a;
    };
    clock.start();
  }
  void TearDown() override { HsZvAlerts::resetForTests(); }

  void answerWith(std::optional<QString> a) { answer = a; }
  // The timers of "later" that run: the fixture starts no other single-shot
  // timer of the alerts.
  QList<QTimer *> laterTimers() const {
    QList<QTimer *> out;
    for (QTimer *t : alerts.findChildren<QTimer *>())
      if (t->isActive() && t->isSingleShot()) out << t;
    return out;
  }
  // The clock stands at `time` and the running "later" timers end, as the
  // event loop would end them.
  void ringAt(const QDateTime &time) {
    at = time;
    for (QTimer *t : laterTimers())
      QMetaObject::invokeMethod(t, "timeout");
  }
  QDateTime at = kNow;
  QWidget screen;
  HsController c;
  QElapsedTimer clock;
  QList<qint64> beepsAt;
  QList<QStringList> popups;
  std::optional<std::optional<QString>> answer;
  int opened = 0;
  HsZvAlerts alerts{&screen, c, "h1", [this] { ++opened; }, {}};
};

TEST_F(ZvAlertsTest, KeysTellARequestFromThePaidBooking) {
  EXPECT_EQ(HsZvAlerts::keyOf(request("k1")), "b_k1|n");
  EXPECT_EQ(HsZvAlerts::keyOf(paidBooking("k1")), "b_k1|p");
}

TEST_F(ZvAlertsTest, RequestsAlertAtOnceWhileBookingsPaidBeforeDoNot) {
  c.reservations = {request("a"), paidBooking("p")};
  alerts.scan();
  ASSERT_TRUE(QTest::qWaitFor([&] { return popups.size() == 1; }, 30000));
  EXPECT_EQ(popups[0], QStringList{"b_a"});
  EXPECT_EQ(beepsAt.size(), 1);
  EXPECT_TRUE(alerts.seen().contains("b_p|p"));

  // While the pop-up is open nothing else alerts; once it has worked through
  // its queue the request that came meanwhile alerts, then a newly paid one.
  c.reservations << request("b");
  alerts.scan();
  EXPECT_EQ(popups.size(), 1);
  answerWith(std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return popups.size() == 2; }, 30000));
  EXPECT_EQ(popups[1], QStringList{"b_b"});
  c.reservations[0] = paidBooking("a");
  answerWith(std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return popups.size() == 3; }, 30000));
  EXPECT_EQ(popups[2], QStringList{"b_a"});
  answerWith(std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.popupOpen(); }, 30000));
}

TEST_F(ZvAlertsTest, LaterSilencesTheBatchForItsTimeAndOpenGoesToReservations) {
  c.reservations = {request("a")};
  alerts.scan();
  ASSERT_TRUE(QTest::qWaitFor([&] { return popups.size() == 1; }, 30000));
  answerWith(QStringLiteral("later"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.popupOpen(); }, 30000));
  alerts.scan();
  EXPECT_EQ(popups.size(), 1);
  ringAt(kNow.addMSecs(alerts.laterMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return popups.size() == 2; }, 30000));
  answerWith(QStringLiteral("open"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.popupOpen(); }, 30000));
  EXPECT_EQ(opened, 1);
  alerts.scan(); // "open" starts no scan and leaves the keys seen
  EXPECT_EQ(popups.size(), 2);
}

// "Later" gives a request one reminder cycle: the periodic reminder leaves it
// alone while it is put off, and a second "later" starts no second timer.
TEST_F(ZvAlertsTest, EachLaterKeepsOneReminderCyclePerRequest) {
  c.reservations = {request("a")};
  alerts.scan();
  ASSERT_TRUE(QTest::qWaitFor([&] { return popups.size() == 1; }, 30000));
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    answerWith(QStringLiteral("later"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.popupOpen(); }, 30000));
    EXPECT_EQ(laterTimers().size(), 1);
    at = at.addSecs(60);
    alerts.remind(); // the five-minute reminder comes in between
    QCoreApplication::processEvents();
    EXPECT_EQ(popups.size(), round);
    ringAt(at.addMSecs(alerts.laterMs - 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return popups.size() == round + 1; }, 30000));
  }
  answerWith(std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.popupOpen(); }, 30000));
}

// "Later" puts off the requests its pop-up showed until one time: neither a
// sync, the reminder nor a timer that ends early brings one back before it,
// and at that time one pop-up shows them all.
TEST_F(ZvAlertsTest, LaterPutsOffTheRequestsShownTogetherUntilOneTime) {
  const QStringList all{"b_a", "b_b", "b_c"};
  c.reservations = {request("a"), request("b"), request("c")};
  alerts.scan();
  ASSERT_TRUE(QTest::qWaitFor([&] { return popups.size() == 1; }, 30000));
  EXPECT_EQ(popups[0], all);
  answerWith(QStringLiteral("later"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.popupOpen(); }, 30000));
  ASSERT_EQ(laterTimers().size(), 1);
  EXPECT_EQ(laterTimers()[0]->interval(), HsZvAlerts::kLaterMs);

  for (const int early : {HsZvAlerts::kLaterMs / 2, HsZvAlerts::kLaterMs - 1000}) {
    SCOPED_TRACE(early);
    at = kNow.addMSecs(early);
    alerts.scan();
    alerts.remind();
    ringAt(at);
    QCoreApplication::processEvents();
    EXPECT_EQ(popups.size(), 1);
    EXPECT_FALSE(alerts.popupOpen());
  }

  ringAt(kNow.addMSecs(HsZvAlerts::kLaterMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return popups.size() == 2; }, 30000));
  EXPECT_EQ(popups[1], all);
  answerWith(std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.popupOpen(); }, 30000));
  EXPECT_EQ(popups.size(), 2);
}

// A pop-up never opens over a dialog the user fills in: it waits until that
// closes, while the request is already in the lists; a request answered
// meanwhile is not asked again.
TEST_F(ZvAlertsTest, ThePopupWaitsForAnOpenDialogToClose) {
  struct Case {
    const char *name;
    bool modal;
  };
  for (const Case k : {Case{"a form beside the desk", false}, Case{"a modal form", true}}) {
    SCOPED_TRACE(k.name);
    HsZvAlerts fresh(&screen, c, "h1", {}, {});
    popups.clear();
    auto *form = new QDialog(&screen);
    form->setAttribute(Qt::WA_DeleteOnClose);
    auto *field = new QLineEdit(form);
    if (k.modal)
      form->open();
    else
      form->show();
    c.reservations = {request("a"), request("b")};
    fresh.scan();
    QTest::qWait(HsZvAlerts::kDialogWaitMs * 2);
    EXPECT_TRUE(popups.isEmpty());
    EXPECT_TRUE(fresh.popupWaiting());
    EXPECT_FALSE(beepsAt.isEmpty()); // the desk still hears of it
    QTest::keyClicks(field, "12");
    EXPECT_EQ(field->text(), "12");
    c.reservations.removeFirst(); // answered from the lists meanwhile
    form->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popups.size() == 1; }, 30000));
    EXPECT_EQ(popups[0], QStringList{"b_b"});
    answerWith(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fresh.popupOpen(); }, 30000));
    beepsAt.clear();
  }
}

// The pop-up, when it opens, is the active window and has the keyboard.
TEST_F(ZvAlertsTest, ThePopupTakesTheFocusWhenItOpens) {
  HsZvAlerts::resetForTests();
  auto *other = new QLineEdit(&screen);
  other->setFocus();
  c.reservations = {request("a")};
  auto showing = HsZvAlerts::popup(&screen, c, {"b_a"});
  QDialog *popup = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    popup = screen.findChild<QDialog *>("zvPopup");
    return popup && popup->isVisible();
  }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == popup; }, 30000));
  EXPECT_EQ(QApplication::focusWidget(), popup->findChild<QPushButton *>("openButton"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(test::await(std::move(showing)), QStringLiteral("open"));
}

TEST_F(ZvAlertsTest, TheReminderSoundsTwiceWhenARequestHasLessThanHalfAnHour) {
  struct Case {
    const char *name;
    int minutesAgo; // of a 180-minute window
    int beeps;
  };
  const Case cases[] = {{"29 minutes left", 151, 2},
                        {"30 minutes left", 150, 1},
                        {"plenty of time", 10, 1}};
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.name);
    HsZvAlerts fresh(&screen, c, "h1", {}, {});
    c.reservations = {request("a", cs.minutesAgo)};
    fresh.scan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fresh.popupOpen() && !popups.isEmpty(); }, 30000));
    answerWith(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fresh.popupOpen(); }, 30000));
    beepsAt.clear();
    popups.clear();
    fresh.remind();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popups.size() == 1; }, 30000));
    // A second beep comes after kSecondBeepMs; none comes when there is time.
    if (cs.beeps == 2)
      ASSERT_TRUE(QTest::qWaitFor([&] { return beepsAt.size() == 2; }, 20000));
    else
      QTest::qWait(HsZvAlerts::kSecondBeepMs + 300);
    ASSERT_EQ(beepsAt.size(), cs.beeps);
    answerWith(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fresh.popupOpen(); }, 30000));
    popups.clear();
  }
}

// A request past its answer window is the backend's to reject: neither the
// first scan nor the five-minute reminder opens the pop-up for it.
TEST_F(ZvAlertsTest, AnExpiredRequestDoesNotAlert) {
  const auto until = [](const std::function<bool()> &done) {
    while (!done())
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  };
  c.reservations = {request("old", 200), request("new", 10)};
  alerts.scan();
  until([&] { return popups.size() == 1; });
  EXPECT_EQ(popups[0], QStringList{"b_new"});
  answerWith(std::nullopt);
  until([&] { return !alerts.popupOpen(); });
  popups.clear();
  alerts.remind();
  until([&] { return popups.size() == 1; });
  EXPECT_EQ(popups[0], QStringList{"b_new"});
  answerWith(std::nullopt);
  until([&] { return !alerts.popupOpen(); });

  c.reservations = {request("old", 200)};
  popups.clear();
  alerts.remind();
  QCoreApplication::processEvents();
  EXPECT_FALSE(alerts.popupOpen());
  EXPECT_TRUE(popups.isEmpty());
}

// A request the hotel accepted waits for the guest's payment, not for the hotel: neither the
// pop-up nor the reminder offers it again (before, it alerted as "بانتظار ردك").
TEST_F(ZvAlertsTest, ARequestAcceptedAndWaitingForPaymentDoesNotAlert) {
  const QString stamp = kNow.addSecs(-600).toUTC().toString(Qt::ISODateWithMs);
  HsReservation accepted = request("acc");
  accepted.booking = Row{{"id", "acc"}, {"status", "pending"}, {"accepted_at", stamp}};
  HsReservation fresh = request("new");
  fresh.booking = Row{{"id", "new"}, {"status", "pending"}};
  c.reservations = {accepted, fresh};
  EXPECT_EQ(alerts.requests().size(), 1);
  alerts.scan();
  ASSERT_TRUE(QTest::qWaitFor([&] { return popups.size() == 1; }, 30000));
  EXPECT_EQ(popups[0], QStringList{"b_new"});
  answerWith(std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.popupOpen(); }, 30000));
  popups.clear();
  c.reservations = {accepted};
  alerts.remind();
  QCoreApplication::processEvents();
  EXPECT_TRUE(popups.isEmpty());
}

TEST_F(ZvAlertsTest, NothingAlertsWhileTheDeskLoadsOrOnceTheScreenCloses) {
  c.reservations = {request("a")};
  c.loading = true;
  alerts.scan();
  c.loading = false;
  alerts.stop();
  alerts.scan();
  alerts.remind();
  QCoreApplication::processEvents();
  EXPECT_TRUE(popups.isEmpty());
  EXPECT_TRUE(beepsAt.isEmpty());
}

} // namespace
