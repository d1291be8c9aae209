#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

// Stands in front of the room board and the reservations for everyone but the
// owner: asks the backend whether this user may work the desk now (again every
// 60 s) and lets the view through, shows it read-only, or puts a card in its
// place that says why, offering a receptionist to open the shift.
//
// Without a connection the last status stays in force, and with none known yet
// the view stays usable: the desk works offline and the backend checks every
// write it receives. A refusal or an answer of the wrong shape closes the view
// with its reason until a later answer opens it again.
class DeskGate : public QWidget {
  Q_OBJECT
public:
  enum class Shows { View, Progress, ReadOnly, NotForRole, OpenShift, Closed };

  DeskGate(QString providerId, QWidget *view, QWidget *parent = nullptr);

  Shows shows() const { return shows_; }
  bool busy() const { return busy_; }
  QWidget *view() const { return view_; }
  // The card shown in place of the view, or null.
  QWidget *card() const { return card_; }
  static constexpr int kRefreshMs = 60000;

  // Reads the desk status and shows what it allows.
  QCoro::Task<void> load();
  // Opens the user's reception shift, then reads the status again.
  QCoro::Task<void> openShift();

  // The banner above a read-only view.
  static const QString kReadOnlyBanner;
  // Why the view is closed when the desk status was refused.
  static QString refusalText(std::exception_ptr error);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void apply();
  void setReadOnly(bool on);
  void showCard(Shows kind);

  QString providerId_;
  QPointer<QWidget> view_;
  std::optional<QJsonObject> status_;
  bool offlineFailed_ = false;
  std::optional<QString> refusal_;
  bool busy_ = false;
  bool readOnly_ = false;
  Shows shows_ = Shows::Progress;

  QVBoxLayout *column_;
  QLabel *banner_;
  QWidget *ring_;
  QPointer<QWidget> card_;
  QTimer *timer_;
};
