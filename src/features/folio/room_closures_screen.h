#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// A confirmed or in-house stay of a room, named before the room is closed.
struct ClosureStay {
  QString guest;
  QDate checkIn;
  QDate checkOut;
  bool inHouse = false;
};

// A room that may be closed: its id, the label shown for it and its stays.
struct ClosureRoom {
  QString id;
  QString label;
  QList<ClosureStay> stays;
};

namespace RoomClosures {
// On the business date: begun, and open-ended or not yet ended.
bool isCurrent(const QJsonObject &closure, const QDate &businessDate);
// The last night of a closure of `nights` from the business date; none when
// open-ended. Absent result when the nights are not a positive whole number.
struct Span {
  QDate first;
  std::optional<QDate> last;
};
std::optional<Span> span(const QDate &businessDate, bool openEnded, const QString &nights);
// The stays a closure would meet: a guest in house, and every stay with a
// night inside the closure's nights.
QList<ClosureStay> staysMet(const QList<ClosureStay> &stays, const Span &span);
} // namespace RoomClosures

class QDialog;
class QVBoxLayout;

// Rooms out of service for a span of nights or until further notice. The
// closure is a dated record; the room's status is left as it is.
class HotelRoomClosuresScreen : public QWidget {
  Q_OBJECT
public:
  HotelRoomClosuresScreen(QString pid, QList<ClosureRoom> rooms, std::function<void()> onChanged,
                          QWidget *parent = nullptr);

  QCoro::Task<void> load();
  // The add dialog's answer applied: writes when the input holds. Why
  // nothing was stored; none once it was.
  QCoro::Task<std::optional<QString>> addClosure(QString roomId, QString kind, bool openEnded,
                                                 QString nights, QString reason);
  QCoro::Task<void> reopen(QJsonObject closure);

  bool loading() const { return loading_; }
  bool busy() const { return busy_; }
  const QList<QJsonObject> &closures() const { return closures_; }
  QDate businessDate() const { return businessDate_; }

private:
  // Runs the action, then reloads and tells; why it failed, none when it ran.
  QCoro::Task<std::optional<QString>> run(std::function<QCoro::Task<void>()> action,
                                          QString message);
  QCoro::Task<void> addDialog();
  // The add dialog's confirming button: it closes once the closure is stored,
  // and otherwise stays with what was typed and why.
  QCoro::Task<void> submitAdd(QPointer<QDialog> dialog);
  QCoro::Task<void> askReopen(QJsonObject closure);
  QString labelOf(const QString &roomId) const;
  QWidget *closureCard(const QJsonObject &c);
  void redraw();
  void toast(const QString &text);

  QString pid_;
  QList<ClosureRoom> rooms_;
  std::function<void()> onChanged_;
  QList<QJsonObject> closures_;
  QDate businessDate_;
  bool loading_ = true;
  bool busy_ = false;
  QVBoxLayout *col_ = nullptr;
  QPointer<QWidget> shown_;
};
