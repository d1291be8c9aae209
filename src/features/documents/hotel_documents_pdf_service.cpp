#include "features/documents/hotel_documents_pdf_service.h"

#include "core/ui/dialogs.h"
#include "platform/system/preferences.h"

#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>

#include <memory>

namespace {
HotelDocumentsPdfService::Hooks &hooks() {
  static HotelDocumentsPdfService::Hooks h;
  return h;
}

// Long enough for a guest's name and a contract number, short enough that the file name
// stays under the file systems' 255 bytes in any script.
constexpr qsizetype kNameLimit = 120;

void chopTrailingDotsAndSpaces(QString &s) {
  while (!s.isEmpty() && (s.back() == u'.' || s.back().isSpace()))
    s.chop(1);
}

// The PDF bytes, painted into memory first so that a failed painting leaves no file.
std::optional<QByteArray> pdfBytes(const PagePainter &doc, const QString &title) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setTitle(title);
    Printers::applyDocumentLayout(writer);
    if (!doc(writer)) return std::nullopt;
  }
  if (buffer.data().isEmpty()) return std::nullopt;
  return buffer.data();
}

bool writeFile(const QString &path, const QByteArray &bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

// The window the dialog belongs to; a window already closed (a dialog on its way out)
// would take the new dialog down with it.
QWidget *dialogParent() {
  QWidget *w = QApplication::activeWindow();
  return w && w->isVisible() ? w : nullptr;
}

bool endsWith(const QString &path, const QString &extension) {
  return path.endsWith(u'.' + extension, Qt::CaseInsensitive);
}

// A name chosen without the extension gets it before the dialog looks for a file of that name
// ("x.txt" becomes "x.txt.pdf"), so that its replace question is about the file that will be
// written.
class SaveDialog : public QFileDialog {
public:
  SaveDialog(QWidget *parent, const QString &title, const QString &extension)
      : QFileDialog(parent, title), extension_(extension) {}

  void accept() override {
    const QStringList files = selectedFiles();
    if (files.size() == 1 && !endsWith(files.first(), extension_) &&
        !QFileInfo(files.first()).isDir())
      selectFile(files.first() + u'.' + extension_);
    QFileDialog::accept();
  }

private:
  QString extension_;
};

QCoro::Task<std::optional<QString>> askSavePath(QString title, QString extension, QString suggested,
                                                QString folder) {
  auto *dlg = new SaveDialog(dialogParent(), title, extension);
  dlg->setAcceptMode(QFileDialog::AcceptSave);
  dlg->setFileMode(QFileDialog::AnyFile);
  // The dialog adds the extension before it asks about replacing a file, so its question
  // covers the name that is finally written.
  dlg->setDefaultSuffix(extension);
  dlg->setNameFilter(extension.toUpper() + QStringLiteral(" (*.") + extension + u')');
  if (!folder.isEmpty()) dlg->setDirectory(folder);
  dlg->selectFile(suggested);
  QPointer<QFileDialog> guard(dlg);
  const int answer = co_await Dialogs::await(dlg);
  if (!guard) co_return std::nullopt;
  const QStringList files = guard->selectedFiles();
  guard->deleteLater();
  if (answer != QDialog::Accepted || files.isEmpty()) co_return std::nullopt;
  co_return files.first();
}
} // namespace

void HotelDocumentsPdfService::setHooksForTests(Hooks h) {
  hooks() = std::move(h);
}

QString HotelDocumentsPdfService::cleanName(const QString &name) {
  static const QRegularExpression reserved(QStringLiteral(R"([\\/:*?"<>|])"));
  static const QRegularExpression spaces(QStringLiteral(R"(\s+)"),
                                         QRegularExpression::UseUnicodePropertiesOption);
  QString s = name;
  s.replace(reserved, QStringLiteral("_"));
  s.replace(spaces, QStringLiteral("-"));
  s.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
  chopTrailingDotsAndSpaces(s);
  if (s.size() > kNameLimit) {
    s.truncate(kNameLimit);
    if (s.back().isHighSurrogate()) s.chop(1);
    chopTrailingDotsAndSpaces(s);
  }
  // Nothing left (a name of dots): still a plain file name, never "." or "..".
  if (s.isEmpty()) s = QStringLiteral("document");
  return s;
}

std::optional<PrinterEntry> HotelDocumentsPdfService::choosePrinter() {
  return Printers::choosePhysical(Printers::list());
}

QCoro::Task<QString> HotelDocumentsPdfService::showDoc(PagePainter doc, QString name,
                                                       HotelOut mode) {
  auto task = show(std::move(doc), std::move(name), mode);
  const QString code = co_await std::move(task);
  co_return code;
}

QCoro::Task<QString> HotelDocumentsPdfService::show(PagePainter doc, QString name, HotelOut mode) {
  const QString job = cleanName(name);
  if (mode == HotelOut::save) {
    auto task = savePdf(doc, job);
    const QString code = co_await std::move(task);
    co_return code;
  }
  if (mode == HotelOut::direct) {
    // Direct printing never fails outwards: whatever goes wrong ends in the dialog.
    QString printed;
    try {
      if (const auto printer = choosePrinter()) {
        const bool ok = hooks().printDirect ? hooks().printDirect(printer->url, job)
                                            : Printers::printOn(printer->url, job, doc);
        if (ok) printed = printer->name;
      }
    } catch (...) {
      printed.clear();
    }
    if (!printed.isEmpty()) {
      const QString code = QStringLiteral("direct:") + printed;
      co_return code;
    }
    auto task = printDialog(doc, job);
    co_await std::move(task);
    co_return QStringLiteral("nodefault");
  }
  auto task = printDialog(doc, job);
  co_await std::move(task);
  co_return QStringLiteral("dialog");
}

QCoro::Task<std::optional<QString>> HotelDocumentsPdfService::chooseSavePath(QString title,
                                                                             QString extension,
                                                                             QString suggested,
                                                                             QString folder) {
  std::optional<QString> chosen;
  if (hooks().chooseFile) {
    chosen = hooks().chooseFile(suggested, folder);
  } else {
    auto task = askSavePath(title, extension, suggested, folder);
    chosen = co_await std::move(task);
  }
  if (!chosen || chosen->isEmpty()) co_return std::nullopt;
  QString path = *chosen;
  if (endsWith(path, extension)) co_return path;
  path += u'.' + extension;
  // A dialog that let the name through without the extension asked nothing about the file
  // now named: it is never replaced unasked.
  if (QFileInfo::exists(path)) {
    bool replace = false;
    if (hooks().confirmReplace) {
      replace = hooks().confirmReplace(path);
    } else {
      const QString text =
          QStringLiteral("الملف «%1» موجود. هل تريد استبداله؟").arg(QFileInfo(path).fileName());
      const QString ok = QStringLiteral("استبدال");
      auto asking = Dialogs::confirm(dialogParent(), title, text, ok, true);
      replace = co_await std::move(asking);
    }
    if (!replace) co_return std::nullopt;
  }
  co_return path;
}

QCoro::Task<QString> HotelDocumentsPdfService::savePdf(PagePainter doc, QString name) {
  const QString folder = Preferences::value(QString::fromLatin1(kPdfDirKey)).toString();
  const QString suggested = name + QStringLiteral(".pdf");
  std::optional<QString> chosen;
  bool failed = false;
  try {
    auto task =
        chooseSavePath(QStringLiteral("حفظ ملف PDF"), QStringLiteral("pdf"), suggested, folder);
    chosen = co_await std::move(task);
  } catch (...) {
    failed = true;
  }
  if (failed) co_return QStringLiteral("error");
  if (!chosen) co_return QStringLiteral("cancel");
  const QString path = *chosen;
  std::optional<QByteArray> bytes;
  try {
    bytes = pdfBytes(doc, name);
  } catch (...) {
    bytes.reset();
  }
  if (!bytes || !writeFile(path, *bytes)) co_return QStringLiteral("error");
  // Losing the remembered folder only costs the next dialog its start folder.
  Preferences::setValue(QString::fromLatin1(kPdfDirKey), QFileInfo(path).absolutePath());
  const QString code = QStringLiteral("saved:") + path;
  co_return code;
}

QCoro::Task<void> HotelDocumentsPdfService::printDialog(PagePainter doc, QString jobName) {
  // Shared so that the printer outlives the dialog that points at it.
  auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
  printer->setDocName(jobName);
  Printers::applyDocumentLayout(*printer);
  if (hooks().printDialog) {
    hooks().printDialog(*printer);
    co_return;
  }
  auto *dlg = new QPrintDialog(printer.get(), dialogParent());
  QObject::connect(dlg, &QObject::destroyed, [printer] {});
  QPointer<QPrintDialog> guard(dlg);
  const int answer = co_await Dialogs::await(dlg);
  if (answer == QDialog::Accepted) doc(*printer);
  if (guard) guard->deleteLater();
}
