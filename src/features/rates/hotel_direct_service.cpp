/*
 * Talks to the server procedures for direct booking, channel mapping and calendar feeds, and turns
 * their JSON into records. Reads go through read() or readList() and writes through change(); both
 * end in call(), which puts the same time limit on each. Only syncNow() leaves this path and
 * invokes a server function over the backend client. The link builders and field checks at the end
 * do no I/O, and the checks return a message to show, or nothing when the value is accepted.
 */
#include "features/rates/hotel_direct_service.h"

#include "build_config.h"
#include "features/hotel_common/service_values.h"
#include "offline/offline_client.h"
#include "offline/reply.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/backend_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// The value's text form whatever its type; an absent or null value reads "null".
QString asText(const QJsonObject &o, const QString &key) {
  const QJsonValue v = o.value(key);
  if (reply::absent(v)) return u"null"_s;
  if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
  if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
  return reply::text(v);
}

// Use this for optional fields: asText() would turn a missing value into the word "null", which
// would then appear in a form.
QString textOr(const QJsonObject &o, const QString &key, const QString &fallback = {}) {
  const QJsonValue v = o.value(key);
  if (reply::absent(v)) return fallback;
  return asText(o, key);
}

QDateTime stamp(const QJsonObject &o, const QString &key) {
  const QJsonValue v = o.value(key);
  QDateTime t;
  if (v.isString()) {
    // Tried with fractional seconds first, then without. A value that is not a string, or fits
    // neither form, ends in reply::bad().
    t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(v.toString(), Qt::ISODate);
  }
  if (!t.isValid()) reply::bad(key, "not a timestamp");
  return t;
}

// Checks for a list first, so a single object or a null reply is reported under the name of the
// procedure.
QList<QJsonObject> objects(const QJsonValue &v, const QString &what) {
  if (!v.isArray()) reply::bad(what, "not a list");
  return reply::maps(v, what);
}

// Every procedure call in these operations passes through here, so kLimit applies to reads and
// changes alike.
QCoro::Task<QJsonValue> call(QString name, QJsonObject params, RpcOptions options) {
  co_return co_await OfflineClient::instance().call(name, params,
                                                    options.within(HotelDirectService::kLimit));
}

// For procedures whose only parameter is the hotel id.
QCoro::Task<QJsonValue> read(QString name, QString pid) {
  QJsonObject params;
  params.insert(u"p_pid"_s, pid);
  const RpcOptions options = RpcOptions::reads();
  co_return co_await call(name, params, options);
}

// A procedure of the hotel whose reply is a list of objects, one record each.
template <typename T>
QCoro::Task<QList<T>> readList(QString name, QString pid, T (*make)(const QJsonObject &)) {
  const QJsonValue answer = co_await read(name, pid);
  QList<T> out;
  for (const QJsonObject &o : objects(answer, name))
    out.append(make(o));
  co_return out;
}

// The answer is discarded; a change counts as done when the call returns without an error.
QCoro::Task<void> change(QString name, QJsonObject params) {
  const RpcOptions options = RpcOptions::changes();
  co_await call(name, params, options);
}

// Accepts Western digits and both Arabic digit blocks, so a phone number typed on an Arabic or
// Persian keyboard is counted properly.
bool isDigit(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'0' && u <= u'9') || (u >= 0x0660 && u <= 0x0669) || (u >= 0x06F0 && u <= 0x06F9);
}

// Empty, non-numeric or overflowing text gives the fallback: " 5 " gives 5 and "abc" gives the
// fallback. A negative number is a valid parse and is passed through.
qint64 wholeOr(const QString &typed, qint64 fallback) {
  bool ok = false;
  const qint64 x = typed.trimmed().toLongLong(&ok);
  return ok ? x : fallback;
}

} // namespace

// --- records

DirectSettings DirectSettings::from(const QJsonObject &o) {
  DirectSettings s;
  s.on = reply::isTrue(o.value(u"on"_s));
  s.slug = textOr(o, u"slug"_s);
  s.message = textOr(o, u"message"_s);
  s.phone = textOr(o, u"phone"_s);
  s.address = textOr(o, u"address"_s);
  // The defaults of 2 and 180 are repeated in typed(); keep the two in step, or a blank field will
  // be saved as something other than what a missing one shows.
  s.notice = reply::whole(o, u"notice"_s).value_or(2);
  s.ahead = reply::whole(o, u"ahead"_s).value_or(180);
  return s;
}

// Cleans what was typed in the form. The slug is trimmed and put in lower case just as
// directLink() does it, so the saved slug and the shown link agree.
DirectSettings DirectSettings::typed(bool on, const QString &slug, const QString &notice,
                                     const QString &ahead, const QString &message,
                                     const QString &phone, const QString &address) {
  DirectSettings s;
  s.on = on;
  s.slug = slug.trimmed().toLower();
  s.notice = wholeOr(notice, 2);
  s.ahead = wholeOr(ahead, 180);
  s.message = message.trimmed();
  s.phone = phone.trimmed();
  s.address = address.trimmed();
  return s;
}

DirectRequest DirectRequest::fromJson(const QJsonObject &o) {
  DirectRequest r;
  r.id = asText(o, u"id"_s);
  r.code = asText(o, u"code"_s);
  r.type = asText(o, u"type"_s);
  r.name = asText(o, u"name"_s);
  r.phone = asText(o, u"phone"_s);
  r.status = asText(o, u"status"_s);
  r.from = stamp(o, u"from"_s);
  r.to = stamp(o, u"to"_s);
  // Only the creation time is moved to local time. The stay's start and end keep the zone they
  // came with, so their calendar days do not shift with the device.
  r.createdAt = stamp(o, u"created_at"_s).toLocalTime();
  r.total = Money::fromUnits(reply::n(o.value(u"total"_s)));
  r.hold = reply::isTrue(o.value(u"hold"_s));
  return r;
}

// Counts full 24-hour spans and drops the rest: midnight on the 1st to midnight on the 4th is 72
// hours, so 3 nights.
qint64 DirectRequest::nights() const {
  return from.msecsTo(to) / (24LL * 3600 * 1000);
}

ChannelsData ChannelsData::from(const QJsonObject &o) {
  ChannelsData d;
  // The code must be there for a channel to be matched later; the hotel id and notes may be
  // missing and then read as empty.
  for (const QJsonObject &c : reply::maps(o.value(u"channels"_s), u"channels"_s))
    d.channels.append({asText(c, u"code"_s), textOr(c, u"hotel_id"_s), textOr(c, u"notes"_s)});
  for (const QJsonObject &m : reply::maps(o.value(u"rooms"_s), u"rooms"_s))
    d.rooms.append({asText(m, u"code"_s), asText(m, u"type_id"_s), textOr(m, u"room_id"_s),
                    textOr(m, u"rate_id"_s)});
  return d;
}

// A mapping is identified by channel code and room type together. The first match wins, and no
// match means the room type is not mapped on that channel.
std::optional<ChannelRoomMap> ChannelsData::map(const QString &code, const QString &typeId) const {
  for (const ChannelRoomMap &m : rooms)
    if (m.code == code && m.typeId == typeId) return m;
  return std::nullopt;
}

std::optional<ChannelInfo> ChannelsData::info(const QString &code) const {
  for (const ChannelInfo &c : channels)
    if (c.code == code) return c;
  return std::nullopt;
}

IcalFeed IcalFeed::from(const QJsonObject &o) {
  IcalFeed f;
  f.id = asText(o, u"id"_s);
  f.type = asText(o, u"type"_s);
  f.token = asText(o, u"token"_s);
  // A feed without a channel code is taken as "booking".
  f.code = textOr(o, u"code"_s, u"booking"_s);
  f.typeId = textOr(o, u"type_id"_s);
  f.url = reply::optText(o, u"url"_s);
  f.status = reply::optText(o, u"status"_s);
  f.error = reply::optText(o, u"error"_s);
  // The presence test is needed because stamp() refuses a missing value, and a feed may have no
  // sync time yet.
  if (!reply::absent(o.value(u"last_sync_at"_s)))
    f.lastSyncAt = stamp(o, u"last_sync_at"_s).toLocalTime();
  f.blocks = reply::whole(o, u"blocks"_s).value_or(0);
  return f;
}

IcalLog IcalLog::from(const QJsonObject &o) {
  return {asText(o, u"kind"_s), asText(o, u"message"_s), stamp(o, u"at"_s).toLocalTime()};
}

// --- operations

QCoro::Task<DirectSettings> HotelDirectService::settings(QString pid) {
  const QJsonValue answer = co_await read(u"hotel_direct_get"_s, pid);
  co_return DirectSettings::from(reply::map(answer, u"hotel_direct_get"_s));
}

// Sends the whole set of fields each time, so the caller must fill in every one, not just those
// that changed.
QCoro::Task<void> HotelDirectService::saveSettings(QString pid, DirectSettings s) {
  QJsonObject p;
  p.insert(u"p_pid"_s, pid);
  p.insert(u"p_on"_s, s.on);
  p.insert(u"p_slug"_s, s.slug);
  p.insert(u"p_notice"_s, s.notice);
  p.insert(u"p_ahead"_s, s.ahead);
  p.insert(u"p_message"_s, s.message);
  p.insert(u"p_phone"_s, s.phone);
  p.insert(u"p_address"_s, s.address);
  co_await change(u"hotel_direct_save2"_s, p);
}

QCoro::Task<QList<DirectRequest>> HotelDirectService::requests(QString pid) {
  co_return co_await readList<DirectRequest>(u"hotel_direct_list"_s, pid, &DirectRequest::fromJson);
}

// The request id alone identifies the booking request; no hotel id is sent, and the same holds for
// reject().
QCoro::Task<void> HotelDirectService::confirm(QString requestId) {
  QJsonObject p;
  p.insert(u"p_req"_s, requestId);
  co_await change(u"hotel_direct_confirm"_s, p);
}

QCoro::Task<void> HotelDirectService::reject(QString requestId) {
  QJsonObject p;
  p.insert(u"p_req"_s, requestId);
  co_await change(u"hotel_direct_reject"_s, p);
}

QCoro::Task<ChannelsData> HotelDirectService::channelsData(QString pid) {
  const QJsonValue answer = co_await read(u"hotel_channels_get"_s, pid);
  co_return ChannelsData::from(reply::map(answer, u"hotel_channels_get"_s));
}

QCoro::Task<void> HotelDirectService::saveChannel(QString pid, QString code, QString hotelId,
                                                  QString notes) {
  QJsonObject p;
  p.insert(u"p_pid"_s, pid);
  p.insert(u"p_code"_s, code);
  p.insert(u"p_hotel_id"_s, hotelId);
  p.insert(u"p_notes"_s, notes);
  co_await change(u"hotel_channel_save"_s, p);
}

QCoro::Task<void> HotelDirectService::mapRoom(QString pid, QString code, QString typeId,
                                              QString roomId, QString rateId) {
  QJsonObject p;
  p.insert(u"p_pid"_s, pid);
  p.insert(u"p_code"_s, code);
  p.insert(u"p_type"_s, typeId);
  p.insert(u"p_room"_s, roomId);
  p.insert(u"p_rate"_s, rateId);
  co_await change(u"hotel_channel_map"_s, p);
}

QCoro::Task<QList<IcalFeed>> HotelDirectService::feeds(QString pid) {
  co_return co_await readList<IcalFeed>(u"hotel_ical_ensure"_s, pid, &IcalFeed::from);
}

QCoro::Task<void> HotelDirectService::setUrl(QString feedId, QString url) {
  // Checked before the call, so a malformed address never reaches the server. An empty one passes
  // the check and is sent as empty text.
  if (const auto why = importUrlError(url)) sv::refuse(*why);
  QJsonObject p;
  p.insert(u"p_feed"_s, feedId);
  p.insert(u"p_url"_s, url.trimmed());
  p.insert(u"p_channel"_s, QString());
  co_await change(u"hotel_ical_set_url"_s, p);
}

QCoro::Task<QList<IcalLog>> HotelDirectService::log(QString pid) {
  co_return co_await readList<IcalLog>(u"hotel_ical_log_list"_s, pid, &IcalLog::from);
}

QCoro::Task<void> HotelDirectService::syncNow(QString pid) {
  BackendClient *client = BackendClient::instance();
  // This call does not go through the offline client, so without a backend client it fails at once
  // with a network error.
  if (!client) throw BackendNetworkError(u"لا يوجد اتصال بالخادم."_s);
  QUrlQuery query;
  query.addQueryItem(u"sync"_s, u"1"_s);
  query.addQueryItem(u"provider"_s, pid);
  const QString name = u"hotel-ical"_s;
  // Uses its own limit in place of kLimit, and ignores the reply; callers have to read the feeds
  // again to see the outcome.
  co_await client->invokeFunctionGet(name, query, kSyncLimitMs);
}

// --- links and rules

QString HotelDirectService::exportLink(const IcalFeed &feed) {
  const BackendClient *client = BackendClient::instance();
  QString base = client ? client->url() : QString::fromUtf8(BuildConfig::backendUrl);
  while (base.endsWith(u'/'))
    base.chop(1);
  return base + u"/functions/v1/hotel-ical/"_s + feed.token + u".ics"_s;
}

QString HotelDirectService::directLink(const QString &slug) {
  QString base = QStringLiteral(VEL_PUBLIC_SITE_URL);
  while (base.endsWith(u'/'))
    base.chop(1);
  return base + u"/h/"_s + slug.trimmed().toLower();
}

bool HotelDirectService::canEdit(const HotelAccess &access) {
  return access.isOwner || access.can(u"set"_s);
}

// Contact details become required as soon as the page is switched on or a slug is entered, even
// while the page is off. The result is the flag that phoneErr() and addrErr() take.
bool HotelDirectService::needContact(bool on, const QString &slug) {
  return on || !slug.trimmed().isEmpty();
}

// Plus signs, spaces and dashes are ignored, so "+12 345-678" has 8 digits and just meets the
// minimum in phoneErr().
int HotelDirectService::phoneDigits(const QString &phone) {
  int n = 0;
  for (const QChar c : phone)
    if (isDigit(c)) ++n;
  return n;
}

std::optional<QString> HotelDirectService::phoneErr(bool needContact, const QString &phone) {
  if (needContact && phoneDigits(phone) < 8) return u"مطلوب قبل حفظ الرابط (8 أرقام على الأقل)"_s;
  return std::nullopt;
}

std::optional<QString> HotelDirectService::addrErr(bool needContact, const QString &address) {
  // The length is taken after trimming, so blanks do not count: 4 characters are refused and 5
  // pass.
  if (needContact && address.trimmed().size() < 5) return u"مطلوب قبل حفظ الرابط"_s;
  return std::nullopt;
}

std::optional<QString> HotelDirectService::importUrlError(const QString &typed) {
  const QString text = typed.trimmed();
  // Empty text is no error, as it stands for a feed without an import address.
  if (text.isEmpty()) return std::nullopt;
  const QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // The scheme test is explicit because other schemes also parse as valid URLs. The host test
  // catches an address that stops after the scheme, and the last test refuses a space anywhere
  // inside the text.
  if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s) || url.host().isEmpty() ||
      text.contains(u' '))
    return u"رابط الاستيراد يجب أن يكون عنوانًا يبدأ بـ https:// أو http://"_s;
  return std::nullopt;
}
