// Pictures of the owner dashboard at three widths for a person to look at;
// VEL_SHOTS names a folder.
#include "features/dashboard/screens/owner_dashboard.h"

#include "features/treasury/treasury_fixture.h"
#include "offline/offline_client.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Answers any range with one series entry a day and totals for the same days. The scale lowers or
// raises the revenue so that two periods can be told apart. The range must hold at least one day,
// because the totals divide by its room nights.
QJsonObject metrics(const QJsonObject &p, double scale) {
  const QDate from = QDate::fromString(p.value("p_from").toString(), Qt::ISODate);
  const QDate to = QDate::fromString(p.value("p_to").toString(), Qt::ISODate);
  QJsonArray series;
  double revenue = 0;
  int n = 0;
  // Both ends are included, so after the loop n is the number of days: 30 for a month.
  for (QDate d = from; d <= to; d = d.addDays(1), ++n) {
    // A slow wave with a small seven-day step on top gives the curve some shape. At scale 1 it
    // starts at 2600 and stays between 1700 and 3740, so no day is empty.
    const double day = scale * (2600 + 900 * std::sin(n / 3.0) + 40 * (n % 7));
    revenue += day;
    series.append(QJsonObject{{"bucket", d.toString(Qt::ISODate)},
                              {"available_room_nights", 40},
                              {"sold_room_nights", 26 + n % 9},
                              {"room_revenue", day},
                              {"adr", day / (26 + n % 9)},
                              {"revpar", day / 40}});
  }
  // 30 days of 40 rooms are 1200 nights, of which a flat 72 percent, 864, count as sold.
  const double nights = 40.0 * n;
  return {{"from", p.value("p_from")},
          {"to", p.value("p_to")},
          {"data_through", p.value("p_to")},
          {"series", series},
          {"current", QJsonObject{{"available_room_nights", nights},
                                  {"sold_room_nights", nights * 0.72},
                                  {"room_revenue", revenue},
                                  {"occupancy", 0.72},
                                  {"adr", revenue / (nights * 0.72)},
                                  {"revpar", revenue / nights}}}};
}

TEST(OwnerDashboardShots, ThreeWidths) {
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  // Without a folder the test is skipped, so an ordinary run writes no pictures.
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  QDir().mkpath(folder);
  // Declared outside the loops so that it outlives every dashboard that calls it.
  test::ScriptedRpc rpc;
  rpc.install();
  rpc.reply(u"hotel_treasury_summary"_s,
            test::summaryReply(
                {test::treasury(u"1"_s, u"reception"_s, 2350.5, {{"sort", 1}, {"name", "خزينة الاستقبال"}}),
                 test::treasury(u"2"_s, u"admin"_s, 18420, {{"sort", 2}, {"name", "الخزينة الرئيسية"}}),
                 test::treasury(u"3"_s, u"bank"_s, 38500, {{"sort", 3}, {"name", "مصرف الجمهورية"}}),
                 test::treasury(u"4"_s, u"custom"_s, 640, {{"sort", 4}, {"name", "درج مطعم الواحة"}}),
                 test::treasury(u"5"_s, u"custom"_s, 120, {{"sort", 5}, {"name", "صندوق المقهى"}})},
                {{"pending", QJsonArray{QJsonObject{
                    {"id", "p1"}, {"from", "الاستقبال"}, {"to", "الرئيسية"}, {"amount", 450}}}}}));
  rpc.reply(u"hotel_treasury_ledger"_s,
            QJsonObject{{"rows", QJsonArray{QJsonObject{{"date", "2026-12-10"},
                                                        {"desc", "دفعة نزيل غرفة 204"},
                                                        {"debit", 900}},
                                            QJsonObject{{"date", "2026-12-11"},
                                                        {"desc", "مشتريات ومستلزمات التنظيف"},
                                                        {"credit", 280}},
                                            QJsonObject{{"date", "2026-12-12"},
                                                        {"desc", "تسليم وردية الاستقبال"},
                                                        {"debit", 1250.5}}}}});
  rpc.answer(u"hotel_metrics_range"_s, [](const QJsonObject &p) -> QJsonValue {
    // Every second call gets 85 percent of the revenue, so the two ranges of a cycle differ and
    // there is a change to show. The counter is static to carry on across the dashboards; which
    // range gets the lower figure depends on the order of the calls.
    static int calls = 0;
    return metrics(p, (calls++ % 2) ? 0.85 : 1.0);
  });
  rpc.reply(u"hotel_outlet_report"_s,
            QJsonObject{{"total", 18650},
                        {"by_outlet", QJsonArray{QJsonObject{{"name", "مطعم الواحة"}, {"total", 11200}},
                                                 QJsonObject{{"name", "المقهى"}, {"total", 4850}},
                                                 QJsonObject{{"name", "المنتجع الصحي"}, {"total", 2600}}}}});
  // Counted back from the real time, so the shift has been open for 15 hours on whatever day the
  // pictures are taken.
  const QString opened = QDateTime::currentDateTimeUtc().addSecs(-15 * 3600).toString(Qt::ISODate);
  rpc.reply(u"hotel_shift_track"_s,
            QJsonObject{{"shifts", QJsonArray{QJsonObject{{"id", "a"}, {"status", "pending"}, {"diff", -35}},
                                              QJsonObject{{"id", "b"}, {"status", "pending"}},
                                              QJsonObject{{"id", "c"}, {"status", "open"}, {"opened_at", opened}},
                                              QJsonObject{{"id", "d"}, {"status", "confirmed"}}}}});
  // Tonight's figures and the rooms are handed to the screen directly and come from no scripted
  // call. 29 of 40 rooms is the 0.725 given as occupancy.
  DashInputs in;
  MetricsLive live;
  live.tonight.availableRoomNights = 40;
  live.tonight.soldRoomNights = 29;
  live.tonight.occupancy = 0.725;
  in.tonight = live;
  for (int i = 0; i < 40; ++i) {
    // The first match wins: 35 divides by both 7 and 5 and is cleaning, 15 divides by 5 and 3 and
    // is reserved. All five statuses occur among the forty rooms.
    const HsRoomStatus s = i % 7 == 0   ? HsRoomStatus::cleaning
                           : i % 11 == 0 ? HsRoomStatus::maintenance
                           : i % 5 == 0  ? HsRoomStatus::reserved
                           : i % 3 == 0  ? HsRoomStatus::available
                                         : HsRoomStatus::occupied;
    // Ten rooms to a floor: 0 becomes room 101 on floor 1, and 39 becomes room 410 on floor 4.
    in.rooms.append({QString::number(101 + (i / 10) * 100 + i % 10), 1 + i / 10, u"مزدوجة"_s, s,
                     QString::number(i)});
  }
  in.zvPending = 3;
  for (int width : {1920, 1280, 800}) {
    OwnerDashboard dash(u"h-shots"_s, u"فندق الواحة"_s, {});
    dash.setInputs(in);
    // grab() draws the widget at its own size, so the narrower windows are made taller to give the
    // content more length.
    dash.resize(width, width == 1920 ? 1300 : width == 1280 ? 1600 : 2500);
    dash.show();
    ASSERT_TRUE(QTest::qWaitFor([&] {
      const DashData &d = dash.state().data();
      return d.treasury && !d.moves.isEmpty() && d.shifts && d.current && d.previous && d.outlets &&
             d.outletsPrevious;
    }, 30000));
    // Gives pending layout and paint work a moment before the picture is taken.
    QTest::qWait(30);
    dash.grab().save(folder + u"/dashboard_%1.png"_s.arg(width));
  }
  // Offline: the backend's loads refused, for the hotel just shown (its figures kept with
  // their time) and for one never read in this run.
  for (const char *name : {"hotel_treasury_summary", "hotel_outlet_report", "hotel_shift_track"})
    rpc.refuse(QLatin1String(name), OfflineClient::kOfflineMessage, OfflineClient::kOfflineCode);
  // The metrics call is not among those refused and keeps its scripted answer in these pictures.
  for (const QString &hotel : {u"h-shots"_s, u"h-shots-offline"_s}) {
    OwnerDashboard dash(hotel, u"فندق الواحة"_s, {});
    dash.setInputs(in);
    dash.resize(1280, 1600);
    dash.show();
    // Waits for the marks and not for values, because the first hotel already has its values from
    // the cache when it opens.
    ASSERT_TRUE(QTest::qWaitFor([&] {
      return dash.state().data().read(DashLoad::shifts).missed() &&
             dash.state().data().read(DashLoad::outlets).missed();
    }, 30000));
    QTest::qWait(30);
    // The hotel id in the name keeps the two offline pictures from overwriting each other.
    dash.grab().save(folder + u"/dashboard_offline_%1.png"_s.arg(hotel));
  }
}

} // namespace
