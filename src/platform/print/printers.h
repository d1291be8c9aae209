#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QPagedPaintDevice;

// One installed printer as the system lists it.
struct PrinterEntry {
  QString url;  // the system's id of the printer; what printing is addressed to
  QString name; // the url when the system gives no name
  QString model;
  QString location;
  QString comment;
  bool isDefault = false;
  bool isAvailable = true;
};

// Paints a whole document onto the device it is given (pages through newPage());
// false when it could not.
using PagePainter = std::function<bool(QPagedPaintDevice &)>;

// The system's printers, and printing without a dialog.
namespace Printers {
using Source = std::function<QList<PrinterEntry>()>;

// The installed printers, in the order the system gives them.
QList<PrinterEntry> list();
// Replaces the system's list for this process (tests); an empty source restores it.
void setSource(Source source);

// Printers that only make files, notes or faxes: never chosen to print without a dialog.
bool isVirtual(const QString &name);
// The printer to print on without asking: the first default one that is not virtual, else
// the first one that is not virtual; none when the list holds no other.
std::optional<PrinterEntry> choosePhysical(const QList<PrinterEntry> &printers);

// Prints on the printer with that url under the job name, on A4 with 20 mm margins;
// false when the printer or the painting refused.
bool printOn(const QString &url, const QString &jobName, const PagePainter &paint);
// A4 portrait with 20 mm margins on every side, the format documents are offered in.
void applyDocumentLayout(QPagedPaintDevice &device);
} // namespace Printers
