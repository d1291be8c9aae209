#pragma once

#include "platform/print/printers.h"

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

// The one road out for every document of the hotel: printed directly, through the print
// dialog, or saved as a PDF. Answers a short code the calling screen turns into a message:
// "direct:<printer>", "nodefault" (direct printing did not happen, the dialog was shown),
// "dialog", "saved:<path>", "cancel" or "error".
class HotelDocumentsPdfService {
public:
  // The document is painted only when the printer or the file asks for it.
  static QCoro::Task<QString> showDoc(PagePainter doc, QString name, HotelOut mode);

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
  };
  static void setHooksForTests(Hooks hooks);

  static constexpr auto kPdfDirKey = "zv_pdf_dir";

private:
  static QCoro::Task<QString> show(PagePainter doc, QString name, HotelOut mode);
  static QCoro::Task<QString> savePdf(PagePainter doc, QString name);
  static QCoro::Task<void> printDialog(PagePainter doc, QString jobName);
};
