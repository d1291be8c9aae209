#pragma once

#include "features/hotel_common/hotel_roles_service.h"
#include "features/hotel_common/money.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// The hotel's direct-booking page (settings and the guests' requests) and the
// channel manager (outside channels, their calendar feeds and ids). Everything
// lives on the backend only: every read and write is one remote procedure,
// and the calendar sync is the backend's "hotel-ical" function. Records are
// read strictly: a value of the wrong type fails the whole reply.

// The settings of the direct-booking page.
struct DirectSettings {
  bool on = false;
  QString slug;
  QString message;
  QString phone;
  QString address;
  qint64 notice = 2; // hours of notice before arrival
  qint64 ahead = 180; // farthest a guest may book ahead, in days

  static DirectSettings from(const QJsonObject &o);
  // The settings as the page's form sends them: the slug trimmed and in lower
  // case, notice and ahead read as whole numbers (2 and 180 when they are
  // not), the texts trimmed.
  static DirectSettings typed(bool on, const QString &slug, const QString &notice,
                              const QString &ahead, const QString &message, const QString &phone,
                              const QString &address);
};

// A booking request a guest sent from the page.
struct DirectRequest {
  QString id;
  QString code;
  QString type;
  QString name;
  QString phone;
  QString status; // "pending", "confirmed" or "rejected"
  QDateTime from; // as sent
  QDateTime to;   // as sent
  QDateTime createdAt; // local time
  Money total;
  bool hold = false;

  static DirectRequest fromJson(const QJsonObject &o);
  // Whole days from arrival to departure, truncated.
  qint64 nights() const;
};

struct ChannelInfo {
  QString code;
  QString hotelId;
  QString notes;
};

struct ChannelRoomMap {
  QString code;
  QString typeId;
  QString roomId;
  QString rateId;
};

// The hotel's ids at the channels and its room maps.
struct ChannelsData {
  QList<ChannelInfo> channels;
  QList<ChannelRoomMap> rooms;

  static ChannelsData from(const QJsonObject &o);
  // The first room map of that channel and room type.
  std::optional<ChannelRoomMap> map(const QString &code, const QString &typeId) const;
  // The first channel with that code.
  std::optional<ChannelInfo> info(const QString &code) const;
};

// One calendar feed: one room type at one channel.
struct IcalFeed {
  QString id;
  QString type; // the room type's name
  QString token;
  QString code = QStringLiteral("booking");
  QString typeId;
  std::optional<QString> url;
  std::optional<QString> status; // "ok", "error", anything else before the first import
  std::optional<QString> error;
  std::optional<QDateTime> lastSyncAt; // local time
  qint64 blocks = 0;

  static IcalFeed from(const QJsonObject &o);
  bool hasImport() const { return url && !url->isEmpty(); }
};

// One entry of the synchronisation log.
struct IcalLog {
  QString kind; // "conflict", "error", anything else: information
  QString message;
  QDateTime at; // local time

  static IcalLog from(const QJsonObject &o);
};

class HotelDirectService {
public:
  HotelDirectService() = delete;

  // Each remote procedure gives up after this long.
  static constexpr std::chrono::milliseconds kLimit{20000};
  // The calendar sync reads every feed of the hotel; it may take longer.
  static constexpr int kSyncLimitMs = 60000;

  static QCoro::Task<DirectSettings> settings(QString pid);
  static QCoro::Task<void> saveSettings(QString pid, DirectSettings s);
  static QCoro::Task<QList<DirectRequest>> requests(QString pid);
  static QCoro::Task<void> confirm(QString requestId);
  static QCoro::Task<void> reject(QString requestId);

  static QCoro::Task<ChannelsData> channelsData(QString pid);
  static QCoro::Task<void> saveChannel(QString pid, QString code, QString hotelId, QString notes);
  static QCoro::Task<void> mapRoom(QString pid, QString code, QString typeId, QString roomId,
                                   QString rateId);
  static QCoro::Task<QList<IcalFeed>> feeds(QString pid);
  // The import link is trimmed; one that is not an http(s) address is refused
  // with importUrlError's sentence and nothing is sent. An empty one clears it.
  static QCoro::Task<void> setUrl(QString feedId, QString url);
  static QCoro::Task<QList<IcalLog>> log(QString pid);
  // Asks the backend to import the hotel's feeds now.
  static QCoro::Task<void> syncNow(QString pid);

  // The link a channel fetches a feed's calendar from.
  static QString exportLink(const IcalFeed &feed);
  // The hotel's page on the public booking site.
  static QString directLink(const QString &slug);

  // Who may change the page and use the channel manager: the owner or a user
  // holding the settings right. An empty (or unread) permission map grants nothing.
  static bool canEdit(const HotelAccess &access);

  // The page's contact rules: needed once the page is on or has a slug.
  static bool needContact(bool on, const QString &slug);
  // The digits of a phone, Western and Arabic-Indic alike.
  static int phoneDigits(const QString &phone);
  static std::optional<QString> phoneErr(bool needContact, const QString &phone);
  static std::optional<QString> addrErr(bool needContact, const QString &address);
  // Why an import link cannot be kept, or none (an empty link clears it).
  static std::optional<QString> importUrlError(const QString &typed);
};
