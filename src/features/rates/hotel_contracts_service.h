#pragma once

#include "offline/local_query.h"
#include "offline/row.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// A company or agency account (a hotel_agencies row) with its contract.
struct HotelCompany {
  QString id;
  QString name;
  std::optional<QString> phone;
  std::optional<QString> contact; // the person in charge
  QString type = QStringLiteral("none"); // "none", "percent" or "fixed"
  double percent = 0;
  QMap<QString, double> fixed; // room-type name to price per night
  double creditLimit = 0;      // 0: no limit
  int payDays = 30;
  std::optional<QDate> validFrom;
  std::optional<QDate> validTo;
  std::optional<QString> notes;
  bool active = true;

  // Throws std::invalid_argument when id or name is not text, or an amount
  // is not a number.
  static HotelCompany fromRow(const Row &row);
  // The stored columns, without id and provider_id; texts trimmed, empty ones null.
  Row toRow() const;
  // Active, with a contract, and the moment's calendar day inside its dates.
  bool validOn(const QDateTime &when) const;
  // "none", "expired", "upcoming", "ok" or "soon" (at most 14 days left) on
  // the moment's calendar day; the active flag is not looked at.
  QString statusOn(const QDateTime &when) const;
  // Whole days from the moment to the start of the last contract day, never below 0.
  int daysLeft(const QDateTime &when) const;
};

// A named discount that reception picks when booking.
struct GuestCategory {
  QString id;
  QString name;
  double percent = 0;
  std::optional<QString> note;
  bool active = true;

  static GuestCategory fromRow(const Row &row);
};

// The price of a stay after a contract or a category; nothing rounded.
struct StayPrice {
  double base = 0;    // the list total
  double final = 0;   // after the contract or the category
  double percent = 0; // discount in percent of base
  QString label;      // what was applied; empty when nothing
};

// Company and agency contracts, guest categories, their prices and debts,
// and booking groups.
class HotelContractsService {
public:
  HotelContractsService() = delete;

  // The hotel's companies by name.
  static QCoro::Task<QList<HotelCompany>> companies(QString providerId, bool onlyActive = false);
  // The hotel's guest categories by name.
  static QCoro::Task<QList<GuestCategory>> categories(QString providerId, bool onlyActive = false);

  // Inserts a new company or updates the stored one. Refuses a blank name and
  // a contract that starts after it ends; a taken name fails with "23505".
  static QCoro::Task<void> saveCompany(QString providerId, HotelCompany company, bool isNew);
  static QCoro::Task<void> saveCategory(QString providerId, GuestCategory category, bool isNew);

  // A contract counts when valid on the first night and cheaper than the list
  // total; a category replaces it only when strictly cheaper still. Never both.
  static StayPrice price(const std::optional<GuestCategory> &category,
                         const std::optional<HotelCompany> &company, const QDateTime &firstNight,
                         int nights, const QString &roomType, double base);

  // What the company owes: its agency-credit payments minus its settlements.
  static QCoro::Task<double> balance(QString providerId, QString agencyId);

  // Inserts one booking group and gives its id. billMode is "single" or "per_room".
  static QCoro::Task<QString> addGroup(QString providerId, std::optional<QString> agencyId,
                                       QString billMode, QString name, int roomsCount);
  // The same insert, prepared and not yet run, with the id the caller chose.
  static LocalQuery groupInsert(const QString &id, const QString &providerId,
                                const std::optional<QString> &agencyId, const QString &billMode,
                                const QString &name, int roomsCount);
};

// The refusal of a contract whose first day comes after its last.
inline const QString kContractDatesMsg =
    QStringLiteral("تاريخ بداية العقد لا يمكن أن يأتي بعد تاريخ نهايته.");

// 10 -> "10", 12.5 -> "12.5".
QString contractPercentText(double percent);
