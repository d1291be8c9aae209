// The outlets' sales report view: what it asks for, which reply it keeps, and (with VEL_SHOTS
// naming a folder) how it looks.
#include "features/outlets/screens/outlet_report_view.h"
#include "support/machine_fonts.h"
#include "support/scripted_rpc.h"
#include "test_support.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Only these four fields are set; the others, such as the level, keep the defaults of HOutlet, so
// a test that depends on one of them has to set it itself.
HOutlet outlet(const QString &id, const QString &name, const QString &icon) {
  HOutlet o;
  o.id = id;
  o.name = name;
  o.icon = icon;
  o.kind = u"items"_s;
  return o;
}

// A report reply in whole currency units. Only the total varies, and the fixed figures agree with
// it at 240.5: cash 120.5, services 80 and rooms 40 add up to it, as do the two outlets' 180 and
// 60.5. With another total the breakdown no longer adds up, which does no harm where only the
// total or the layout is checked.
QJsonObject sales(double total) {
  return QJsonObject{
      {"total", total},     {"count", 5},      {"voided", 2},   {"cash", 120.5},
      {"svc", 80},          {"room", 40},      {"deposit", 0},  {"outside", 15},
      {"outside_count", 0},
      {"by_outlet", QJsonArray{QJsonObject{{"icon", "🍽️"}, {"name", "المطعم"}, {"count", 3}, {"total", 180}},
                               QJsonObject{{"name", "المقهى"}, {"count", 2}, {"total", 60.5}}}},
      {"by_staff", QJsonArray{QJsonObject{{"name", "سالم"}, {"count", 5}, {"total", 240.5}}}},
      {"by_svc", QJsonArray{QJsonObject{{"svc", "mobicash"}, {"count", 2}, {"total", 60}},
                            QJsonObject{{"svc", "newpay"}, {"count", 1}, {"total", 20}}}},
      {"top_items", QJsonArray{QJsonObject{{"name", "قهوة تركية"}, {"qty", 12}, {"amount", 60}},
                               QJsonObject{{"name", "كسكسي"}, {"qty", 2}, {"amount", 90}}}},
      {"rows", QJsonArray{}}};
}

TEST(OutletReportView, RangesAndShares) {
  // Both ends of a range count, so "7" is today and the six days before it. From 3 March that
  // reaches 26 February in leap year 2024, but 25 February in 2023, which has no 29 February. On
  // the first of a month, "month" is that single day.
  const struct {
    QString period;
    QDate today, from;
  } ranges[] = {{u"7"_s, QDate(2024, 3, 3), QDate(2024, 2, 26)},
                {u"7"_s, QDate(2023, 3, 3), QDate(2023, 2, 25)},
                {u"month"_s, QDate(2024, 3, 1), QDate(2024, 3, 1)},
                {u"month"_s, QDate(2024, 3, 17), QDate(2024, 3, 1)},
                {u"today"_s, QDate(2024, 3, 17), QDate(2024, 3, 17)}};
  for (const auto &r : ranges)
    EXPECT_EQ(OutletReportView::rangeOf(r.period, r.today), std::make_pair(r.from, r.today))
        << r.period.toStdString();

  // A share is measured against the largest total, not against the sum: 100 beside 300 gives 1/3,
  // where the sum would give 1/4. The largest entry is therefore 1.0, and when all the totals are
  // zero the shares are 0.0 instead of a division by zero.
  const auto svc = [](double total) { return QJsonObject{{"svc", "x"}, {"total", total}}; };
  EXPECT_EQ(OutletReportView::shares({svc(300)}), QList<double>({1.0}));
  const QList<double> two = OutletReportView::shares({svc(300), svc(100)});
  ASSERT_EQ(two.size(), 2);
  EXPECT_DOUBLE_EQ(two[1], 1.0 / 3);
  EXPECT_EQ(OutletReportView::shares({svc(0), svc(0)}), QList<double>({0.0, 0.0}));
}

TEST(OutletReportView, WithOneOutletTheRequestNamesIt) {
  test::ScriptedRpc rpc;
  // The reply has to be in place before the view is built, because the view asks for its report
  // without being told to.
  rpc.reply(u"hotel_outlet_report"_s, sales(240.5));
  OutletReportView view(u"h1"_s, {outlet(u"o1"_s, u"المطعم"_s, u"🍽️"_s)});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.loading(); }, 30000));
  EXPECT_EQ(rpc.last(u"hotel_outlet_report"_s).value("p_outlet"), u"o1"_s);
  EXPECT_EQ(view.findChild<QComboBox *>(u"outletPick"_s), nullptr);

  // With two, all of them are asked for until one is chosen.
  OutletReportView both(u"h1"_s, {outlet(u"o1"_s, u"المطعم"_s, u"🍽️"_s),
                                  outlet(u"o2"_s, u"المقهى"_s, u"☕"_s)});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !both.loading(); }, 30000));
  // Null stands for all the outlets. It is a value of its own here, not the id of the first outlet
  // in the list.
  EXPECT_TRUE(rpc.last(u"hotel_outlet_report"_s).value("p_outlet").isNull());
  ASSERT_NE(both.findChild<QComboBox *>(u"outletPick"_s), nullptr);
  both.chooseOutlet(u"o2"_s);
  // This wait relies on chooseOutlet() having begun to load when it returns. Otherwise it would
  // end at once, and last() might still hold the earlier request with its null outlet.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !both.loading(); }, 30000));
  EXPECT_EQ(rpc.last(u"hotel_outlet_report"_s).value("p_outlet"), u"o2"_s);
}

TEST(OutletReportView, AReplyForAnEarlierChoiceIsDropped) {
  test::ScriptedRpc rpc;
  int answered = 0;
  bool release = false;
  // Today's figures arrive after the last seven days'.
  rpc.answerLater(u"hotel_outlet_report"_s, [&](QJsonObject p) -> QCoro::Task<QJsonValue> {
    // The two requests are told apart by their dates alone: the opening one, for today, starts and
    // ends on the same day, and the one for seven days does not.
    const bool oneDay = p.value("p_from") == p.value("p_to");
    // Today's reply is held back by short sleeps that suspend the coroutine, so the event loop
    // keeps turning and the later request can be answered meanwhile.
    while (oneDay && !release)
      co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    // Counts replies about to be handed over, not requests received. A count of 1 while release is
    // still false thus means the seven days' reply went first.
    ++answered;
    co_return sales(oneDay ? 10 : 999);
  });
  OutletReportView view(u"h1"_s, {outlet(u"o1"_s, u"المطعم"_s, u"🍽️"_s),
                                  outlet(u"o2"_s, u"المقهى"_s, u"☕"_s)});
  view.choosePeriod(u"7"_s);
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered == 1; }, 30000));
  release = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered == 2; }, 30000));
  // The count rises just before the reply is returned, so the view may not have seen the late one
  // yet. This pause gives it the chance to be wrongly taken before the checks.
  QTest::qWait(20);
  ASSERT_TRUE(view.report().has_value());
  // Amounts are held in thousandths: the 999 of the seven days becomes 999'000. Had the late reply
  // been taken, this would be 10'000.
  EXPECT_EQ(view.report()->total, 999'000);
  EXPECT_FALSE(view.loading());
}

// Every figure tile stands whole inside the view, its value not cut, however narrow the page:
// before, they stood in one row that scrolled sideways, the last ones out of sight.
TEST(OutletReportView, TheFigureTilesFitThePageWidth) {
  test::ScriptedRpc rpc;
  // A total in the millions makes for a long value text, the hardest case for the width check
  // below.
  QJsonObject reply = sales(1234567.5);
  reply.insert("outside_count", 3); // all seven tiles
  rpc.reply(u"hotel_outlet_report"_s, reply);
  for (const int width : {1100, 900, 600, 360}) {
    SCOPED_TRACE(width);
    OutletReportView view(u"h1"_s, {outlet(u"o1"_s, u"المطعم"_s, u"🍽️"_s)});
    view.setLayoutDirection(Qt::RightToLeft);
    view.resize(width, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.loading(); }, 30000));
    QCoreApplication::processEvents();
    const QList<QFrame *> tiles = view.findChildren<QFrame *>(u"outletKpi"_s);
    // Without the exact count, a missing tile would go unnoticed, and with no tiles at all the
    // loop below would pass without checking anything.
    ASSERT_EQ(tiles.size(), 7);
    for (QFrame *tile : tiles) {
      // A tile's own position is relative to its parent, so it is mapped to the view first. A tile
      // scrolled out sideways then lands outside the view's rectangle.
      const QRect at(tile->mapTo(&view, QPoint()), tile->size());
      EXPECT_TRUE(tile->isVisibleTo(&view));
      EXPECT_TRUE(view.rect().contains(at)) << at.x() << " " << at.width();
      auto *value = tile->findChild<QLabel *>(u"kpiValue"_s);
      ASSERT_NE(value, nullptr);
      EXPECT_GE(value->width(), value->fontMetrics().horizontalAdvance(value->text()))
          << value->text().toStdString();
    }
  }
}

TEST(OutletReportView, Shots) {
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  // An ordinary run has no folder set and stops here, so it writes no pictures.
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS not set";
  test::machineFontsOnly();
  QDir().mkpath(folder);
  test::ScriptedRpc rpc;
  rpc.reply(u"hotel_outlet_report"_s, sales(240.5));
  OutletReportView view(u"h1"_s, {outlet(u"o1"_s, u"المطعم"_s, u"🍽️"_s),
                                  outlet(u"o2"_s, u"المقهى"_s, u"☕"_s)});
  view.resize(1000, 900);
  view.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.loading(); }, 30000));
  QTest::qWait(100);
  view.grab().save(folder + u"/outlet_report.png"_s);
}

} // namespace
