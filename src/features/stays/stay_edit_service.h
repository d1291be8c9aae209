#pragma once

#include "features/stays/stay_figures.h"
#include "offline/local_query.h"
#include "offline/row.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <functional>
#include <optional>

// Optional values of a stay change log row.
struct StayLogOptions {
  std::optional<Row> after; // check_in and check_out after the edit
  double fee = 0;
  std::optional<QString> newRoom;
  std::optional<QString> oldRoom;
  QString reason;
  double refund = 0;
  // The edit's action, whose writes the change-log row joins (LocalQuery::partOf).
  ActionTie tie;
};

struct StayEditInputs;
struct StayEditState;
struct StayEditPreview;

// The data behind stay editing: the hotel's cancellation policy, rooms free
// for a stay's nights, the next stay blocking an extension, the change log,
// the early check-out fee, and the writes of an edit. The stay rows passed in
// are those of HotelSystemService::fetchStayDetail.
class StayEditService {
public:
  StayEditService() = delete;

  struct CancelPolicy {
    int freeDays = 0;
    QString policy = QStringLiteral("no_refund"); // "free_anytime", "free_before_days", "no_refund"
  };

  // Newest first, with those the backend refused or holds (listed as not done); empty on any
  // failure.
  static QCoro::Task<Rows> changes(QString stayId);
  // (0, "no_refund") on any failure or without a row.
  static QCoro::Task<CancelPolicy> policy(QString providerId);
  // Check-in of the next confirmed or in-house stay of the same room from
  // this stay's check-out on; absent when none or the stay has no room.
  static QCoro::Task<std::optional<QDate>> nextConflict(Row stay);
  // Rooms the stay may move to, by room number: free for its nights, not under maintenance,
  // and for a guest in house only those the move's gate (HotelSystemService::moveRefusal) lets
  // through.
  static QCoro::Task<Rows> freeRooms(QString providerId, Row stay);

  static QCoro::Task<void> log(QString providerId, QString stayId, QString kind, QString detail,
                               Row before, double newTotal, double oldTotal,
                               StayLogOptions options = {});

  // 0 on any failure or without a row.
  static QCoro::Task<int> earlyCheckoutNights(QString providerId);
  // Creates the hotel's settings row when there is none, so the value is kept.
  static QCoro::Task<void> setEarlyCheckoutNights(QString providerId, int nights);

  // Reads what the edit needs; a failed read leaves it and the rest at their
  // defaults. today is the hotel's business date.
  static QCoro::Task<StayEditInputs> load(QString providerId, QString roomLabel, Row stay,
                                          bool canOverrideFee, QDate today);

  // Stores the edit the preview describes and its change-log row, with a
  // cancellation's refund (unless refundStored), in one transaction: all of
  // them or none. refundDone is told once a refund is stored (its answer is
  // not used). A guest in house moves only into a room that could take a
  // check-in. The sentence to show when the edit was refused, nothing otherwise.
  static QCoro::Task<std::optional<QString>> apply(StayEditInputs in, StayEditState state,
                                                   StayEditPreview preview, bool refundStored,
                                                   std::function<bool()> refundDone);

  // The sentence a failed edit shows for the error's text.
  static QString runErrorFor(const QString &errorText);
};

// What the stay edit knows when it opens: the stay and the values loaded for
// it. Nothing is read again while the edit is open.
struct StayEditInputs {
  QString providerId;
  QString roomLabel;
  bool canOverrideFee = false;
  Row stay;
  Rows roomTypes; // active types by price
  Rows freeRooms;
  std::optional<QDate> nextConflict;
  int earlyNights = 0;
  StayEditService::CancelPolicy policy;
  // The stay's account as the folio counts it; what is left to pay after an
  // edit is its due with the new room total.
  FolioFigures account;
  bool paidKnown = true; // false when the stay's account could not be read
  QDate today;           // the hotel's business date
  QString currency;      // the hotel's currency symbol

  // Fixed from the stay when the edit opens.
  QDate checkIn;
  QDate checkOut;
  int nights = 1;
  double total = 0;
  double rate = 0;
  std::optional<Row> currentType;
  double currentPrice = 0;
  bool platform = false;
  bool inHouse = false;
  QStringList modes;

  // What the guest has paid, less what was refunded: what a cancellation refunds from.
  double paid() const { return account.refundBound(); }

  // Fills the values fixed from the stay and the loaded ones.
  void settle();
  // The most nights a shortening may take off: the stay keeps at least one
  // night, and an in-house stay every night up to tonight. 0 when none can go.
  int longestShortening() const;
  // Where the shorten count stops: the longest shortening, and never below 1.
  int shortenLimit() const { return std::max(1, longestShortening()); }
};

// The edit's choices.
struct StayEditState {
  QString mode = QStringLiteral("extend");
  int extendCount = 1;
  int shortenCount = 1;
  QString selectedType;
  std::optional<QString> selectedRoom;
  QString feeText;
  QString reasonText;
};

struct StayPreviewRow {
  QString label;
  QString value;
  bool red = false;
};

struct StayEditPreview {
  QList<StayPreviewRow> rows;
  std::optional<QString> message; // blocks the confirm action
  double newTotal = 0;
  QString summary;
  QDate newCheckOut;
  double fee = 0;
  double refund = 0;
  Rows candidates;
  std::optional<Row> room; // the selected candidate
};

// The preview of the current mode. Selects the first candidate room when the
// selection is not one (state is updated).
StayEditPreview computeStayEdit(const StayEditInputs &in, StayEditState &state);
