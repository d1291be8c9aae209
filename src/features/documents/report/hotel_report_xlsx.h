#pragma once

#include "features/documents/report/report_doc.h"

#include <QByteArray>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// A report as a workbook of one right-to-left sheet "Report", one spreadsheet row per line of
// the report; amounts and counts become numbers so that they sum in a spreadsheet.
class HotelReportXlsx {
public:
  HotelReportXlsx() = delete;

  // The workbook's bytes; none when it cannot be encoded. A text longer than a cell holds is
  // cut, and says so.
  static std::optional<QByteArray> build(const ReportDoc &doc);
  // Asks where to save the workbook (starting in the folder last used for a PDF or a workbook),
  // writes it and remembers the folder. The path written; none when the person cancelled.
  // Throws std::runtime_error when the workbook cannot be encoded or the file written.
  static QCoro::Task<std::optional<QString>> save(ReportDoc doc, QString name);
};
