#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace standin {

class Store;
struct DemoHotel;

// The direct-booking page (settings, the guests' requests and their answers)
// and the channel manager (the hotel's ids at the channels, room maps, one
// calendar feed per room type and channel, the import log).

// The procedures hotel_direct_* , hotel_channel*, hotel_ical_*; nullopt for
// a name they do not cover. Refusals are thrown as PgError.
std::optional<QJsonValue> directProcedure(Store &store, const QString &name,
                                          const QJsonObject &params, const QString &uid,
                                          const QDateTime &now);

// One busy period of a calendar, dates only: `end` is the first free day.
struct IcalEvent {
  QDate start;
  QDate end;
  QString uid;
  QString summary;
};

// An iCalendar file (RFC 5545): CRLF lines folded at 75 octets, text escaped.
QByteArray writeIcal(const QString &name, const QList<IcalEvent> &events, const QDateTime &now);
// The events of an iCalendar file (folded lines and LF endings accepted); a
// file without VCALENDAR gives nullopt.
std::optional<QList<IcalEvent>> readIcal(const QByteArray &bytes);

// The export calendar of the feed with that token: the nights its room type is
// full (the hotel's stays and what the other channels sold of it); nullopt when
// no feed has that token.
std::optional<QByteArray> icalExport(Store &store, const QString &token, const QDateTime &now);

// A feed of the hotel that a sync reads.
struct IcalSource {
  QString feedId;
  QString url;
};
// The hotel's feeds with an import link; refused unless the caller is the
// owner or holds the settings right.
QList<IcalSource> icalSources(Store &store, const QString &pid, const QString &uid);
// Whether the stand-in reads that link: a local file (file:// or an absolute
// path) or http(s) on a loopback address. It never reaches out further.
enum class IcalReach { File, Loopback, Refused };
// The most a feed's file may hold; a larger one is not read.
constexpr qint64 kMaxIcalBytes = 8 * 1024 * 1024;
IcalReach icalReach(const QString &url);
// Keeps what one feed's import gave (the file, or why it could not be read):
// its blocks, its status and the log, conflicts with the hotel's stays included.
void icalImport(Store &store, const QString &feedId, const std::optional<QByteArray> &bytes,
                const QString &failure, const QDateTime &now);

// The demo hotel's page, requests, channel ids and feeds.
void seedDirect(DemoHotel &hotel, const QString &pid, const QDateTime &now, quint64 seed);

} // namespace standin
