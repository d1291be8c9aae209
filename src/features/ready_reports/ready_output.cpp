/*
 * Produces a ready report in two awaited steps: the builders make a ReportDoc from the period's
 * figures, then the document is moved to the PDF or the workbook service. The outcome comes back
 * as an Arabic message for the user. Nothing is caught here, so an exception from either step
 * reaches whoever awaits the task.
 */
#include "features/ready_reports/ready_output.h"

#include "features/documents/report/hotel_report_pdf.h"
#include "features/documents/report/hotel_report_xlsx.h"
#include "features/ready_reports/hotel_report_builders.h"

using namespace Qt::StringLiterals;

namespace ReadyOutput {

QString printMessage(const QString &code) {
  // These two codes are matched by their beginning only, so whatever follows the colon does not
  // affect the message.
  if (code.startsWith(u"direct:"_s)) return u"أُرسل التقرير إلى الطابعة الافتراضية"_s;
  if (code.startsWith(u"saved:"_s)) return u"تم حفظ الملف"_s;
  if (code == u"nodefault"_s)
    return u"لا توجد طابعة افتراضية في ويندوز، فُتحت نافذة اختيار الطابعة"_s;
  return {};
}

QCoro::Task<QString> print(QString key, HotelReport report, QString hotelName, QString providerId,
                           HotelOut out) {
  auto building = HotelReportBuilders::buildAsync(key, report, hotelName, providerId);
  ReportDoc doc = co_await std::move(building);
  auto printing = HotelReportPdf::print(std::move(doc), out);
  const QString code = co_await std::move(printing);
  co_return printMessage(code);
}

QCoro::Task<QString> xlsx(QString key, HotelReport report, QString hotelName, QString providerId) {
  // For the key "pnl" and March 2024 this gives "report_pnl_2024-03-01_2024-03-31", with no
  // extension added here.
  const QString file = u"report_"_s + key + u"_"_s + report.from.toString(u"yyyy-MM-dd"_s) +
                       u"_"_s + report.to.toString(u"yyyy-MM-dd"_s);
  auto building = HotelReportBuilders::buildAsync(key, report, hotelName, providerId);
  ReportDoc doc = co_await std::move(building);
  auto saving = HotelReportXlsx::save(std::move(doc), file);
  const std::optional<QString> path = co_await std::move(saving);
  // No path means that no file was written and yet nothing failed, so the answer is empty and the
  // caller shows no message.
  co_return path ? u"تم حفظ ملف Excel"_s : QString();
}

} // namespace ReadyOutput
