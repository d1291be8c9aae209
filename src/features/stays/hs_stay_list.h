#pragma once

#include "features/stays/hs_records.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

// The front desk's reservations as the replica holds them: the hotel's stays
// that leave from 60 days ago on (cancelled ones left out) in check-in order,
// then the open marketplace bookings that have no stay; every stay with the
// sums of its charges, payments, discounts and refunds.
//
// A list remembers what it was read from, so that the next read after a few
// writes reads again only the stays those writes touched. Whatever it cannot
// follow that way (a marketplace booking, another day, renamed rooms or
// types, a whole table replaced, many writes) makes it read everything.
class HsStayList {
public:
  // What a read depends on besides the tables.
  struct Basis {
    QString providerId;
    QDate day0;                          // the business date the day offsets count from
    QDate localDay;                      // the device's date, which places the windows of the reads
    QHash<QString, QString> typeNames;   // active room-type id to name
    QHash<QString, QString> roomNumbers; // room id to number
    // The charges, payments and adjustments the backend refused or holds beside a refused write
    // (SyncCenterService::unsentInserts): never recorded, they count in no stay's sums.
    QSet<QString> unsent;
    bool operator==(const Basis &) const = default;
  };

  QList<HsReservation> reservations;
  // Whether this list was made from the previous one rather than read whole.
  bool fromPrevious() const { return fromPrevious_; }

  // Reads the list, from the previous one when it can, apart from the window
  // (readApart): years of stays and their sums take long to read and decode.
  // Throws when a read fails.
  static QCoro::Task<std::shared_ptr<const HsStayList>>
  read(std::shared_ptr<const HsStayList> previous, std::shared_ptr<const Basis> basis);

private:
  // Where a stay stands in the check-in order: by its check-in text (a stay
  // without one comes last), then by its key in the store.
  struct Place {
    bool dated = false;
    QString checkIn;
    QByteArray key;
    bool operator<(const Place &o) const {
      if (dated != o.dated) return dated;
      if (checkIn != o.checkIn) return checkIn < o.checkIn;
      return key < o.key;
    }
  };

  static std::optional<Place> placeOf(const Row &stay);
  // These read at once on the calling thread, the thread apart of readApart.
  static std::shared_ptr<const HsStayList> readAll(const Basis &basis, quint64 mark);
  static std::shared_ptr<const HsStayList> readAgain(const HsStayList &previous, const Basis &basis,
                                                     quint64 mark, const QJsonArray &stayIds);
  static void addSums(const QString &providerId, QList<HsReservation> &list,
                      const QSet<QString> &unsent);

  Basis basis_;
  quint64 mark_ = 0;
  // The places of the stays, which are the first places_.size() reservations.
  QList<Place> places_;
  // False when a check-in cannot be ordered as text: the next read reads all.
  bool followable_ = false;
  bool fromPrevious_ = false;
};
