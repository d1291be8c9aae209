#include "features/dashboard/screens/owner_dashboard.h"

#include "features/dashboard/dashboard_figures.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/money.h"
#include "features/reports/hotel_reports_service.h"
#include "offline/offline_client.h"
#include "support/qstring_print.h"
#include "support/scripted_rpc.h"
#include "support/time_zone.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QStringList kLoads{u"hotel_treasury_summary"_s, u"hotel_treasury_ledger"_s,
                         u"hotel_metrics_range"_s, u"hotel_outlet_report"_s,
                         u"hotel_shift_track"_s};

// Every load refused, so that the page shows what the cache holds.
struct Refused {
  test::ScriptedRpc rpc;
  Refused() {
    rpc.install();
    for (const QString &name : kLoads)
      rpc.refuse(name, u"permission denied"_s, u"42501"_s);
  }
  // Waits for the six loads of every cycle started so far to end.
  void settle(int cycles = 1) {
    (void)QTest::qWaitFor([&] {
      return rpc.count(u"hotel_shift_track"_s) >= cycles &&
             rpc.count(u"hotel_metrics_range"_s) >= 2 * cycles &&
             rpc.count(u"hotel_outlet_report"_s) >= 2 * cycles &&
             rpc.count(u"hotel_treasury_summary"_s) >= cycles;
    }, 30000);
    QTest::qWait(5);
  }
};

template <class T> T *child(QWidget &w, const QString &name) {
  return w.findChild<T *>(name);
}

HTre treasury(int sort, bool active = true, const QString &kind = u"admin"_s) {
  HTre t;
  t.id = u"t"_s + QString::number(sort);
  t.name = u"خزينة "_s + QString::number(sort);
  t.kind = kind;
  t.sort = sort;
  t.active = active;
  t.balance = 1000 * sort;
  return t;
}

TEST(OwnerDashboardScreen, OpensFromTheCacheAndFollowsThePeriodChips) {
  Refused backend;
  const QString hotel = u"h-dash-screen"_s;
  const DashCycle seed(nullptr, hotel, DashPeriod::month, BusinessClock::today());
  MetricsRange cur;
  cur.current.roomRevenue = 250'000;
  cur.current.occupancy = 0.5;
  MetricsRange prev;
  prev.current.roomRevenue = 200'000;
  HOReport out;
  out.total = 50'000;
  out.byOutlet = {QJsonObject{{"name", "المطعم"}, {"total", 30}},
                  QJsonObject{{"name", "المقهى"}, {"total", 20}}};
  seed.storeCurrent(cur);
  seed.storePrevious(prev);
  seed.storeOutlets(out);
  seed.storeShifts({DashShift{u"pending"_s, {}, -2500}, DashShift{u"pending"_s, {}, {}},
                    DashShift{u"open"_s, QDateTime::currentDateTime(), {}}});

  QStringList opened;
  OwnerDashboard dash(hotel, u"فندق الواحة"_s, [&](const QString &s) { opened << s; });
  dash.resize(1280, 900);
  dash.show();
  dash.buildNow();

  // Revenue: rooms and outlets against the previous rooms and outlets.
  EXPECT_EQ(child<QLabel>(dash, u"dashRevenueValue"_s)->text(), Money(300'000).screen());
  EXPECT_EQ(child<QLabel>(dash, u"dashDelta"_s)->text(), u"▲ 50%"_s);
  EXPECT_EQ(child<QLabel>(dash, u"dashShiftsPending"_s)->text(), u"2"_s);
  EXPECT_EQ(child<QLabel>(dash, u"dashBadge"_s)->text(), u"2"_s) << "pending shifts and a shortage";
  QStringList shares;
  for (QLabel *l : child<QFrame>(dash, u"dashOutlets"_s)->findChildren<QLabel *>())
    if (l->text().endsWith(u'%')) shares << l->text();
  EXPECT_EQ(shares, (QStringList{u"60%"_s, u"40%"_s}));
  // The figures stand under their heads: their ink ends at the right where the head's does.
  QFrame *table = child<QFrame>(dash, u"dashOutlets"_s);
  const auto inkRight = [table](QLabel *l) {
    const QImage image = l->grab().toImage();
    const QColor ground = image.pixelColor(0, 0);
    for (int x = image.width() - 1; x >= 0; --x)
      for (int y = 0; y < image.height(); ++y)
        if (image.pixelColor(x, y) != ground) return l->mapTo(table, QPoint(x, 0)).x();
    return -1;
  };
  const auto labelOf = [table](const QString &text) {
    for (QLabel *l : table->findChildren<QLabel *>())
      if (l->text() == text) return l;
    return static_cast<QLabel *>(nullptr);
  };
  for (const auto &[head, figure] : {std::pair{u"المبيعات"_s, Money(30'000).screen()},
                                     std::pair{u"الحصة"_s, u"60%"_s}}) {
    SCOPED_TRACE(head.toStdString());
    QLabel *h = labelOf(head), *f = labelOf(figure);
    ASSERT_TRUE(h && f);
    EXPECT_NEAR(inkRight(f), inkRight(h), 4);
  }
  EXPECT_EQ(dash.findChildren<QFrame *>(u"dashNeed"_s).size(), 2);
  EXPECT_FALSE(child<QWidget>(dash, u"dashTreasuries"_s)) << "no summary yet";

  // Taps open the squares' sections.
  for (const auto &[square, section] :
       {std::pair{u"dashSqRooms"_s, u"board"_s}, std::pair{u"dashSqZv"_s, u"zv"_s},
        std::pair{u"dashSqShifts"_s, u"shf"_s}, std::pair{u"dashSqMoves"_s, u"tre"_s}}) {
    opened.clear();
    QTest::mouseClick(child<QWidget>(dash, square), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{section}) << square.toStdString();
  }
  opened.clear();
  QTest::mouseClick(dash.findChildren<QFrame *>(u"dashNeed"_s).first(), Qt::LeftButton);
  EXPECT_EQ(opened, QStringList{u"shf"_s});

  // A period never loaded shows its empty forms at once; month comes back from the cache.
  child<QPushButton>(dash, u"dashChip_week"_s)->click();
  EXPECT_EQ(dash.state().period(), DashPeriod::week);
  dash.buildNow();
  EXPECT_EQ(child<QLabel>(dash, u"dashRevenueValue"_s)->text(), Money(0).screen());
  EXPECT_FALSE(child<QLabel>(dash, u"dashDelta"_s));
  EXPECT_TRUE(child<QPushButton>(dash, u"dashChip_week"_s)->styleSheet().contains(u"white"_s));
  child<QPushButton>(dash, u"dashChip_month"_s)->click();
  dash.buildNow();
  EXPECT_EQ(child<QLabel>(dash, u"dashRevenueValue"_s)->text(), Money(300'000).screen());
  backend.settle(3);
}

// A year's figures made on this device from a replica that holds only its last months say so
// and name the days they hold; the same figures from the backend are the year.
// The year is the hotel's: at 05:00 on the hotel's 1 January the business day is still the
// last of the year before, whatever the device's zone says.
TEST(OwnerDashboardScreen, AYearMadeOnTheDeviceIsNamedByTheDaysItHolds) {
  Refused backend;
  const test::TimeZone device("XST-9");
  BusinessClock::setDayStartHour(6);
  BusinessClock::setNowForTests([] { return QDateTime(QDate(2025, 1, 1), QTime(3, 0), Qt::UTC); });
  const QDate today(2024, 12, 31);
  const DashRange year = dashRanges(DashPeriod::year, today).current;
  const QDate whole = HotelReportsService::replicaWholeFrom(year.from, today);
  ASSERT_TRUE(whole.isValid());
  int cycles = 0;
  for (const bool onDevice : {true, false}) {
    SCOPED_TRACE(onDevice ? "on the device" : "from the backend");
    const QString hotel = u"h-dash-year-%1"_s.arg(onDevice);
    const DashCycle seed(nullptr, hotel, DashPeriod::year, today);
    MetricsRange cur, prev;
    cur.onDevice = prev.onDevice = onDevice;
    cur.current.roomRevenue = 900'000;
    cur.current.adr = 120'000;
    for (int m = 0; m < 3; ++m) {
      SeriesPoint p;
      p.bucket = metricsBucketStart(MetricsBucket::month, today.addMonths(m - 2));
      p.totals.soldRoomNights = 10;
      p.totals.adr = 100'000 + 50'000 * (m % 2);
      cur.series << p;
    }
    prev.current.roomRevenue = 100'000;
    prev.current.adr = 90'000;
    seed.storeCurrent(cur);
    seed.storePrevious(prev);

    OwnerDashboard dash(hotel, u"فندق الواحة"_s, {});
    dash.resize(1400, 900);
    dash.show();
    dash.state().setPeriod(DashPeriod::year);
    dash.buildNow();

    QLabel *note = child<QLabel>(dash, u"dashReplicaNote"_s);
    const QString title = child<QLabel>(dash, u"dashRevenueTitle"_s)->text();
    QStringList adrLines;
    for (QLabel *l : child<QFrame>(dash, u"dashAdrBox"_s)->findChildren<QLabel *>())
      adrLines << l->text();
    EXPECT_TRUE(adrLines.contains(u"أعلى شهر"_s) && adrLines.contains(u"أدنى شهر"_s))
        << adrLines.join(u" | "_s).toStdString();
    EXPECT_FALSE(adrLines.contains(u"أعلى يوم"_s));
    if (onDevice) {
      ASSERT_TRUE(note);
      EXPECT_TRUE(note->isVisibleTo(&dash));
      EXPECT_EQ(note->text(), HotelReportsService::replicaNote(year.from, today));
      EXPECT_EQ(title, u"إيرادات منذ \u200E"_s + whole.toString(u"yyyy-MM-dd"_s));
      // The year before lies wholly before what the device holds: no comparison with it.
      EXPECT_FALSE(child<QLabel>(dash, u"dashDelta"_s));
      EXPECT_TRUE(adrLines.contains(u"—"_s));
    } else {
      EXPECT_FALSE(note);
      EXPECT_EQ(title, dashRevenueTitle(DashPeriod::year));
      EXPECT_TRUE(child<QLabel>(dash, u"dashDelta"_s));
    }
    cycles += 2; // on opening and on the period's choice
    backend.settle(cycles);
  }
  BusinessClock::setNowForTests(nullptr);
}

// The greeting is said at the hotel's hour and the periods the loads read count from the
// hotel's business day, in a device zone on either side of the hotel's.
TEST(OwnerDashboardScreen, GreetsAndCountsOnTheHotelsClock) {
  Refused backend;
  BusinessClock::setDayStartHour(6);
  struct Case {
    const char *zone; // the device's
    QTime utc;        // on 2025-06-10
    QString greeting;
    QDate day;
  };
  QDateTime now;
  BusinessClock::setNowForTests([&] { return now; });
  int cycles = 0;
  for (const Case &c : {Case{"XST10", QTime(5, 30), u"صباح الخير"_s, QDate(2025, 6, 10)},
                        Case{"XST-9", QTime(13, 0), u"مساء الخير"_s, QDate(2025, 6, 10)},
                        Case{"UTC", QTime(17, 0), u"مساء النور"_s, QDate(2025, 6, 10)},
                        Case{"XST-9", QTime(23, 30), u"صباح الخير"_s, QDate(2025, 6, 10)}}) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.utc.toString().toStdString());
    const test::TimeZone device(c.zone);
    now = QDateTime(QDate(2025, 6, 10), c.utc, Qt::UTC);
    OwnerDashboard dash(u"h-dash-clock"_s, u"فندق الواحة"_s, {});
    dash.resize(1280, 900);
    dash.show();
    dash.buildNow();
    EXPECT_EQ(child<QLabel>(dash, u"dashGreeting"_s)->text(), c.greeting);
    EXPECT_EQ(dash.state().cycle().today(), c.day);
    backend.settle(++cycles);
  }
  BusinessClock::setNowForTests(nullptr);
}

// The page's layout for its width: squares per line and their side, the key
// figures in one row only when wide, the treasury cards four or two a row
// and at most eight, none when the treasuries are not in use.
TEST(OwnerDashboardScreen, LaysOutForItsWidth) {
  Refused backend;
  const QString hotel = u"h-dash-layout"_s;
  HTreSummary summary;
  summary.enabled = true;
  for (int sort : {9, 2, 7, 1, 5, 3, 8, 4, 6})
    summary.treasuries << treasury(sort);
  summary.treasuries << treasury(0, false);
  const DashCycle seed(nullptr, hotel, DashPeriod::month, BusinessClock::today());
  seed.storeTreasury(summary);

  struct Case {
    int width;
    bool wide;
    int perRow;
    int cardRows;
  };
  OwnerDashboard dash(hotel, u"فندق الواحة"_s, {});
  dash.show();
  for (const Case &c : {Case{1920, true, 5, 2}, Case{1280, true, 5, 2}, Case{800, false, 3, 4},
                        Case{560, false, 2, 4}}) {
    SCOPED_TRACE(c.width);
    dash.resize(c.width, 900);
    QCoreApplication::processEvents();
    dash.buildNow();
    const DashGeometry g = dashGeometry(dash.viewport()->width());
    ASSERT_EQ(g.wide, c.wide);
    ASSERT_EQ(g.perRow, c.perRow);
    auto *rooms = child<QWidget>(dash, u"dashSqRooms"_s);
    EXPECT_EQ(rooms->size(), QSize(g.side, g.side));
    const QPoint ring = child<QWidget>(dash, u"dashRing"_s)->mapTo(&dash, QPoint());
    const QPoint revenue = child<QWidget>(dash, u"dashRevenue"_s)->mapTo(&dash, QPoint());
    EXPECT_EQ(ring.y() == revenue.y(), c.wide);
    EXPECT_TRUE(c.wide ? ring.x() < revenue.x() : ring.y() > revenue.y()) << "right to left";
    const QList<QFrame *> cards = dash.findChildren<QFrame *>(u"dashTreCard"_s);
    ASSERT_EQ(cards.size(), 8);
    QSet<int> rows;
    for (QFrame *card : cards)
      rows << card->mapTo(&dash, QPoint()).y();
    EXPECT_EQ(rows.size(), c.cardRows);
    // Every square lies inside the page, none over another.
    QList<QRect> squares;
    for (const char *name : {"dashSqShifts", "dashSqRooms", "dashSqMoves", "dashSqNeeds", "dashSqZv"}) {
      QWidget *sq = child<QWidget>(dash, QLatin1String(name));
      const QRect r(sq->mapTo(dash.widget(), QPoint()), sq->size());
      EXPECT_LE(r.right(), dash.viewport()->width() - g.margin) << name;
      for (const QRect &other : squares)
        EXPECT_FALSE(r.intersects(other)) << name;
      squares << r;
    }
  }
  summary.enabled = false;
  seed.storeTreasury(summary);
  dash.state().setPeriod(DashPeriod::month);
  dash.buildNow();
  EXPECT_FALSE(child<QWidget>(dash, u"dashTreasuries"_s));
  backend.settle(2);
}

// The rooms square's legend shows each entry whole at every width, counts of three digits
// included; the recent moves draw their arrows, in down to the left and out up to the right.
TEST(OwnerDashboardScreen, LegendEntriesWholeAndMoveArrowsDrawn) {
  Refused backend;
  const QString hotel = u"h-dash-legend"_s;
  const DashCycle seed(nullptr, hotel, DashPeriod::month, BusinessClock::today());
  seed.storeMoves({{u"2026-03-01"_s, u"إيداع نقدي"_s, 50'000, 0, false},
                   {u"2026-03-02"_s, u"صرف مصروف"_s, 0, 20'000, false}});
  QList<HsRoom> rooms;
  for (int i = 0; i < 150; ++i)
    rooms.append({QString::number(101 + i), 1 + i / 30, u"مزدوجة"_s,
                  i < 104 ? HsRoomStatus::occupied : static_cast<HsRoomStatus>(i % 5),
                  QString::number(i)});
  OwnerDashboard dash(hotel, u"فندق الواحة"_s, {});
  dash.setInputs({std::nullopt, rooms, 0});
  dash.show();
  for (const int width : {1920, 1600, 1280, 800, 560}) {
    SCOPED_TRACE(width);
    dash.resize(width, 900);
    QCoreApplication::processEvents();
    dash.buildNow();
    auto *square = child<QWidget>(dash, u"dashSqRooms"_s);
    const QList<QLabel *> legend = square->findChildren<QLabel *>(u"dashLegend"_s);
    ASSERT_EQ(legend.size(), 5);
    for (QLabel *l : legend) {
      EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << l->text().toStdString();
      const QRect inSquare(l->mapTo(square, QPoint()), l->size());
      EXPECT_TRUE(square->rect().contains(inSquare)) << l->text().toStdString();
    }
  }
  // Where the arrow's coloured ink lies: its lower left quarter against its upper right one.
  const auto ink = [](QWidget *arrow) {
    const QImage image = arrow->grab().toImage();
    const int h = image.height(), w = image.width();
    int lowLeft = 0, highRight = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const QColor c = image.pixelColor(x, y);
        const int hue = std::max({c.red(), c.green(), c.blue()}) -
                        std::min({c.red(), c.green(), c.blue()});
        if (c.alpha() < 128 || hue < 80) continue; // the page's light ground
        lowLeft += x < w / 2 && y >= h / 2;
        highRight += x >= w / 2 && y < h / 2;
      }
    return std::pair{lowLeft, highRight};
  };
  for (const auto &[name, downLeft] : {std::pair{u"dashMoveIn"_s, true}, std::pair{u"dashMoveOut"_s, false}}) {
    SCOPED_TRACE(name.toStdString());
    QWidget *arrow = child<QWidget>(dash, name);
    ASSERT_TRUE(arrow);
    const auto [lowLeft, highRight] = ink(arrow);
    // The head lies at the tip's end: half as much ink again there.
    EXPECT_GT(2 * (downLeft ? lowLeft : highRight), 3 * (downLeft ? highRight : lowLeft));
  }
  backend.settle(1);
}

// Offline, the loads that only the backend answers fail. Their squares never say "nothing":
// with nothing read in this run they say the figures are not available offline; with figures
// read earlier they show those with the time they were read, on the hotel's clock (UTC+2)
// whatever the device's zone. The revenue never passes the rooms alone for the whole.
TEST(OwnerDashboardScreen, BackendOnlyFiguresOfflineAreNeverNothing) {
  const test::TimeZone device("UTC");
  const QDateTime earlier(QDate(2026, 12, 16), QTime(14, 32), Qt::UTC);
  BusinessClock::setNowForTests([&] { return earlier; });
  const QString offline = u"غير متاح دون اتصال"_s;
  const QString kept = u"دون اتصال · آخر تحديث 16:32"_s;
  struct Case {
    const char *name;
    bool readBefore;
    QList<DashShift> shifts; // read at 14:32
    int needs;
  };
  const QList<DashShift> pending{DashShift{u"pending"_s, {}, -2500},
                                 DashShift{u"pending"_s, {}, {}}};
  for (const Case &c :
       {Case{"nothing read in this run", false, {}, 0}, Case{"read at 14:32", true, pending, 2},
        Case{"nothing needed a decision at 14:32", true, {}, 0}}) {
    SCOPED_TRACE(c.name);
    test::ScriptedRpc rpc;
    for (const QString &name :
         {u"hotel_treasury_summary"_s, u"hotel_outlet_report"_s, u"hotel_shift_track"_s})
      rpc.refuse(name, OfflineClient::kOfflineMessage, OfflineClient::kOfflineCode);
    rpc.answer(u"hotel_metrics_range"_s, [](const QJsonObject &p) -> QJsonValue {
      return QJsonObject{{"from", p.value("p_from")},
                         {"to", p.value("p_to")},
                         {"data_through", p.value("p_to")},
                         {"current", QJsonObject{{"room_revenue", 250}}}};
    });
    const QString hotel = u"h-dash-offline-"_s + QLatin1String(c.name);
    if (c.readBefore) {
      const DashCycle seed(nullptr, hotel, DashPeriod::month, BusinessClock::today());
      HTreSummary summary;
      summary.enabled = true;
      summary.treasuries << treasury(1);
      seed.storeTreasury(summary);
      seed.storeMoves({{u"2026-12-16"_s, u"إيداع نقدي"_s, 50'000, 0, false}});
      seed.storeShifts(c.shifts);
      HOReport out;
      out.total = 50'000;
      seed.storeOutlets(out);
    }

    OwnerDashboard dash(hotel, u"فندق الواحة"_s, {});
    dash.resize(1280, 900);
    dash.show();
    const auto texts = [&](const QString &name) {
      QStringList all;
      if (QWidget *w = child<QWidget>(dash, name))
        for (QLabel *l : w->findChildren<QLabel *>())
          all << l->text();
      return all;
    };
    const QString mark = c.readBefore ? kept : offline;
    // The page draws itself again once the loads have ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return texts(u"dashSqNeeds"_s).contains(mark); }, 30000))
        << texts(u"dashSqNeeds"_s).join(u" | "_s).toStdString();
    dash.buildNow();

    const QStringList needs = texts(u"dashSqNeeds"_s), moves = texts(u"dashSqMoves"_s),
                      shifts = texts(u"dashSqShifts"_s);
    EXPECT_FALSE(needs.contains(u"لا شيء يحتاج قرارك الآن"_s));
    EXPECT_FALSE(moves.contains(u"لا حركات حديثة"_s));
    for (const QStringList &square : {needs, moves, shifts})
      EXPECT_TRUE(square.contains(mark)) << square.join(u" | "_s).toStdString();
    EXPECT_TRUE(texts(u"dashTreasuries"_s).contains(mark));
    if (c.readBefore) {
      EXPECT_EQ(child<QLabel>(dash, u"dashShiftsPending"_s)->text(),
                QString::number(c.shifts.size()));
      EXPECT_EQ(dash.findChildren<QFrame *>(u"dashNeed"_s).size(), c.needs);
      EXPECT_EQ(dash.findChildren<QFrame *>(u"dashMove"_s).size(), 1);
      EXPECT_EQ(child<QLabel>(dash, u"dashRevenueValue"_s)->text(), Money(300'000).screen());
      EXPECT_EQ(child<QLabel>(dash, u"dashRevenueSales"_s)->text(), u"نقاط الخدمة: "_s + kept);
    } else {
      EXPECT_FALSE(shifts.contains(u"—"_s)) << shifts.join(u" | "_s).toStdString();
      // The rooms' revenue alone, named as such.
      QLabel *partial = child<QLabel>(dash, u"dashRevenueSales"_s);
      ASSERT_TRUE(partial);
      EXPECT_EQ(partial->text(), u"دون مبيعات نقاط الخدمة: "_s + offline);
      EXPECT_FALSE(child<QLabel>(dash, u"dashDelta"_s));
    }
  }
  BusinessClock::setNowForTests(nullptr);
}

} // namespace
