/*
 * Lists the installed printers, picks a physical one and prints on it without a dialog. The list
 * comes from a process-wide source when one is set, otherwise from the system. An entry's url is
 * the system's printer name, and printOn needs exactly that, not the display name.
 */
#include "platform/print/printers.h"

#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>

namespace Printers {
namespace {
Source &source() {
  static Source s;
  return s;
}

QList<PrinterEntry> systemList() {
  QList<PrinterEntry> out;
  for (const QPrinterInfo &info : QPrinterInfo::availablePrinters()) {
    PrinterEntry e;
    e.url = info.printerName();
    e.name = info.description().isEmpty() ? e.url : info.description();
    e.model = info.makeAndModel();
    e.location = info.location();
    e.isDefault = info.isDefault();
    e.isAvailable = info.state() != QPrinter::Error;
    out.append(e);
  }
  return out;
}
} // namespace

QList<PrinterEntry> list() {
  return source() ? source()() : systemList();
}

void setSource(Source s) {
  source() = std::move(s);
}

bool isVirtual(const QString &name) {
  // A match anywhere in the name counts, in any letter case, so "Office PDF Writer" is virtual.
  static const QRegularExpression pattern(
      QStringLiteral(
          "pdf|xps|onenote|fax|image writer|document writer|snagit|cutepdf|primopdf|bullzip"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern.match(name).hasMatch();
}

std::optional<PrinterEntry> choosePhysical(const QList<PrinterEntry> &printers) {
  // Two passes let a default printer win even when it stands late in the list.
  for (const PrinterEntry &p : printers)
    if (p.isDefault && !isVirtual(p.name)) return p;
  for (const PrinterEntry &p : printers)
    if (!isVirtual(p.name)) return p;
  return std::nullopt;
}

void applyDocumentLayout(QPagedPaintDevice &device) {
  device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                   QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
}

bool printOn(const QString &url, const QString &jobName, const PagePainter &paint) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPrinterName(url);
  // The name is read back so that a job is refused rather than sent to a different printer.
  if (!printer.isValid() || printer.printerName() != url) return false;
  printer.setDocName(jobName);
  printer.setFullPage(false);
  // Only the starting format: the callback may replace it, as PrintPainter::paintOn does.
  applyDocumentLayout(printer);
  return paint(printer);
}
} // namespace Printers
