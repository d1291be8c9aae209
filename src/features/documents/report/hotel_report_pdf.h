#pragma once

#include "features/documents/hotel_documents_pdf_service.h"
#include "features/documents/report/report_doc.h"

#include <QDateTime>
#include <QImage>
#include <QList>

#include <qcoro/qcorotask.h>

// A report on A4 pages: its own page plan with fixed heights (tables cut into chunks with
// repeated titles and headers, sums carried from page to page, the signature kept whole),
// laid out with the documents' page kit and handed to the document service.
class HotelReportPdf {
public:
  HotelReportPdf() = delete;

  // Prints, opens the print dialog or saves the report; answers the document service's code.
  // Throws when the fonts cannot be had.
  static QCoro::Task<QString> print(ReportDoc doc, HotelOut out = HotelOut::direct);

  // One drawn element of a planned page.
  struct Element {
    enum class Kind { block, chunk, signature };
    Kind kind = Kind::block;
    qsizetype block = -1; // index in the document's blocks
    // A table chunk: its rows [first, end), whether it goes on from a previous page, whether it
    // ends the table, the sum carried in and the sum so far at its end.
    qsizetype first = 0;
    qsizetype end = 0;
    bool continuation = false;
    bool final = true;
    double carried = 0;
    double subtotal = 0;
    qreal height = 0; // planned
  };
  using Plan = QList<QList<Element>>;

  static constexpr qreal kFirstBudget = 604;
  static constexpr qreal kLaterBudget = 712;

  // The pages and what each holds; never empty.
  static Plan plan(const ReportDoc &doc);
  // The laid-out pages, issued at the time given (printed on the hotel's clock).
  static PageModel pages(const ReportDoc &doc, const PrintFontPair &fonts, const QImage &logo,
                         const QDateTime &issued);
};
