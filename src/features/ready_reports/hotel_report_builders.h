#pragma once

#include "features/documents/report/report_doc.h"
#include "features/ready_reports/hotel_report_data.h"
#include "features/reports/hotel_report.h"

#include <QString>

#include <qcoro/qcorotask.h>

// The ready reports as documents for the PDF and spreadsheet writers. Each builder is a pure
// function of the period figures (and, for some, the extras loaded for it); none fails on missing
// data: empty inputs give zero figures and the report's empty notes.
class HotelReportBuilders {
public:
  HotelReportBuilders() = delete;

  // Whether the report is made from the period figures alone (nothing to load).
  static bool fromFiguresAlone(const QString &kind);
  // Loads what the report needs, then builds it; a key outside the catalogue builds the detailed
  // net profit.
  static QCoro::Task<ReportDoc> buildAsync(QString kind, HotelReport report, QString hotelName,
                                           QString providerId);
  // The reports made from the figures alone; any other key builds the management summary.
  static ReportDoc build(const QString &kind, const HotelReport &report, const QString &hotelName);
  // The report of a key with its extras already loaded.
  static ReportDoc buildWith(const QString &kind, const HotelReport &report,
                             const QString &hotelName, const ReportExtras &extras);

  static ReportDoc overview(const HotelReport &report, const QString &hotelName);
  static ReportDoc occupancy(const HotelReport &report, const QString &hotelName);
  static ReportDoc revenue(const HotelReport &report, const QString &hotelName);
  static ReportDoc payments(const HotelReport &report, const QString &hotelName);
  static ReportDoc dayClose(const HotelReport &report, const QString &hotelName);
  static ReportDoc agencies(const HotelReport &report, const QString &hotelName);
  static ReportDoc adjustments(const HotelReport &report, const QString &hotelName);
  static ReportDoc govFee(const HotelReport &report, const QString &hotelName);

  static ReportDoc arrivals(const HotelReport &report, const QString &hotelName,
                            const ReportExtras &extras);
  static ReportDoc reservations(const HotelReport &report, const QString &hotelName,
                                const ReportExtras &extras);
  static ReportDoc zvCommission(const HotelReport &report, const QString &hotelName,
                                const ReportExtras &extras);
  static ReportDoc expenses(const HotelReport &report, const QString &hotelName,
                            const ReportExtras &extras);
  static ReportDoc attendance(const HotelReport &report, const QString &hotelName,
                              const ReportExtras &extras);
  static ReportDoc workOrders(const HotelReport &report, const QString &hotelName,
                              const ReportExtras &extras);
  static ReportDoc pnl(const HotelReport &report, const QString &hotelName,
                       const ReportExtras &extras);
};
