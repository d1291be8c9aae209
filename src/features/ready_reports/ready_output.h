#pragma once

#include "features/documents/hotel_documents_pdf_service.h"
#include "features/reports/hotel_report.h"

#include <QString>

#include <qcoro/qcorotask.h>

// A ready report of a period out to paper or a file, for every screen that offers one: the
// report of the kind is built, then printed or saved. Each answers the message to show (empty
// when there is nothing to say, as for a cancelled dialog) and throws when building or writing
// fails.
namespace ReadyOutput {

// The message for a document service result code: sent to the default printer, saved, no
// default printer; empty for any other.
QString printMessage(const QString &code);

// The report of the kind as an A4 PDF, printed or saved by `out`.
QCoro::Task<QString> print(QString key, HotelReport report, QString hotelName, QString providerId,
                           HotelOut out);
// The report of the kind as a workbook, through the save dialog, suggested as
// "report_<key>_<first day>_<last day>".
QCoro::Task<QString> xlsx(QString key, HotelReport report, QString hotelName, QString providerId);

} // namespace ReadyOutput
