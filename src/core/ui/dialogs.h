#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

class QDialog;
class QWidget;

// Tells once that a dialog ended, whether it finished or was destroyed.
class DialogEnd : public QObject {
  Q_OBJECT
public:
  void finish() {
    if (fired_) return;
    fired_ = true;
    emit done();
  }
signals:
  void done();

private:
  bool fired_ = false;
};

// Dialogs opened without a nested event loop and awaited.
namespace Dialogs {
// Title, text, the declining button ("إلغاء" unless given) and the confirming
// button; true when confirmed.
QCoro::Task<bool> confirm(QWidget *parent, QString title, QString text, QString okText, bool danger,
                          QString cancelText = QStringLiteral("إلغاء"));
// Awaits the dialog's end; gives its result code (0 when it was destroyed). A dialog that
// deletes itself on close is still there when the awaiting code resumes, and is deleted later.
QCoro::Task<int> await(QDialog *dialog);
} // namespace Dialogs
