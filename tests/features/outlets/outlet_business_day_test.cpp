/*
 * Checks that three outlet screens ask the backend for the business day rather than the calendar
 * day. The test pins the clock and the day's start hour, scripts the replies, then runs each
 * screen through one table of cases. A case builds its view, waits for the request and reads the
 * date from its parameters. The clock settings are static, so they are put back at the end.
 */
#include "features/outlets/screens/outlet_appt_view.h"
#include "features/outlets/screens/outlet_day_view.h"
#include "features/outlets/screens/outlet_report_view.h"

#include "features/hotel_common/business_clock.h"
#include "features/stays/hs_controller.h"
#include "support/qstring_print.h"
#include "support/scripted_rpc.h"

#include <QJsonArray>
#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// At 03:33 on 16 December, before the day starts at 6, a sale belongs to the 15th: the day of
// sales, the appointments and the outlets' report of today ask for that day, and so does
// "اليوم" after moving to another day.
TEST(OutletBusinessDay, TodayBeforeTheDayStartIsTheDayBefore) {
  const QDateTime now(QDate(2025, 12, 16), QTime(1, 33), Qt::UTC); // 03:33 on the hotel clock
  BusinessClock::setNowForTests([now] { return now; });
  const int savedStart = BusinessClock::dayStartHour();
  BusinessClock::setDayStartHour(6);
  test::ScriptedRpc rpc;
  rpc.reply(u"hotel_outlet_sales_list"_s, QJsonArray{});
  rpc.reply(u"hotel_outlet_appts"_s, QJsonArray{});
  rpc.reply(u"hotel_outlet_items"_s, QJsonArray{});
  rpc.reply(u"hotel_outlet_report"_s, QJsonObject{{"total", 0}, {"count", 0}});
  const HOutlet outlet =
      HOutlet::from(QJsonObject{{"id", "o1"}, {"kind", "items"}, {"level", "manage"}});
  struct Case {
    const char *what;
    QString procedure, param;
    std::function<QWidget *()> make;
    // False for the report, whose case ends after the first request is checked.
    bool stepsDays;
  };
  const QList<Case> cases{
      {"day of sales", u"hotel_outlet_sales_list"_s, u"p_date"_s,
       [&] { return new OutletDayView(outlet, [] {}); }, true},
      {"appointments", u"hotel_outlet_appts"_s, u"p_date"_s,
       [&] { return new OutletApptView(outlet, u"h1"_s, {}, [] {}); }, true},
      {"report of today", u"hotel_outlet_report"_s, u"p_to"_s,
       [&] { return new OutletReportView(u"h1"_s, {outlet}); }, false},
  };
  // Reads the latest request only, so callers first wait for the count to rise.
  const auto asked = [&](const QString &procedure, const QString &param) {
    return rpc.last(procedure).value(param).toString();
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Taken before the view is built, so a request sent from its constructor counts too. The
    // script is shared by the cases, hence a comparison rather than a fixed number.
    const int before = rpc.count(c.procedure);
    std::unique_ptr<QWidget> view(c.make());
    view->resize(900, 600);
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rpc.count(c.procedure) > before; }, 30000));
    EXPECT_EQ(asked(c.procedure, c.param), u"2025-12-15"_s);
    if (!c.stepsDays) continue;
    QCoreApplication::processEvents();
    for (const char *button : {"‹", "اليوم"}) {
      // Looked up afresh for each press, and only a visible button with exactly this text counts.
      QAbstractButton *b = nullptr;
      ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QAbstractButton *p : view->findChildren<QAbstractButton *>())
          if (p->text() == QString::fromUtf8(button) && p->isVisible()) b = p;
        return b != nullptr;
      }, 30000)) << button;
      const int sent = rpc.count(c.procedure);
      b->click();
      ASSERT_TRUE(QTest::qWaitFor([&] { return rpc.count(c.procedure) > sent; }, 30000));
    }
    // The last request comes from "اليوم"; going by the calendar date it would carry 2025-12-16.
    EXPECT_EQ(asked(c.procedure, c.param), u"2025-12-15"_s);
  }
  BusinessClock::setDayStartHour(savedStart);
  BusinessClock::setNowForTests(nullptr);
}

} // namespace
