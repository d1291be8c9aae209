/*
 * Leads the user from choosing a punch file to the result of its import: pick, read on a worker
 * thread with a progress window, preview, confirm, send. The screen may be destroyed during any of
 * these waits, so it is held by a guarded pointer and checked again before it is used. The result
 * is true only when every batch was accepted.
 */
#include "features/shifts/screens/hotel_att_import.h"

#include "core/ui/dialogs.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/text.h"
#include "features/shifts/attendance_file.h"
#include "features/shifts/hotel_attendance_service.h"
#include "platform/system/worker_thread.h"

#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Empty until a test sets it, and created on first use; while it is set, it takes the place of the
// file dialog.
AttFileChooser &chooser() {
  static AttFileChooser c;
  return c;
}

QCoro::Task<std::optional<QString>> askForFile(QWidget *parent) {
  if (chooser()) co_return co_await chooser()(parent);
  auto *dialog = new QFileDialog(parent, u"استيراد حركات البصمة"_s);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setNameFilter(u"CSV / Excel (*.csv *.txt *.xlsx)"_s);
  QPointer<QFileDialog> guard = dialog;
  const int result = co_await Dialogs::await(dialog);
  // The dialog belongs to the parent and can be destroyed with it during the wait.
  if (!guard) co_return std::nullopt;
  const QStringList files = guard->selectedFiles();
  guard->deleteLater();
  if (result != QDialog::Accepted || files.isEmpty()) co_return std::nullopt;
  co_return files.first();
}

} // namespace

void setAttFileChooserForTests(AttFileChooser c) {
  chooser() = std::move(c);
}

QCoro::Task<bool> hotelAttImport(QWidget *screen, QString pid) {
  QPointer<QWidget> self = screen;
  const std::optional<QString> path = co_await askForFile(screen);
  if (!path || !self) co_return false;
  const auto msg = [self](const QString &text) {
    if (self) hs::toast(self, text);
  };

  // The file is read on a thread of its own; the window shows how far it has gone.
  QPointer<QDialog> reading = new QDialog(screen);
  reading->setObjectName(u"attReading"_s);
  reading->setWindowTitle(u"استيراد حركات البصمة"_s);
  reading->setLayoutDirection(Qt::RightToLeft);
  reading->setWindowModality(Qt::WindowModal);
  reading->setMinimumWidth(360);
  auto *column = new QVBoxLayout(reading);
  column->addWidget(new Text(u"جارٍ قراءة الملف…"_s, reading));
  auto *bar = new QProgressBar(reading);
  bar->setRange(0, 100);
  bar->setValue(0);
  column->addWidget(bar);
  reading->show();
  // The reading's thread only posts to this object of the window's thread,
  // which alone looks at the dialog.
  QObject relay;
  // The relay lives in this coroutine's frame, and Qt discards queued calls to a destroyed object,
  // so a late percentage never touches the captured references.
  const attfile::Progress progress = [&relay, &reading](int percent) {
    QMetaObject::invokeMethod(
        &relay,
        [&reading, percent] {
          if (reading) reading->findChild<QProgressBar *>()->setValue(percent);
        },
        Qt::QueuedConnection);
  };
  const QString fileName = *path;
  attfile::Punches punches;
  QString failure;
  // Every exception ends as text in failure, so none leaves the worker thread. The captured locals
  // stay alive because the coroutine awaits the work.
  const std::function<void()> work = [&fileName, &punches, &failure, &progress] {
    try {
      QFile file(fileName);
      if (!file.open(QIODevice::ReadOnly)) throw attfile::AttFileError(attfile::kUnreadable);
      if (file.size() > attfile::kMaxFileBytes) throw attfile::AttFileError(attfile::kTooLarge);
      // Bounded even if the file has grown since its size was checked.
      punches = attfile::read(fileName, file.read(attfile::kMaxFileBytes + 1), progress);
    } catch (const attfile::AttFileError &e) {
      failure = e.message();
    } catch (...) { // out of memory and the like: the file is not one to import
      failure = attfile::kUnreadable;
    }
  };
  co_await onWorkerThread(work);
  // Harmless when the screen has already taken the dialog with it, since the pointer is then null.
  // It also becomes null here, so progress still queued is ignored.
  delete reading;
  if (!failure.isEmpty()) {
    msg(failure);
    co_return false;
  }
  if (!self) co_return false;

  const QString title = u"معاينة الاستيراد"_s, preview = attfile::previewText(punches),
                okText = u"استيراد"_s;
  auto asking = Dialogs::confirm(screen, title, preview, okText, false);
  const bool go = co_await std::move(asking);
  if (!go || !self) co_return false;
  auto sending = HotelAttendanceService::importPunches(pid, punches.punches);
  const AttImportResult result = co_await std::move(sending);
  // Shown only if the screen still exists; the import itself runs to its end either way.
  msg(result.message());
  co_return result.ok;
}
