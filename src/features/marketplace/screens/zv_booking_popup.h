#pragma once

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class HsController;
class QTimer;
class QLineEdit;
class QVBoxLayout;
struct HsReservation;

// The booking request popup: walks a queue of marketplace reservations of the
// desk and answers each as its state asks: a new request is accepted or
// rejected with a reason (or put off until later), a paid booking is
// confirmed, with a free room of its type or without one yet. Every answer is
// an operation of the desk's controller; the popup waits for it and says it
// succeeded only when it did. A failed answer keeps its entry with the reason
// shown; an entry whose reservation leaves the desk's lists, or no longer waits
// for the hotel (a request accepted elsewhere), is dropped, and the popup
// closes when its queue is empty.
class ZvBookingPopup : public QDialog {
  Q_OBJECT
public:
  enum class Mode { review, reject };

  ZvBookingPopup(HsController &desk, QStringList ids, QWidget *parent = nullptr);
  ~ZvBookingPopup() override;

  // Opens the popup over `parent` and gives, when it closes, "open", "later",
  // or none once its queue was answered.
  static QCoro::Task<std::optional<QString>> show(QWidget *parent, HsController &desk,
                                                  QStringList ids);
  using QDialog::show;

  const QStringList &queue() const { return queue_; }
  int index() const { return index_; }
  Mode mode() const { return mode_; }
  bool busy() const { return busy_; }
  std::optional<QString> answer() const { return answer_; }
  // Why the last answer of an entry failed, when it did.
  QString failureOf(const QString &id) const { return failures_.value(id); }

  // Refreshes the content (the controller's notifications and the 20 s tick
  // do this).
  void rebuild();

  // The popup opened by itself over whatever the user was doing: for its
  // first moment (guardMs) it takes no click or key, and accepting a request
  // or confirming a booking asks first.
  void setUnasked();
  bool unasked() const { return unasked_; }
  // Whether clicks and keys are still held off.
  bool guarded() const { return guarded_; }
  // Ends the first moment (its timer does this; tests call it at once).
  void endGuard();
  static inline int guardMs = 1200;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  // Within the window it opens over, 12 pixels from its edges.
  void showEvent(QShowEvent *event) override;

private:
  const HsReservation *cur() const;
  // Drops the entries whose reservation left the desk or no longer waits for the hotel;
  // closes when none is left.
  bool dropVanished();
  QWidget *header(const HsReservation &r);
  QWidget *reviewNew(const HsReservation &r);
  QWidget *reviewPaid(const HsReservation &r);
  QWidget *rejectView(const HsReservation &r);
  QWidget *dates(const HsReservation &r);
  QWidget *info(const HsReservation &r);
  QWidget *cost(const HsReservation &r);
  QWidget *halves(QWidget *first, QWidget *second);
  QString effectiveReason() const;
  void fitToWindow();

  // Asks before an unasked popup accepts or confirms; true when it may go on
  // with that same entry.
  QCoro::Task<bool> askFirst(QString id, QString title, QString text, QString ok);
  QCoro::Task<void> acceptCurrent();
  QCoro::Task<void> confirmCurrent();
  QCoro::Task<void> rejectCurrent();
  void finish(const QString &id);
  void fail(const QString &id, const QString &why);
  void toast(const QString &text);
  void close(std::optional<QString> answer);

  HsController &desk_;
  std::shared_ptr<bool> deskAlive_;
  QStringList queue_;
  int index_ = 0;
  Mode mode_ = Mode::review;
  std::optional<QString> room_;
  bool choiceMade_ = false;
  QString reason_;
  QString freeText_;
  bool busy_ = false;
  bool closing_ = false;
  std::optional<QString> answer_;
  QHash<QString, QString> failures_;
  QTimer *timer_;
  QPointer<QWidget> body_;
  QVBoxLayout *column_ = nullptr;
  bool unasked_ = false;
  bool guarded_ = false;
  bool asking_ = false;
  QTimer *guard_ = nullptr;
};
