#pragma once

#include <QColor>
#include <QDateTime>
#include <QFrame>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;

// The status strip above every page: offline, waiting work, a session to link
// again, operations the backend refused, the time of the last pull; with the
// actions that repair or hurry synchronisation. Follows the synchroniser.
class SyncBar : public QFrame {
  Q_OBJECT
public:
  explicit SyncBar(QWidget *parent = nullptr);

  QString text() const;
  QColor textColor() const { return fg_; }
  QColor backgroundColor() const { return bg_; }
  QPushButton *relinkButton() const { return relink_; }
  QPushButton *syncNowButton() const { return syncNow_; }
  QPushButton *centerButton() const { return center_; }

  // Hour and minute of the time, two digits each.
  static QString hm(const QDateTime &time);

  QCoro::Task<void> relink();

private:
  void rebuild();
  void openCenter();

  QLabel *icon_;
  QLabel *text_;
  QPushButton *relink_;
  QPushButton *syncNow_;
  QPushButton *center_;
  QColor fg_;
  QColor bg_;
};
