#pragma once

#include "features/documents/report/report_doc.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <utility>

// A signed custody voucher: a titled table of item and detail, an optional
// declaration, and the three signature places.
struct CustodyVoucher {
  QString title;
  QString period; // the date the voucher speaks of
  QString hotelName;
  QString tableTitle;
  QList<std::pair<QString, QString>> rows;
  QString note; // empty: none
};

namespace CustodyVouchers {

// The hand-over voucher of an open advance, the settlement voucher of a closed one.
CustodyVoucher advance(const QJsonObject &advance, const QString &hotelName);
// The employee's acknowledgement of an item handed over.
CustodyVoucher acknowledgement(const QJsonObject &item, const QString &hotelName);
// The return of an item, from a record of the return history.
CustodyVoucher giveBack(const QJsonObject &record, const QString &hotelName);

// The voucher as a report: its table of item and detail, its declaration, and
// the signature places.
ReportDoc report(const CustodyVoucher &voucher);

// Straight to the default printer; the output's result code.
QCoro::Task<QString> print(CustodyVoucher voucher);

} // namespace CustodyVouchers
