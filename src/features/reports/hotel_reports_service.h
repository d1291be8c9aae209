#pragma once

#include "offline/local_query.h"
#include "offline/row.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

// An agency or company account, as the pickers list it.
struct HotelAgency {
  QString id;
  QString name;
};

struct AgencyLedgerRow;
struct HotelReport;

// Reports and their small writes: the figures of a period, the agency ledger, the discounts and
// refunds of stays.
class HotelReportsService {
public:
  HotelReportsService() = delete;

  // The figures of the days from `from` to `to`, both included: the metrics of the range, the
  // charges, payments and adjustments made from the day start hour of the first day to that of
  // the day after the last (hotel clock), the day closes, the cancellations, the fee settings
  // and the agency ledger. A failing read fails the whole build.
  static QCoro::Task<HotelReport> build(QString providerId, QDate from, QDate to);
  // One row per active agency: its agency-credit payments, oldest first, less its settlements,
  // each open remainder by its age in days. `now` is the clock's now when not given.
  static QCoro::Task<QList<AgencyLedgerRow>> fetchLedger(QString providerId, QDateTime now = {});

  // stay_id, kind, amount of the hotel's adjustments that belong to a stay.
  static QCoro::Task<Rows> fetchAllAdjustments(QString providerId);
  // The same, for the given stays only.
  static QCoro::Task<Rows> fetchAdjustmentsOfStays(QString providerId, QJsonArray stayIds);
  // The query behind it, read by column (stay_id, kind, amount).
  static LocalQuery adjustmentsOfStaysQuery(const QString &providerId, const QJsonArray &stayIds);
  // kind, amount, reason, created_at of one stay, oldest first, with those the backend refused
  // or holds (listed as not recorded; counted nowhere).
  static QCoro::Task<Rows> fetchStayAdjustments(QString stayId);
  // The hotel's active agencies by name.
  static QCoro::Task<QList<HotelAgency>> fetchAgencies(QString providerId);
  // kind is "discount" or "refund"; the reason is stored trimmed.
  static QCoro::Task<void> addAdjustment(QString providerId, QString stayId, QString kind,
                                         QString reason, double amount);
  // The same insert, unrun: to be stored together with the writes of one action.
  static LocalQuery adjustmentInsert(const QString &providerId, const QString &stayId,
                                     const QString &kind, const QString &reason, double amount);
  // The government fee settings of the hotel's settings row (made when it has none): the base
  // ("rooms" or "rooms_services"), the fixed amount per sold night and the percentage.
  static QCoro::Task<void> saveFees(QString providerId, QString base, double perNight,
                                    double percent);
  // An agency paying back its credit; it settles the oldest credit first (fetchLedger).
  static QCoro::Task<void> addSettlement(QString providerId, QString agencyId, QString method,
                                         double amount);
  // A new active agency; name and phone trimmed, a blank phone stored as null.
  static QCoro::Task<void> addAgency(QString providerId, QString name, QString phone);

  // The first day whose figures the device holds whole: the replica keeps the folio charges
  // (and adjustments, day closes) and the stays of a window of days before today; it keeps
  // every payment, so the agency ledger is whole.
  struct ReplicaReach {
    QDate charges;
    QDate stays;
  };
  static ReplicaReach replicaReach(QDate today);
  // The first day from which the figures of the days from `from` to today are whole on this
  // device; invalid when they are whole from `from`.
  static QDate replicaWholeFrom(QDate from, QDate today);
  // The sentence saying that figures before the first day the replica holds are not on this
  // device, when the days from `from` on reach before it; empty otherwise.
  static QString replicaNote(QDate from, QDate today);
};
