#pragma once

#include "features/reports/hotel_reports_service.h"
#include "features/reports/metrics_records.h"
#include "offline/row.h"

#include <QDate>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>

// Amounts by key (service category, payment method) in currency units, in the order the keys
// were first met.
using AmountList = QList<QPair<QString, double>>;

// The open agency credit of one agency by age, in currency units.
struct AgencyLedgerRow {
  HotelAgency agency;
  double upTo30 = 0;
  double from31To60 = 0;
  double over60 = 0;
  double total() const { return upTo30 + from31To60 + over60; }
};

// Occupancy of one room type over the period.
struct TypeOccupancy {
  QString name;
  qint64 soldNights = 0;
  qint64 availableNights = 0;
  double occPercent = 0; // 0..100
};

// The figures of one reporting period, as HotelReportsService::build assembles them. Money in
// the lists, rows and ledger is in currency units; the metrics keep thousandths.
struct HotelReport {
  QDate from;
  QDate to;
  int days = 1;
  MetricsRange metrics;
  double commissionRate = 0; // percent
  AmountList extras;         // folio charges by category
  AmountList receipts;       // payments by method
  Rows dayCloses;            // ascending business date
  Rows adjustments;          // kind, amount, reason, created_at; ascending created_at
  int cancellations = 0;
  double feePercent = 0;
  double feePerNight = 0;
  QString feeBase = QStringLiteral("rooms");
  QList<AgencyLedgerRow> ledger;

  // Derived figures, computed on each read; currency units.
  double roomRevenue() const;      // net of the government fee
  double roomRevenueGross() const;
  double extrasTotal() const;
  double totalRevenue() const;
  double adr() const;
  double revPar() const;
  double occPercent() const;
  QList<TypeOccupancy> occupancy() const;
  double discountsTotal() const;
  double refundsTotal() const;
  double feeTaxable() const;
  double feeDue() const;
  double ledgerTotal() const;
  double ledgerOver30() const;
  double platformRevenue() const;
  double commission() const;
};

Q_DECLARE_METATYPE(HotelReport)

// The sum of the amounts (0 when empty).
double amountSum(const AmountList &amounts);
