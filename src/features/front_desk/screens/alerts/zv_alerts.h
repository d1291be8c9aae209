#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class HsController;
class QTimer;
class QWidget;
struct HsReservation;

// Keeps the desk from missing a marketplace request or a newly paid booking:
// a sound and the request pop-up for each new one, a reminder every five
// minutes while requests wait (a request past its answer window alerts no
// more), a refresh when the marketplace bookings in
// the replica move, and whether the commission contract waits for the hotel.
// "Later" puts off together every request its pop-up showed, until one time
// for them all (laterMs on); the periodic reminder leaves them alone
// meanwhile, and once that time comes they alert again in one pop-up with
// whatever else is due then. The pop-up
// never opens over a dialog the user works in: it waits until that closes
// (the lists, the bell and the badge show the request at once), then takes
// the focus. Lives with the main screen and stops with it.
class HsZvAlerts : public QObject {
  Q_OBJECT
public:
  static constexpr int kPollMs = 30000;
  static constexpr int kRemindMs = 300000;
  static constexpr int kLaterMs = 300000;
  static constexpr int kContractFirstMs = 4000;
  static constexpr int kContractMs = 90000;
  static constexpr int kSecondBeepMs = 700;
  // How often a pop-up that waits for a dialog looks again.
  static constexpr int kDialogWaitMs = 300;

  // What the pop-up answers: "later", "open", or none when its queue is done.
  using Popup = std::function<QCoro::Task<std::optional<QString>>(QWidget *screen, HsController &,
                                                                  QStringList ids)>;
  // The marketplace's pop-up (through the page registry), else a plain dialog.
  static Popup popup;
  static std::function<void()> beep;
  static std::function<QDateTime()> now;
  // The contract question; false on any failure.
  static std::function<QCoro::Task<bool>(QString pid)> contractNeedsAction;
  static void resetForTests();

  // screen: the main screen (shown or not); openRes moves it to the
  // reservations; attention sets its contract flag.
  HsZvAlerts(QWidget *screen, HsController &controller, QString pid, std::function<void()> openRes,
             std::function<void(bool)> attention);

  // Starts the timers.
  void start();
  // The screen is closing: timers and the listener stop, and nothing alerts.
  void stop();

  void scan();
  void remind();
  QCoro::Task<void> poll();
  QCoro::Task<void> contractDot();

  // The alert key of a reservation: its id, then "|n" pending or "|p".
  static QString keyOf(const HsReservation &r);
  // The requests that wait for the hotel's answer (not one accepted that waits for the
  // guest's payment).
  QList<HsReservation> requests() const;
  // A request whose answer window has run out at that time.
  bool expired(const HsReservation &r, const QDateTime &at) const;
  QList<HsReservation> paidBookings() const;

  const QSet<QString> &seen() const { return seen_; }
  bool primed() const { return primed_; }
  bool popupOpen() const { return popupOpen_; }
  // The pop-up is due but waits for a dialog of the application to close.
  bool popupWaiting() const { return waiting_; }
  // Whether a dialog is open that the pop-up must not cover: a modal widget,
  // or any visible dialog of the application.
  static bool dialogOpen();
  bool urgent() const { return urgent_; }

  // How long "later" puts requests off.
  int laterMs = kLaterMs;

private:
  bool shown() const;
  QCoro::Task<void> showPopup(QStringList ids, QStringList keys);
  // "Later" for these keys: silenced together until laterMs from now (a
  // key put off again takes the new time).
  void snooze(const QStringList &keys);
  // Lets the keys whose time has come be seen again; the timer then waits
  // for the next time still ahead.
  void releaseDue();
  void armLater(const QDateTime &at);

  QPointer<QWidget> screen_;
  HsController &c_;
  QString pid_;
  std::function<void()> openRes_;
  std::function<void(bool)> attention_;
  QSet<QString> seen_;
  bool primed_ = false;
  bool popupOpen_ = false;
  bool urgent_ = false;
  bool stopped_ = false;
  bool waiting_ = false;
  // The keys silenced by "later", each with the time it is put off until
  // (one time for the keys a pop-up showed together), and the one timer that
  // ends at the nearest of them.
  QHash<QString, QDateTime> later_;
  QTimer *laterTimer_;
  QTimer *pollTimer_;
  QTimer *remindTimer_;
  QTimer *contractTimer_;
};
