#pragma once

#include "features/locks/lock_cfg.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;

// What the key-card dialog is opened with.
struct LockKeysInput {
  LockCfg cfg;
  QString pid;
  QString room;
  QString guest;
  QDateTime from;
  QDateTime to;
  bool justCheckedIn = true;
};

// Writes a room's key cards one by one, replaces lost cards, or with the
// manual type gives the card data to copy into the vendor's program. A failed
// card never closes the dialog and never undoes the check-in.
class LockKeysDialog : public QDialog {
  Q_OBJECT
public:
  explicit LockKeysDialog(LockKeysInput in, QWidget *parent = nullptr);

  int issued() const { return issued_; }
  bool busy() const { return busy_; }
  bool done() const;
  QString error() const { return error_; }
  QString info() const { return info_; }
  QString warning() const { return warning_; }
  // "الغرفة: ... · من: ... · إلى: ... · عدد الكروت: ... · النزيل: ..."
  QString dataLine() const;

  void issueNext();
  void lost();
  void recordManual();

protected:
  void reject() override;

private:
  QCoro::Task<void> runIssue();
  QCoro::Task<void> runLost();
  QCoro::Task<void> runManual();
  void copy(const QString &message);
  void refresh();
  int max() const;
  bool manual() const;

  LockKeysInput in_;
  int issued_ = 0;
  bool busy_ = false;
  bool manualDone_ = false;
  QString error_, info_, warning_;

  QFrame *picture_ = nullptr;
  QLabel *pictureCount_ = nullptr;
  QHBoxLayout *markers_ = nullptr;
  QList<QLabel *> markerLabels_;
  QLabel *status_ = nullptr;
  QPushButton *issueBtn_ = nullptr;
  QPushButton *lostBtn_ = nullptr;
  QPushButton *manualBtn_ = nullptr;
  QLabel *info_label_ = nullptr;
  QLabel *warning_label_ = nullptr;
  QFrame *errorBox_ = nullptr;
  QLabel *errorText_ = nullptr;
  QPushButton *retryBtn_ = nullptr;
  QPushButton *actionBtn_ = nullptr;
  QWidget *body_ = nullptr;
};

// After a check-in or from the room's keys button: opens the dialog when the
// device's locks are active and the screen is still shown; completes when it closes.
QCoro::Task<void> showLockKeysDialog(QWidget *context, QString pid, QString room, QString guest,
                                     QDateTime from, QDateTime to, bool justCheckedIn = true);
