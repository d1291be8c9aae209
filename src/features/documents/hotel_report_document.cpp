// The hotel report: titled sections of label and value lines.
#include "features/documents/document_texts.h"
#include "features/documents/document_theme.h"
#include "features/documents/hotel_documents_pdf_service.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hotel_profile.h"
#include "platform/print/print_layout.h"

using namespace Qt::StringLiterals;

namespace {
using Service = HotelDocumentsPdfService;

// The value keeps to the width of its own text and the label gets the rest of the line. The rule
// is a separate filled block 0.6 high, not a border, which is why the two have to be tied together
// at the end.
PrintBlock reportLine(const PrintFontPair &fonts, const HotelReportRow &row) {
  PrintBlock value = Service::t(row.value, fonts.bold, 10);
  value.style.align = PrintAlign::End;
  PrintBlock rule = PrintBlock::space(0.6).withBox({.fill = DocumentTheme::hairline});
  // One unit: a page never parts a line from its rule.
  return PrintBlock::column(
             {PrintBlock::row({Service::t(row.label, fonts.regular, 10), value.hugging()}, 12)
                  .withPadding(6),
              rule})
      .keptTogether();
}
} // namespace

// The name depends on the date alone, so two reports printed on the same day get the same one,
// whatever their periods.
QString HotelDocumentsPdfService::reportName(const QDate &today) {
  return u"report_"_s + DocumentTexts::date(today);
}

PrintDoc HotelDocumentsPdfService::reportDoc(const PrintFontPair &fonts, const QImage &logo,
                                             const QImage &zvLogo, const QString &hotelName,
                                             const QString &period,
                                             const QList<HotelReportSection> &sections,
                                             const QDate &today) {
  // Right to left whatever the hotel's language.
  PrintDoc doc = page(fonts, QMarginsF(28, 28, 28, 28), Qt::RightToLeft);
  const QString day = DocumentTexts::date(today);
  // A report has no number: its period takes the slot, under its own label.
  doc.header = [=] {
    // The capture copies the fonts, the logo and the strings, so the returned document does not
    // depend on the caller's arguments staying alive.
    return header(fonts, logo, u"تقرير الفندق"_s, hotelName, period, day,
                  HotelProfile::tr(u"الفترة"_s, u"Period"_s));
  };
  // Both page arguments are ignored: this report prints no page numbers.
  doc.footer = [=](int, int) { return footer(fonts, zvLogo); };
  for (const HotelReportSection &section : sections) {
    // The title stays with the section's first line.
    std::vector<PrintBlock> opening{PrintBlock::space(12),
                                    t(section.title, fonts.bold, 11.5, DocumentTheme::brand),
                                    PrintBlock::space(4)};
    // A section without rows prints its title alone; first() must not be called on an empty list.
    if (!section.rows.isEmpty()) opening.push_back(reportLine(fonts, section.rows.first()));
    std::vector<PrintBlock> lines{PrintBlock::column(std::move(opening)).keptTogether()};
    // Starts at 1 because row 0 already sits in the opening: of three rows, the loop adds the
    // second and third.
    for (qsizetype i = 1; i < section.rows.size(); ++i)
      lines.push_back(reportLine(fonts, section.rows[i]));
    doc.add(PrintBlock::column(std::move(lines)));
  }
  return doc;
}

// The strings and sections are taken by value because the coroutine suspends before it uses them,
// and a caller's references could be gone by then.
QCoro::Task<QString> HotelDocumentsPdfService::printReport(QString hotelName, HotelOut out,
                                                           QString period,
                                                           QList<HotelReportSection> sections) {
  auto loading = fonts();
  const PrintFontPair pair = co_await std::move(loading);
  // Read once and used for both the page and the name, so the two agree even when midnight passes
  // in between.
  const QDate today = BusinessClock::hotelDate(); // the date printed on it
  const PrintDoc doc =
      reportDoc(pair, hotelLogoImage(), zvLogo(), hotelName, period, sections, today);
  PagePainter pages = pagesOf(PrintLayout::layout(doc));
  QString name = reportName(today);
  auto showing = show(std::move(pages), std::move(name), out);
  const QString code = co_await std::move(showing);
  co_return code;
}
