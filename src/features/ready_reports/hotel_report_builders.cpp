/*
 * Chooses the builder for a report key and loads additional data first when the report needs it.
 * buildAsync is the path with loading, while build and buildWith work at once on data already in
 * hand. The key list in fromFiguresAlone decides between the two paths and has to stay in step
 * with the comparisons in build.
 */
#include "features/ready_reports/hotel_report_builders.h"

using namespace Qt::StringLiterals;

bool HotelReportBuilders::fromFiguresAlone(const QString &kind) {
  // Created once, on the first call, and reused afterwards.
  static const QStringList alone{u"overview"_s, u"occupancy"_s,   u"revenue"_s, u"payments"_s,
                                 u"dayclose"_s, u"agencies"_s,    u"adjustments"_s,
                                 u"govfee"_s};
  return alone.contains(kind);
}

// The parameters are taken by value so that the coroutine owns them while it is suspended;
// references could outlive the caller's objects.
QCoro::Task<ReportDoc> HotelReportBuilders::buildAsync(QString kind, HotelReport report,
                                                       QString hotelName, QString providerId) {
  if (fromFiguresAlone(kind)) co_return build(kind, report, hotelName);
  auto loading = HotelReportData::load(kind, providerId, report.from, report.to);
  const ReportExtras extras = co_await std::move(loading);
  co_return buildWith(kind, report, hotelName, extras);
}

ReportDoc HotelReportBuilders::build(const QString &kind, const HotelReport &report,
                                     const QString &hotelName) {
  if (kind == u"occupancy"_s) return occupancy(report, hotelName);
  if (kind == u"revenue"_s) return revenue(report, hotelName);
  if (kind == u"payments"_s) return payments(report, hotelName);
  if (kind == u"dayclose"_s) return dayClose(report, hotelName);
  if (kind == u"agencies"_s) return agencies(report, hotelName);
  if (kind == u"adjustments"_s) return adjustments(report, hotelName);
  if (kind == u"govfee"_s) return govFee(report, hotelName);
  // The "overview" key has no comparison of its own and arrives here too.
  return overview(report, hotelName);
}

ReportDoc HotelReportBuilders::buildWith(const QString &kind, const HotelReport &report,
                                         const QString &hotelName, const ReportExtras &extras) {
  // Must come first: otherwise a key such as "revenue" would match nothing below and end in pnl.
  if (fromFiguresAlone(kind)) return build(kind, report, hotelName);
  if (kind == u"arrivals"_s) return arrivals(report, hotelName, extras);
  if (kind == u"reservations"_s) return reservations(report, hotelName, extras);
  if (kind == u"zvcommission"_s) return zvCommission(report, hotelName, extras);
  if (kind == u"expenses"_s) return expenses(report, hotelName, extras);
  if (kind == u"attendance"_s) return attendance(report, hotelName, extras);
  if (kind == u"workorders"_s) return workOrders(report, hotelName, extras);
  return pnl(report, hotelName, extras);
}
