#pragma once

#include "standin_caller.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace standin {

class Store;

// The hotel's cash boxes and bank accounts as one caller meets them. A
// treasury's balance is its opening plus the movements of
// hotel_treasury_moves (debit in, credit out, in currency units).
class TreasuryDesk {
public:
  TreasuryDesk(Store &store, HotelMember caller, QDateTime now);

  const HotelMember &caller() const { return m_; }
  // The caller's work level on a treasury: -1 not seen, 0 review, 1 deposits,
  // withdrawals and counts, 2 also transfers.
  int level(const QJsonObject &treasury) const;
  // Owner, manager, and whoever holds the "tre" right, see every treasury.
  bool seesAll() const;
  bool manages() const;
  // A treasury of the caller's hotel; P0002 when there is none.
  QJsonObject treasury(const QString &id) const;
  // Refused unless the caller works on it at that level at least.
  QJsonObject treasuryAt(const QString &id, int level) const;
  qint64 balance(const QString &tid, const QString &before = {}) const;
  // One movement; call inside the write's transaction.
  void move(const QString &tid, const QString &desc, qint64 in, qint64 out, bool transfer);
  QString today() const;
  QString now() const { return isoTime(now_); }

private:
  Store &store_;
  HotelMember m_;
  QDateTime now_;
};

// A treasury's opening plus its movements dated before `before` (all of them
// when it is empty).
qint64 treasuryBalance(const Store &store, const QString &tid, const QString &before = {});
// One movement of a treasury of hotel pid, on the business day `date`; a
// movement the books made names their entry, one they post from its source
// (a sale point's sale: "outlet") its ref_type. Call inside the write's transaction.
void addTreasuryMove(Store &store, const QString &pid, const QString &tid, const QDate &date,
                     const QDateTime &at, const QString &desc, qint64 in, qint64 out,
                     bool transfer, const QString &entryId = {}, const QString &refType = {});

// The treasury procedures (hotel_treasury_*, hotel_drawer_handover); nullopt
// for a name they do not cover. Refusals are thrown as PgError.
std::optional<QJsonValue> treasuryProcedure(Store &store, const QString &name,
                                            const QJsonObject &params, const QString &uid,
                                            const QDateTime &now);

} // namespace standin
