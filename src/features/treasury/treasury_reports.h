#pragma once

#include "features/documents/report/report_doc.h"
#include "features/treasury/hotel_treasury_service.h"

#include <QDate>
#include <QJsonValue>
#include <QString>

#include <optional>

// The treasury documents built from the backend's statement and period
// report: the device only totals, formats and lays out what came back.
namespace tre {

// "from" alone when both ends are the same day, else "from — to", as yyyy-MM-dd.
QString periodText(QDate from, QDate to);
// A server time on the hotel's clock as "yyyy-MM-dd HH:mm"; "" when it does not read as one.
QString timeText(const QJsonValue &value);
// The suggested workbook name: the prefix, "_" and the day as yyyy-MM-dd.
QString workbookName(const QString &prefix, QDate today);

qint64 totalIn(const HTreLedger &ledger);
qint64 totalOut(const HTreLedger &ledger);

// The statement of one treasury (null: none of that id is known to the page).
ReportDoc statementDoc(const HTre *treasury, const HTreLedger &ledger, const QString &period,
                       const QString &hotel);
ReportDoc summaryDoc(const HTreReport &report, const QString &period, const QString &hotel);
ReportDoc transfersDoc(const HTreReport &report, const QString &period, const QString &hotel);
ReportDoc countsDoc(const HTreReport &report, const QString &period, const QString &hotel);

// The document as a workbook should get it: amounts lose the direction mark
// that keeps a minus beside its digits on paper, so that negative amounts are
// stored as numbers rather than text.
ReportDoc forWorkbook(ReportDoc doc);

// The message for a document service result code; none for a cancelled save
// dialog or a print dialog that was closed.
std::optional<QString> outMessage(const QString &code);

} // namespace tre
