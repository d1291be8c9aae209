#pragma once

#include "platform/print/page_model.h"
#include "platform/print/print_doc.h"
#include "platform/print/print_fonts.h"
#include "platform/print/printers.h"

#include <QDate>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QPrinter;

// How a document leaves the program.
enum class HotelOut {
  direct, // on a physical printer, without a dialog
  save,   // as a PDF file chosen in a save dialog
  dialog, // through the system print dialog
};

// One line of a report: a label and its value, already formatted.
struct HotelReportRow {
  QString label;
  QString value;
};

// A titled section of report lines.
struct HotelReportSection {
  QString title;
  QList<HotelReportRow> rows;
};

// The one road out for every document of the hotel: printed directly, through the print
// dialog, or saved as a PDF. Answers a short code the calling screen turns into a message:
// "direct:<printer>", "nodefault" (direct printing did not happen, the dialog was shown),
// "dialog", "saved:<path>", "cancel" or "error".
class HotelDocumentsPdfService {
public:
  // The document is painted only when the printer or the file asks for it.
  static QCoro::Task<QString> showDoc(PagePainter doc, QString name, HotelOut mode);

  // The pages of a laid-out document, painted when the printer or the file asks for them.
  static PagePainter pagesOf(PageModel model);

  // The faces every document is drawn with, found once for the run (see PrintFonts::load);
  // throws when none can be had.
  static QCoro::Task<PrintFontPair> fonts();
  // The hotel's logo as a picture for documents; null when there is none or it does not decode.
  static QImage hotelLogoImage();
  // The marketplace logo at 96 by 96 pixels; null when it cannot be loaded.
  static QImage zvLogo();

  // A text element in the face and size, in body colour unless given, running in the
  // direction of DocumentTexts::direction.
  static PrintBlock t(const QString &text, const PrintFontFace &face, qreal size,
                      const QColor &color = QColor());
  // A page of the documents: right to left unless told, the pair's regular face as base and
  // Helvetica for characters the pair lacks.
  static PrintDoc page(const PrintFontPair &fonts, const QMarginsF &margins,
                       Qt::LayoutDirection direction = Qt::RightToLeft);

  // The blue page-header band: the logo (or the initial's tile), title, the hotel's name,
  // address and phones, and at the line's end the number under its label ("رقم" when empty)
  // and the sub-line. Always kHeaderHeight high, so that pages can be planned around it.
  static PrintBlock header(const PrintFontPair &fonts, const QImage &logo, const QString &title,
                           const QString &hotelName, const QString &number, const QString &subLine,
                           const QString &numberLabel = {});
  static constexpr qreal kHeaderHeight = 106;
  // The light footer band with the marketplace logo (null: none) and the issuing line.
  static PrintBlock footer(const PrintFontPair &fonts, const QImage &zvLogo);

  // The hotel report: titled sections of label and value lines on A4 pages, right to left,
  // the header band on the first page and the footer on every page.
  static QCoro::Task<QString> printReport(QString hotelName, HotelOut out, QString period,
                                          QList<HotelReportSection> sections);
  static PrintDoc reportDoc(const PrintFontPair &fonts, const QImage &logo, const QImage &zvLogo,
                            const QString &hotelName, const QString &period,
                            const QList<HotelReportSection> &sections, const QDate &today);
  // "report_" and the day's date.
  static QString reportName(const QDate &today);

  // Where to save a file of the extension ("pdf", "xlsx"): the save dialog with the title,
  // starting at the suggested name in the folder. A path without the extension gets it, and an
  // existing file of that name is replaced only when the person agrees. None: cancelled.
  static QCoro::Task<std::optional<QString>> chooseSavePath(QString title, QString extension,
                                                            QString suggested, QString folder);

  // The wanted name made safe as a job name and a file name inside the chosen folder.
  static QString cleanName(const QString &name);
  // The printer for direct printing, from the system's list.
  static std::optional<PrinterEntry> choosePrinter();

  // What tests put in place of the dialogs and the printer; empty members keep the real one.
  struct Hooks {
    // The chosen path, or none when the save dialog was closed; gets the suggested
    // file name and the start folder.
    std::function<std::optional<QString>(const QString &suggested, const QString &folder)>
        chooseFile;
    // Stands for the system print dialog being shown and closed.
    std::function<void(QPrinter &printer)> printDialog;
    // Stands for printing on the printer with that url; true when it printed.
    std::function<bool(const QString &url, const QString &jobName)> printDirect;
    // Stands for the question whether to replace the file at the path; true: replace.
    std::function<bool(const QString &path)> confirmReplace;
  };
  static void setHooksForTests(Hooks hooks);

  static constexpr auto kPdfDirKey = "zv_pdf_dir";

private:
  static QCoro::Task<QString> show(PagePainter doc, QString name, HotelOut mode);
  static QCoro::Task<QString> savePdf(PagePainter doc, QString name);
  static QCoro::Task<void> printDialog(PagePainter doc, QString jobName);
};
