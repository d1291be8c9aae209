/*
 * Serves a hotel's direct booking page, its guests' requests, its channel settings and the iCal
 * calendars it exchanges with channels. directProcedure() sends a named call to its handler, which
 * checks the caller and then reads or writes the store. Calendars take their own path:
 * icalSources() lists the addresses, icalReach() classifies one, and icalImport() turns the
 * fetched bytes into blocks. icalExport() goes the other way and writes the nights that
 * typeNights() finds full. Both directions share the feed rows, the blocks and the same one-year
 * horizon. seedDirect() fills the tables for a demo hotel.
 */
#include "standin_direct.h"

#include "demo_hotel.h"
#include "rest_engine.h"
#include "standin_caller.h"
#include "standin_store.h"

#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <random>

using namespace Qt::StringLiterals;

namespace standin {

namespace {

const QString kPages = u"hotel_direct_pages"_s;       // one row a hotel, id = the hotel's id
const QString kRequests = u"hotel_direct_requests"_s; // the guests' requests
const QString kChannels = u"hotel_channels"_s;        // the hotel's id and notes at a channel
const QString kRoomMaps = u"hotel_channel_rooms"_s;   // a room type's ids at a channel
const QString kFeeds = u"hotel_ical_feeds"_s;         // one per room type and channel
const QString kBlocks = u"hotel_ical_blocks"_s;       // what an import brought
const QString kLog = u"hotel_ical_log"_s;
// The nights the calendars speak of: from today, for a year.
constexpr int kHorizonDays = 366;
// The order counts: icalEnsure() lists the feeds channel by channel in this sequence.
const QStringList kCodes{u"booking"_s, u"airbnb"_s, u"expedia"_s, u"vrbo"_s};
const QHash<QString, QString> kChannelNames{{u"booking"_s, u"Booking.com"_s},
                                            {u"airbnb"_s, u"Airbnb"_s},
                                            {u"expedia"_s, u"Expedia"_s},
                                            {u"vrbo"_s, u"Vrbo"_s}};

QString str(const QJsonObject &r, const char *key) {
  return r.value(QLatin1String(key)).toString();
}

// Accepts an id sent as a JSON number too, for which toString() alone would give empty text.
QString param(const QJsonObject &p, const char *key) {
  const QJsonValue v = p.value(QLatin1String(key));
  if (v.isDouble()) return QString::number(qint64(v.toDouble()));
  return v.toString();
}

// Only the first ten characters are read, so a plain date and a full timestamp both work:
// "2025-03-14T22:00:00Z" gives 14 March, with no change of time zone. Missing or unreadable text
// gives an invalid date.
QDate dayOf(const QJsonObject &r, const char *key) {
  return QDate::fromString(str(r, key).left(10), Qt::ISODate);
}

// icalExport() finds a feed by this text alone, with no signed-in caller, so a changed token cuts
// off a channel that uses the old address.
QString token() {
  return newUuid().remove(u'-');
}

// Settings work: the owner, or whoever holds the settings right.
HotelMember editor(const Store &store, const QJsonObject &p, const QString &uid) {
  const HotelMember m = hotelCaller(store, p, uid);
  if (!memberMay(store, m, u"set"_s)) deny(u"غير مسموح: يلزم صلاحية الإعدادات."_s);
  return m;
}

// The requests: reception or settings.
HotelMember answerer(const Store &store, const QJsonObject &p, const QString &uid) {
  const HotelMember m = hotelCaller(store, p, uid);
  if (!memberMay(store, m, u"res"_s) && !memberMay(store, m, u"set"_s))
    deny(u"غير مسموح: يلزم صلاحية الحجوزات."_s);
  return m;
}

// Includes inactive types, so that older requests and feeds can still show a name.
QHash<QString, QString> typeNames(const Store &store, const QString &pid) {
  QHash<QString, QString> names;
  for (const QJsonObject &t : hotelRows(store, u"room_types"_s, pid))
    names.insert(str(t, "id"), str(t, "name"));
  return names;
}

QList<QJsonObject> activeTypes(const Store &store, const QString &pid) {
  QList<QJsonObject> out;
  // Only an explicit false makes a type inactive; a type without the field counts as active.
  for (const QJsonObject &t : hotelRows(store, u"room_types"_s, pid))
    if (t.value(QLatin1String("is_active")) != QJsonValue(false)) out.append(t);
  return out;
}

// --- the page and its requests

QJsonValue directGet(Store &store, const QJsonObject &p, const QString &uid) {
  // Any member of the hotel may read the page; only saving asks for the settings right. A hotel
  // with no page yet gets an empty object.
  const HotelMember m = hotelCaller(store, p, uid);
  QJsonObject page = store.row(kPages, m.pid).value_or(QJsonObject());
  page.remove(u"id"_s);
  page.remove(u"provider_id"_s);
  return page;
}

QJsonValue directSave(Store &store, const QJsonObject &p, const QString &uid,
                      const QDateTime &now) {
  const HotelMember m = editor(store, p, uid);
  const QString slug = textParam(p, "p_slug").toLower();
  if (!slug.isEmpty()) {
    // One character, 1 to 38 in the middle and one more make 3 to 40 in all, and a hyphen can be
    // neither first nor last. Capitals were lowered before this test, so "My-Hotel" is accepted as
    // "my-hotel".
    static const QRegularExpression form(u"^[a-z0-9](?:[a-z0-9-]{1,38}[a-z0-9])$"_s);
    if (!form.match(slug).hasMatch())
      refuseInput(u"المعرّف يقبل حروفًا إنجليزية صغيرة وأرقامًا وشرطات (3 إلى 40 حرفًا)."_s);
    // Slugs are unique across all hotels, hence the whole table and not just this hotel's rows.
    // The hotel's own page is passed over, so saving again with the same slug works.
    for (const QJsonObject &other : store.rows(kPages))
      if (str(other, "slug") == slug && str(other, "id") != m.pid)
        refuseRule(u"هذا المعرّف مستخدم لفندق آخر، اختر غيره."_s);
  }
  // Only a JSON true switches the page on; a text "true" or the number 1 leaves it off.
  const bool on = p.value(u"p_on"_s) == QJsonValue(true);
  if (on && slug.isEmpty()) refuseRule(u"لا يمكن تفعيل الصفحة بلا معرّف في الرابط."_s);
  // A value that is not a number falls back to the default, and a fraction is cut off: 2.9 is
  // stored as 2.
  const auto whole = [&p](const char *key, qint64 fallback) {
    const QJsonValue v = p.value(QLatin1String(key));
    return v.isDouble() ? qint64(v.toDouble()) : fallback;
  };
  const QJsonObject row{{"id", m.pid},
                        {"provider_id", m.pid},
                        {"on", on},
                        {"slug", slug},
                        {"notice", whole("p_notice", 2)},
                        {"ahead", whole("p_ahead", 180)},
                        {"message", textParam(p, "p_message")},
                        {"phone", textParam(p, "p_phone")},
                        {"address", textParam(p, "p_address")},
                        {"updated_at", isoTime(now)}};
  store.tx([&] {
    // The hotel's id is also the row's id, so a hotel has one page and a second save updates it.
    if (store.row(kPages, m.pid)) store.updateRow(kPages, m.pid, row);
    else store.insertRow(kPages, row);
  });
  return QJsonValue();
}

QJsonValue directList(Store &store, const QJsonObject &p, const QString &uid,
                      const QDateTime &now) {
  const HotelMember m = answerer(store, p, uid);
  const QHash<QString, QString> names = typeNames(store, m.pid);
  QList<QJsonObject> rows = hotelRows(store, kRequests, m.pid);
  std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
    return str(a, "created_at") > str(b, "created_at");
  });
  QJsonArray out;
  for (const QJsonObject &r : rows) {
    // The stored time may or may not carry milliseconds, so both forms are tried. If neither fits,
    // the request is shown without a hold.
    QDateTime holdUntil = QDateTime::fromString(str(r, "hold_until"), Qt::ISODateWithMs);
    if (!holdUntil.isValid()) holdUntil = QDateTime::fromString(str(r, "hold_until"), Qt::ISODate);
    out.append(QJsonObject{{"id", str(r, "id")},
                           {"code", str(r, "code")},
                           {"type", names.value(str(r, "room_type_id"), u"—"_s)},
                           {"name", str(r, "name")},
                           {"phone", str(r, "phone")},
                           {"status", str(r, "status")},
                           {"from", str(r, "check_in")},
                           {"to", str(r, "check_out")},
                           {"created_at", str(r, "created_at")},
                           {"total", r.value(u"total"_s)},
                           {"hold", str(r, "status") == u"pending"_s && holdUntil.isValid() &&
                                        holdUntil > now}});
  }
  return out;
}

QJsonValue directAnswer(Store &store, const QJsonObject &p, const QString &uid,
                        const QDateTime &now, bool confirm) {
  // The request is looked up across hotels, and its own provider_id then decides where the caller
  // needs the right. A p_pid sent along has no influence.
  const auto row = store.row(kRequests, param(p, "p_req"));
  if (!row) notFound(u"الطلب غير موجود."_s);
  const HotelMember m =
      answerer(store, QJsonObject{{"p_pid", str(*row, "provider_id")}}, uid);
  Q_UNUSED(m);
  // The first answer stands: a confirmed request cannot be rejected later, nor the reverse.
  if (str(*row, "status") != u"pending"_s) refuseRule(u"تم الرد على هذا الطلب مسبقًا."_s);
  QJsonObject r = *row;
  // Only the request is marked. No stay is written here, so confirming does not by itself take a
  // night in typeNights().
  r.insert(u"status"_s, confirm ? u"confirmed"_s : u"rejected"_s);
  r.insert(u"decided_at"_s, isoTime(now));
  r.insert(u"decided_by"_s, uid);
  store.tx([&] { store.updateRow(kRequests, rowId(r), r); });
  return QJsonValue();
}

// --- channels

QJsonValue channelsGet(Store &store, const QJsonObject &p, const QString &uid) {
  const HotelMember m = editor(store, p, uid);
  QJsonArray channels, rooms;
  for (const QJsonObject &c : hotelRows(store, kChannels, m.pid))
    channels.append(QJsonObject{{"code", c.value(u"code"_s)},
                                {"hotel_id", c.value(u"hotel_id"_s)},
                                {"notes", c.value(u"notes"_s)}});
  for (const QJsonObject &r : hotelRows(store, kRoomMaps, m.pid))
    rooms.append(QJsonObject{{"code", r.value(u"code"_s)},
                             {"type_id", r.value(u"type_id"_s)},
                             {"room_id", r.value(u"room_id"_s)},
                             {"rate_id", r.value(u"rate_id"_s)}});
  return QJsonObject{{"channels", channels}, {"rooms", rooms}};
}

// Refuses a code outside kCodes, so the ids built from it keep to the known channels.
QString channelParam(const QJsonObject &p) {
  const QString code = textParam(p, "p_code");
  if (!kCodes.contains(code)) refuseInput(u"قناة غير معروفة."_s);
  return code;
}

QJsonValue channelSave(Store &store, const QJsonObject &p, const QString &uid) {
  const HotelMember m = editor(store, p, uid);
  const QString code = channelParam(p);
  // Hotel and channel together form the id, so there is one settings row for each pair and saving
  // again updates it.
  const QString id = m.pid + u':' + code;
  const QJsonObject row{{"id", id},
                        {"provider_id", m.pid},
                        {"code", code},
                        {"hotel_id", textParam(p, "p_hotel_id")},
                        {"notes", param(p, "p_notes")}};
  store.tx([&] {
    if (store.row(kChannels, id)) store.updateRow(kChannels, id, row);
    else store.insertRow(kChannels, row);
  });
  return QJsonValue();
}

QJsonValue channelMap(Store &store, const QJsonObject &p, const QString &uid) {
  const HotelMember m = editor(store, p, uid);
  const QString code = channelParam(p);
  const QString type = textParam(p, "p_type");
  // The type must belong to this hotel, though it may be inactive. Without this test a mapping
  // could point at another hotel's type.
  if (!typeNames(store, m.pid).contains(type)) notFound(u"نوع الغرفة غير موجود."_s);
  const QString id = m.pid + u':' + code + u':' + type;
  const QJsonObject row{{"id", id},
                        {"provider_id", m.pid},
                        {"code", code},
                        {"type_id", type},
                        {"room_id", textParam(p, "p_room")},
                        {"rate_id", textParam(p, "p_rate")}};
  store.tx([&] {
    if (store.row(kRoomMaps, id)) store.updateRow(kRoomMaps, id, row);
    else store.insertRow(kRoomMaps, row);
  });
  return QJsonValue();
}

// --- feeds

QJsonValue icalEnsure(Store &store, const QJsonObject &p, const QString &uid) {
  // Makes the missing feeds for each channel and active room type, then returns the hotel's feeds.
  // With 4 channels and 3 types the first call makes 12 and a second call none.
  const HotelMember m = editor(store, p, uid);
  const QList<QJsonObject> types = activeTypes(store, m.pid);
  store.tx([&] {
    // Read once before the loop; the rows added below cannot repeat, because each pair of channel
    // and type occurs once.
    const QList<QJsonObject> have = hotelRows(store, kFeeds, m.pid);
    for (const QString &code : kCodes)
      for (const QJsonObject &t : types) {
        const QString id = m.pid + u':' + code + u':' + str(t, "id");
        // An existing feed is left alone, since a new row would lose its import address and give
        // the channel a different token.
        if (std::any_of(have.begin(), have.end(),
                        [&id](const QJsonObject &f) { return str(f, "id") == id; }))
          continue;
        store.insertRow(kFeeds, QJsonObject{{"id", id},
                                            {"provider_id", m.pid},
                                            {"code", code},
                                            {"type_id", str(t, "id")},
                                            {"token", token()},
                                            {"url", QJsonValue()},
                                            {"status", QJsonValue()},
                                            {"error", QJsonValue()},
                                            {"last_sync_at", QJsonValue()},
                                            {"blocks", 0}});
      }
  });
  const QHash<QString, QString> names = typeNames(store, m.pid);
  QJsonArray out;
  for (const QString &code : kCodes)
    for (const QJsonObject &f : hotelRows(store, kFeeds, m.pid)) {
      // Feeds of a deactivated type are still listed, as typeNames() knows it; those of a type
      // that no longer exists are left out.
      if (str(f, "code") != code || !names.contains(str(f, "type_id"))) continue;
      QJsonObject shown = f;
      shown.remove(u"provider_id"_s);
      shown.insert(u"type"_s, names.value(str(f, "type_id")));
      out.append(shown);
    }
  return out;
}

QJsonValue icalSetUrl(Store &store, const QJsonObject &p, const QString &uid) {
  const auto feed = store.row(kFeeds, param(p, "p_feed"));
  if (!feed) notFound(u"الرابط غير موجود."_s);
  // Called for its refusal: the caller needs the settings right in the hotel that owns the feed.
  editor(store, QJsonObject{{"p_pid", str(*feed, "provider_id")}}, uid);
  const QString url = textParam(p, "p_url");
  if (!url.isEmpty()) {
    // Strict mode rejects an address with characters that would need encoding, where the default
    // mode would repair it. Whether the address can then be read is a separate question, put to
    // icalReach().
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty() ||
        (u.scheme() != u"http"_s && u.scheme() != u"https"_s))
      refuseInput(u"رابط الاستيراد يجب أن يبدأ بـ https:// أو http://"_s);
  }
  QJsonObject f = *feed;
  f.insert(u"url"_s, url.isEmpty() ? QJsonValue() : QJsonValue(url));
  // The last result spoke of the previous address, so it is cleared along with it.
  f.insert(u"status"_s, QJsonValue());
  f.insert(u"error"_s, QJsonValue());
  store.tx([&] {
    store.updateRow(kFeeds, rowId(f), f);
    // With a new address the old blocks stay until an import succeeds and replaces them; with an
    // empty one no import would ever clear them, and they would go on filling nights.
    if (url.isEmpty()) // nothing is imported any more
      for (const QJsonObject &b : store.rows(kBlocks))
        if (str(b, "feed_id") == rowId(f)) store.deleteRow(kBlocks, rowId(b));
  });
  return QJsonValue();
}

QJsonValue icalLogList(Store &store, const QJsonObject &p, const QString &uid) {
  const HotelMember m = editor(store, p, uid);
  QList<QJsonObject> rows = hotelRows(store, kLog, m.pid);
  std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
    return str(a, "at") > str(b, "at");
  });
  QJsonArray out;
  // Only the newest 200 entries are sent, which is why the sort comes first.
  for (const QJsonObject &r : rows.mid(0, 200))
    out.append(QJsonObject{{"kind", r.value(u"kind"_s)},
                           {"message", r.value(u"message"_s)},
                           {"at", r.value(u"at"_s)}});
  return out;
}

// Opens no transaction of its own: icalImport() calls it inside one, so the entry and the change
// it reports are stored together.
void addLog(Store &store, const QString &pid, const QString &kind, const QString &message,
            const QDateTime &now) {
  store.insertRow(kLog, QJsonObject{{"id", newUuid()},
                                    {"provider_id", pid},
                                    {"kind", kind},
                                    {"message", message},
                                    {"at", isoTime(now)}});
}

// --- occupancy of a room type, night by night

struct TypeNights {
  int rooms = 0;
  // Counts by the date of the night; a night that is absent has nothing taken.
  QHash<QDate, int> taken;
  // A type without rooms is never full, otherwise 0 taken of 0 rooms would block the whole year.
  // Overbooked nights count as full too.
  bool full(const QDate &night) const { return rooms > 0 && taken.value(night) >= rooms; }
};

// The type's rooms and the nights its stays, its closed rooms (and, unless
// left out, the blocks other feeds imported) take, from `from` on for the
// calendars' year.
TypeNights typeNights(const Store &store, const QString &pid, const QString &typeId,
                      const QDate &from, const QString &leaveOutFeed) {
  TypeNights t;
  // Maps every room of the hotel, not just those of this type, because stays and closures may name
  // only a room.
  QHash<QString, QString> roomType;
  for (const QJsonObject &r : hotelRows(store, u"hotel_rooms"_s, pid)) {
    roomType.insert(str(r, "id"), str(r, "room_type_id"));
    if (str(r, "room_type_id") == typeId) ++t.rooms;
  }
  const QDate until = from.addDays(kHorizonDays);
  QHash<QDate, QSet<QString>> staying; // the rooms a stay holds, night by night
  const auto take = [&](const QDate &in, const QDate &out, const QString &room = {}) {
    // A stay takes the nights from arrival up to, but not including, the day of departure, cut to
    // the horizon. With `from` on 10 March, a stay from 8 to 12 March takes the nights of 10 and
    // 11.
    for (QDate d = std::max(in, from); d.isValid() && d < std::min(out, until); d = d.addDays(1)) {
      ++t.taken[d];
      // Remembered so that the closures below do not count the same room twice. The stays must
      // therefore be gone through before the closures.
      if (!room.isEmpty()) staying[d].insert(room);
    }
  };
  for (const QJsonObject &s : hotelRows(store, u"hotel_stays"_s, pid)) {
    const QString status = str(s, "status");
    if (status == u"cancelled"_s || status == u"checked_out"_s) continue;
    // The type written on the stay has precedence; the room's type serves only stays without that
    // field.
    const QString type = s.contains(u"room_type_id"_s) ? str(s, "room_type_id")
                                                        : roomType.value(str(s, "room_id"));
    if (type != typeId) continue;
    take(dayOf(s, "check_in"), dayOf(s, "check_out"), str(s, "room_id"));
  }
  // A closed room is out of sale from its first closed night to its last (or
  // for good), unless a stay holds it that night already.
  for (const QJsonObject &c : hotelRows(store, u"hotel_room_closures"_s, pid)) {
    const QString room = str(c, "room_id");
    if (!roomType.contains(room) || roomType.value(room) != typeId) continue;
    const QDate first = dayOf(c, "from_date");
    const QJsonValue last = c.value("to_date"_L1);
    // to_date is the last closed night and so is included, hence the extra day. A closure without
    // one runs to the end of the horizon.
    const QDate end = last.isNull() || last.isUndefined() ? until : dayOf(c, "to_date").addDays(1);
    for (QDate d = std::max(first, from); d.isValid() && d < std::min(end, until); d = d.addDays(1))
      if (!staying.value(d).contains(room)) ++t.taken[d];
  }
  for (const QJsonObject &f : hotelRows(store, kFeeds, pid)) {
    // The caller leaves out its own feed. On export a channel would otherwise get its own bookings
    // back as closed nights; on import they would clash with themselves.
    if (str(f, "type_id") != typeId || str(f, "id") == leaveOutFeed) continue;
    for (const QJsonObject &b : store.rows(kBlocks))
      if (str(b, "feed_id") == str(f, "id")) take(dayOf(b, "start"), dayOf(b, "end"));
  }
  return t;
}

// --- iCalendar text

QByteArray escapeText(const QString &text) {
  QString t = text;
  // The backslash has to come first, or the ones added for semicolons and commas would be doubled.
  // "A, B" becomes "A\, B".
  t.replace(u'\\', u"\\\\"_s).replace(u';', u"\\;"_s).replace(u',', u"\\,"_s);
  // CRLF is replaced before its two halves, so that one line break does not become two.
  t.replace(u"\r\n"_s, u"\\n"_s).replace(u'\n', u"\\n"_s).replace(u'\r', u"\\n"_s);
  // No other control character is text in a calendar: it is left out.
  t.removeIf([](QChar c) { return (c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F; });
  return t.toUtf8();
}

QString unescapeText(const QString &text) {
  QString out;
  // One pass from left to right, so an escaped backslash followed by n gives a backslash and an n,
  // not a line break. Replacing the pairs one kind after another would confuse the two. A lone
  // backslash at the end is kept.
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != u'\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const QChar next = text[++i];
    out += (next == u'n' || next == u'N') ? QChar(u'\n') : next;
  }
  return out;
}

// One content line, folded so that no line passes 75 octets (a UTF-8
// sequence is never split), each ending in CRLF.
void putLine(QByteArray &out, const QByteArray &line) {
  qsizetype at = 0;
  int limit = 75;
  while (line.size() - at > limit) {
    qsizetype cut = at + limit;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut steps back to its first
    // byte. The line must be valid UTF-8: then the step is at most three bytes and each round
    // moves on.
    while (cut > at && (uchar(line[cut]) & 0xC0) == 0x80)
      --cut;
    out += line.mid(at, cut - at);
    out += "\r\n ";
    at = cut;
    // A line of 200 ASCII bytes is thus written in pieces of 75, 74 and 51.
    limit = 74; // the leading space counts
  }
  out += line.mid(at);
  out += "\r\n";
}

QString icalDate(const QDate &d) {
  return d.toString(u"yyyyMMdd"_s);
}

} // namespace

// Every line goes through putLine(), which does the folding and the line ends, while escapeText()
// treats only free text. An event's end is the day after its last night, as DTEND excludes its own
// date. The caller must give valid dates.
QByteArray writeIcal(const QString &name, const QList<IcalEvent> &events, const QDateTime &now) {
  QByteArray out;
  putLine(out, "BEGIN:VCALENDAR");
  putLine(out, "VERSION:2.0");
  putLine(out, "PRODID:-//Velmora//Channel calendar//AR");
  putLine(out, "CALSCALE:GREGORIAN");
  putLine(out, "METHOD:PUBLISH");
  putLine(out, "X-WR-CALNAME:" + escapeText(name));
  // The Z marks UTC, so the time is converted before it is formatted.
  const QByteArray stamp = now.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_s).toLatin1();
  for (const IcalEvent &e : events) {
    putLine(out, "BEGIN:VEVENT");
    putLine(out, "UID:" + escapeText(e.uid));
    putLine(out, "DTSTAMP:" + stamp);
    putLine(out, "DTSTART;VALUE=DATE:" + icalDate(e.start).toLatin1());
    putLine(out, "DTEND;VALUE=DATE:" + icalDate(e.end).toLatin1());
    putLine(out, "SUMMARY:" + escapeText(e.summary));
    putLine(out, "TRANSP:OPAQUE");
    putLine(out, "END:VEVENT");
  }
  putLine(out, "END:VCALENDAR");
  return out;
}

std::optional<QList<IcalEvent>> readIcal(const QByteArray &bytes) {
  // Unfold: a line break followed by a space or a tab continues the line.
  QString text = QString::fromUtf8(bytes);
  // Line ends are made uniform first, so that a fold is always a line feed followed by a space or
  // a tab.
  text.replace(u"\r\n"_s, u"\n"_s);
  text.replace(u"\n "_s, QString()).replace(u"\n\t"_s, QString());
  const QStringList lines = text.split(u'\n');
  // nullopt means the bytes are no calendar at all. A calendar without events gives an empty list,
  // and icalImport() treats the two differently: the first keeps the old blocks, the second clears
  // them.
  if (!std::any_of(lines.begin(), lines.end(),
                   [](const QString &l) { return l.trimmed() == u"BEGIN:VCALENDAR"_s; }))
    return std::nullopt;
  const auto dateOf = [](const QString &value) {
    // A value with a time keeps only its date: "20250310T140000Z" reads as 10 March, with no zone
    // applied.
    return QDate::fromString(value.left(8), u"yyyyMMdd"_s);
  };
  QList<IcalEvent> out;
  std::optional<IcalEvent> e;
  for (const QString &raw : lines) {
    const QString line = raw.trimmed();
    if (line == u"BEGIN:VEVENT"_s) {
      e = IcalEvent{};
      continue;
    }
    // Lines outside an event, such as the calendar's own name, are skipped.
    if (!e) continue;
    if (line == u"END:VEVENT"_s) {
      // An event without a readable start is dropped. Without a readable end it is taken as one
      // night, and one that ends on or before its start is dropped as well.
      if (e->start.isValid()) {
        if (!e->end.isValid()) e->end = e->start.addDays(1);
        if (e->end > e->start) out.append(*e);
      }
      e.reset();
      continue;
    }
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0) continue;
    // Parameters are cut off the name, so "DTSTART;VALUE=DATE:20250310" is read as DTSTART with
    // the value 20250310.
    const QString name = line.left(colon).section(u';', 0, 0).toUpper();
    const QString value = line.mid(colon + 1);
    if (name == u"DTSTART"_s) e->start = dateOf(value);
    else if (name == u"DTEND"_s) e->end = dateOf(value);
    else if (name == u"UID"_s) e->uid = unescapeText(value);
    else if (name == u"SUMMARY"_s) e->summary = unescapeText(value);
  }
  return out;
}

std::optional<QByteArray> icalExport(Store &store, const QString &token, const QDateTime &now) {
  for (const QJsonObject &f : store.rows(kFeeds)) {
    // An empty token matches no feed, even one stored without a token.
    if (str(f, "token") != token || token.isEmpty()) continue;
    const QString pid = str(f, "provider_id");
    // The day is taken at a fixed two hours ahead of UTC: at 23:00 UTC on 9 March it is already
    // the 10th. icalImport() does the same, so both begin on the same night.
    const QDate today = now.toUTC().addSecs(2 * 3600).date();
    const TypeNights nights = typeNights(store, pid, str(f, "type_id"), today, rowId(f));
    QList<IcalEvent> events;
    // The length must stay equal to kHorizonDays, since typeNights() counts nothing beyond it and
    // later nights would look free.
    for (QDate d = today; d < today.addDays(366); d = d.addDays(1)) {
      if (!nights.full(d)) continue;
      // Neighbouring full nights join into one event. Full nights on 10, 11 and 13 March give two
      // events, 10 to 12 and 13 to 14.
      if (!events.isEmpty() && events.last().end == d) {
        events.last().end = d.addDays(1);
      } else {
        events.append({d, d.addDays(1), {}, u"Not available"_s});
      }
    }
    for (IcalEvent &e : events)
      e.uid = token.left(12) + u'-' + icalDate(e.start) + u"@velmora"_s;
    QString hotel;
    for (const QJsonObject &p : store.rows(u"providers"_s))
      if (str(p, "id") == pid) hotel = str(p, "name");
    const QString type = typeNames(store, pid).value(str(f, "type_id"));
    return writeIcal(hotel + u", "_s + type, events, now);
  }
  return std::nullopt;
}

QList<IcalSource> icalSources(Store &store, const QString &pid, const QString &uid) {
  const HotelMember m = editor(store, QJsonObject{{"p_pid", pid}}, uid);
  QList<IcalSource> out;
  // Feeds without an address have nothing to import.
  for (const QJsonObject &f : hotelRows(store, kFeeds, m.pid))
    if (!str(f, "url").isEmpty()) out.append({rowId(f), str(f, "url")});
  return out;
}

// Judges the address by its text and fetches nothing. A path or a file address without a host is
// File, http or https to this machine is Loopback, and the rest is Refused.
IcalReach icalReach(const QString &url) {
  if (url.startsWith(u'/')) return IcalReach::File;
  const QUrl u(url);
  if (u.scheme() == u"file"_s) return u.host().isEmpty() ? IcalReach::File : IcalReach::Refused;
  if (u.scheme() != u"http"_s && u.scheme() != u"https"_s) return IcalReach::Refused;
  const QString host = u.host();
  if (host == u"localhost"_s) return IcalReach::Loopback;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback() ? IcalReach::Loopback : IcalReach::Refused;
}

// Stores the result of one fetch. Without bytes, `failure` says why; with them, the calendar
// replaces all blocks of the feed. The feed row and the log record the outcome in either case.
void icalImport(Store &store, const QString &feedId, const std::optional<QByteArray> &bytes,
                const QString &failure, const QDateTime &now) {
  const auto row = store.row(kFeeds, feedId);
  // The feed may have gone since its address was listed; then there is nothing to update.
  if (!row) return;
  QJsonObject f = *row;
  const QString pid = str(f, "provider_id");
  const QString type = typeNames(store, pid).value(str(f, "type_id"));
  const QString where = kChannelNames.value(str(f, "code")) + u" · "_s + type;
  const std::optional<QList<IcalEvent>> events = bytes ? readIcal(*bytes) : std::nullopt;
  store.tx([&] {
    f.insert(u"last_sync_at"_s, isoTime(now));
    if (!events) {
      const QString why = bytes ? u"الملف ليس تقويم iCal."_s : failure;
      f.insert(u"status"_s, u"error"_s);
      f.insert(u"error"_s, why);
      store.updateRow(kFeeds, feedId, f);
      addLog(store, pid, u"error"_s, u"فشل الاستيراد من "_s + where + u": "_s + why, now);
      // Leaves the lambda only. The blocks of the last good import stay, so a failed fetch does
      // not open nights that a channel has sold.
      return;
    }
    // The calendar is a full list, so a booking missing from it was dropped by the channel;
    // clearing first lets its nights go.
    for (const QJsonObject &b : store.rows(kBlocks))
      if (str(b, "feed_id") == feedId) store.deleteRow(kBlocks, rowId(b));
    const QDate today = now.toUTC().addSecs(2 * 3600).date();
    // Counted once, without this feed, before its events are stored. The events are thus held
    // against stays, closures and other feeds, not against one another.
    const TypeNights before = typeNights(store, pid, str(f, "type_id"), today, feedId);
    int conflicts = 0;
    for (const IcalEvent &e : *events) {
      store.insertRow(kBlocks, QJsonObject{{"id", newUuid()},
                                           {"provider_id", pid},
                                           {"feed_id", feedId},
                                           {"start", e.start.toString(Qt::ISODate)},
                                           {"end", e.end.toString(Qt::ISODate)},
                                           {"uid", e.uid},
                                           {"summary", e.summary}});
      QList<QDate> full;
      // Only the nights from today to the end of the horizon are tested, while the block keeps the
      // event's full dates.
      const QDate end = std::min(e.end, today.addDays(kHorizonDays));
      for (QDate d = std::max(e.start, today); d < end; d = d.addDays(1))
        if (before.full(d)) full.append(d);
      if (full.isEmpty()) continue;
      // Counts bookings, not nights: one that meets three full nights is one conflict and one log
      // entry. The block is stored all the same, as the channel has already sold it.
      ++conflicts;
      addLog(store, pid, u"conflict"_s,
             u"%1 باعت %2 → %3 و%4 ممتلئة في %5 ليلة منها؛ راجع الحجوزات أو ألغِ الحجز عند المنصة."_s
                 .arg(kChannelNames.value(str(f, "code")), e.start.toString(Qt::ISODate),
                      e.end.toString(Qt::ISODate), type)
                 .arg(full.size()),
             now);
    }
    f.insert(u"status"_s, u"ok"_s);
    f.insert(u"error"_s, QJsonValue());
    f.insert(u"blocks"_s, events->size());
    store.updateRow(kFeeds, feedId, f);
    addLog(store, pid, u"info"_s,
           u"استيراد %1: %2 فترة محجوزة"_s.arg(where).arg(events->size()) +
               (conflicts ? u"، %1 تعارض"_s.arg(conflicts) : QString()),
           now);
  });
}

// A name found in none of these gives nullopt before the caller is looked at. Confirm and reject
// share one handler and differ only in the last argument.
std::optional<QJsonValue> directProcedure(Store &store, const QString &name,
                                          const QJsonObject &params, const QString &uid,
                                          const QDateTime &now) {
  if (name == u"hotel_direct_get"_s) return directGet(store, params, uid);
  if (name == u"hotel_direct_save2"_s) return directSave(store, params, uid, now);
  if (name == u"hotel_direct_list"_s) return directList(store, params, uid, now);
  if (name == u"hotel_direct_confirm"_s) return directAnswer(store, params, uid, now, true);
  if (name == u"hotel_direct_reject"_s) return directAnswer(store, params, uid, now, false);
  if (name == u"hotel_channels_get"_s) return channelsGet(store, params, uid);
  if (name == u"hotel_channel_save"_s) return channelSave(store, params, uid);
  if (name == u"hotel_channel_map"_s) return channelMap(store, params, uid);
  if (name == u"hotel_ical_ensure"_s) return icalEnsure(store, params, uid);
  if (name == u"hotel_ical_set_url"_s) return icalSetUrl(store, params, uid);
  if (name == u"hotel_ical_log_list"_s) return icalLogList(store, params, uid);
  return std::nullopt;
}

void seedDirect(DemoHotel &hotel, const QString &pid, const QDateTime &now, quint64 seed) {
  // The draws depend on the seed alone, so the same seed and room types give the same guests'
  // data. An extra pick() in between would shift the draws that follow.
  std::mt19937_64 rng(seed ^ 0xD1EC7ULL);
  const auto pick = [&rng](int n) { return int(rng() % quint64(n)); };
  const QList<QJsonObject> types = hotel.tables.value(u"room_types"_s);
  // The first two types get the Booking.com imports and a later one the conflict, so at least
  // three are needed; with fewer, nothing at all is added.
  if (types.size() < 3) return;
  const QDate today = hotel.businessDate;
  const auto iso = [](const QDateTime &t) { return t.toUTC().toString(Qt::ISODateWithMs); };
  hotel.tables[kPages].append(QJsonObject{{"id", pid},
                                          {"provider_id", pid},
                                          {"on", true},
                                          {"slug", u"alwaha-hotel"_s},
                                          {"notice", 4},
                                          {"ahead", 120},
                                          {"message", u"شكرًا لحجزك، سنتواصل معك لتأكيد الطلب."_s},
                                          {"phone", u"0912345678"_s},
                                          {"address", u"طرابلس، شارع عمر المختار"_s}});
  const QStringList names{u"سارة المبروك"_s, u"علي الزوي"_s,   u"منى الفيتوري"_s, u"خالد بن عمران"_s,
                          u"هدى الترهوني"_s, u"يوسف الشريف"_s, u"ريم القماطي"_s};
  // Three waiting (one whose hold ran out), then answered ones.
  const QStringList statuses{u"pending"_s,   u"pending"_s,   u"pending"_s, u"confirmed"_s,
                             u"confirmed"_s, u"rejected"_s,  u"confirmed"_s};
  for (int i = 0; i < statuses.size(); ++i) {
    const QJsonObject &type = types[pick(int(types.size()))];
    const QDate in = today.addDays(3 + pick(40));
    const int nights = 1 + pick(5);
    // Requests lie 19 hours apart, starting two hours ago: 2, 21, 40 and so on.
    const QDateTime created = now.addSecs(-3600LL * (2 + i * 19));
    // The first two are held for six more hours. The third was made 40 hours ago with a one-hour
    // hold, so directList() shows it as pending without a hold.
    const bool held = statuses[i] == u"pending"_s && i < 2;
    hotel.tables[kRequests].append(QJsonObject{
        {"id", u"dr-%1"_s.arg(i + 1)},
        {"provider_id", pid},
        {"code", u"WB-%1"_s.arg(5201 + i)},
        {"room_type_id", type.value(u"id"_s)},
        {"name", names[i]},
        {"phone", u"09%1"_s.arg(10000000 + pick(89999999))},
        {"check_in", in.toString(Qt::ISODate)},
        {"check_out", in.addDays(nights).toString(Qt::ISODate)},
        {"total", type.value(u"price_per_night"_s).toDouble() * nights},
        {"status", statuses[i]},
        {"hold_until", iso(held ? now.addSecs(3600 * 6) : created.addSecs(3600))},
        {"created_at", iso(created)}});
  }
  hotel.tables[kChannels].append(QJsonObject{{"id", pid + u":booking"_s},
                                             {"provider_id", pid},
                                             {"code", u"booking"_s},
                                             {"hotel_id", u"8812345"_s},
                                             {"notes", u""_s}});
  // The id has the form channelMap() builds, so saving this mapping later updates the row and adds
  // no second one.
  hotel.tables[kRoomMaps].append(QJsonObject{{"id", pid + u":booking:"_s + types[1].value(u"id"_s).toString()},
                                             {"provider_id", pid},
                                             {"code", u"booking"_s},
                                             {"type_id", types[1].value(u"id"_s)},
                                             {"room_id", u"881234502"_s},
                                             {"rate_id", u"RACK-BB"_s}});
  // The channels' own calendars, served by the stand-in itself on loopback
  // ("@origin" is its address): Booking.com imports two room types, one of
  // them failed at its last try; Airbnb one, with a booking on the nights
  // its type is fullest, over a stay of the hotel.
  QHash<QString, QString> typeOfRoom;
  QHash<QString, int> roomsOfType;
  for (const QJsonObject &r : hotel.tables.value(u"hotel_rooms"_s)) {
    typeOfRoom.insert(str(r, "id"), str(r, "room_type_id"));
    ++roomsOfType[str(r, "room_type_id")];
  }
  QHash<std::pair<QString, QDate>, int> taken;
  for (const QJsonObject &st : hotel.tables.value(u"hotel_stays"_s)) {
    if (str(st, "status") == u"cancelled"_s || str(st, "status") == u"checked_out"_s) continue;
    const QString type = typeOfRoom.value(str(st, "room_id"));
    // Only nights from tomorrow and within 60 days count, so the conflict falls on a night still
    // to come.
    for (QDate d = std::max(dayOf(st, "check_in"), today.addDays(1));
         d.isValid() && d < dayOf(st, "check_out") && d < today.addDays(60); d = d.addDays(1))
      ++taken[{type, d}];
  }
  // These stand if no stay qualifies below: the third type, nine days from today.
  int clashType = 2;
  QDate clashNight = today.addDays(9);
  double fullest = -1;
  for (auto it = taken.cbegin(); it != taken.cend(); ++it) {
    const int t = int(std::find_if(types.begin(), types.end(), [&](const QJsonObject &x) {
                        return str(x, "id") == it.key().first;
                      }) - types.begin());
    // Share of the type's rooms in use, so 3 of 4 rooms (0.75) beats 4 of 8 (0.5). The lower bound
    // of 1 avoids dividing by zero for a type without rooms.
    const double share = double(it.value()) / std::max(1, roomsOfType.value(it.key().first));
    // The first two types are kept for Booking.com, and a type that is not found has the index
    // types.size(); both are passed over. Of equal shares the earlier night wins.
    if (t < 2 || t >= types.size() || share < fullest ||
        (share == fullest && it.key().second >= clashNight))
      continue;
    fullest = share;
    clashType = t;
    clashNight = it.key().second;
  }
  // Besides returning the address, this adds the calendar file to the demo hotel, so it must be
  // called once for each calendar. A negative first number stands for the night chosen for the
  // conflict.
  const auto calendar = [&](const QString &name, const QList<std::pair<int, int>> &stays) {
    // Each booking as (first night from today, nights).
    const QString path = pid + u"/"_s + name + u".ics"_s;
    QList<IcalEvent> events;
    for (const auto &[from, nights] : stays) {
      const QDate first = from < 0 ? clashNight : today.addDays(from);
      events.append({first, first.addDays(nights), name + u"-"_s + icalDate(first) + u"@channel"_s,
                     u"Reserved"_s});
    }
    hotel.files.append({u"channel-calendars"_s, path, u"text/calendar"_s,
                        writeIcal(name, events, now)});
    return u"@origin/storage/v1/object/public/channel-calendars/"_s + path;
  };
  for (const QString &code : kCodes)
    for (int t = 0; t < types.size(); ++t) {
      // The ids have the form icalEnsure() uses, so it recognises these feeds and does not make
      // them again.
      QJsonObject feed{{"id", pid + u':' + code + u':' + types[t].value(u"id"_s).toString()},
                       {"provider_id", pid},
                       {"code", code},
                       {"type_id", types[t].value(u"id"_s)},
                       {"token", QString::number(rng(), 16) + QString::number(rng(), 16)},
                       {"url", QJsonValue()},
                       {"status", QJsonValue()},
                       {"error", QJsonValue()},
                       {"last_sync_at", QJsonValue()},
                       {"blocks", 0}};
      if (code == u"booking"_s && t < 2) {
        feed.insert(u"url"_s, t == 0 ? calendar(u"booking-1"_s, {{5, 2}, {12, 3}, {20, 1}})
                                     : calendar(u"booking-2"_s, {{3, 2}, {16, 4}}));
        feed.insert(u"status"_s, t == 0 ? u"ok"_s : u"error"_s);
        // Must match the number of bookings given to calendar() above, as an import would store
        // that count; the failed feed has none.
        feed.insert(u"blocks"_s, t == 0 ? 3 : 0);
        feed.insert(u"last_sync_at"_s, iso(now.addSecs(-60 * 14)));
        if (t == 1) feed.insert(u"error"_s, u"تعذّر قراءة الرابط (503)."_s);
      }
      if (code == u"airbnb"_s && t == clashType) {
        feed.insert(u"url"_s, calendar(u"airbnb-1"_s, {{-1, 2}, {25, 2}}));
        feed.insert(u"status"_s, u"ok"_s);
        feed.insert(u"blocks"_s, 2);
        feed.insert(u"last_sync_at"_s, iso(now.addSecs(-60 * 95)));
      }
      hotel.tables[kFeeds].append(feed);
    }
  const QString single = types[0].value(u"name"_s).toString();
  const QString family = types[clashType].value(u"name"_s).toString();
  // The minutes repeat the last_sync_at of the feeds above, 14 for Booking.com and 95 for Airbnb,
  // so that the log and the feeds tell the same story.
  const QList<std::tuple<const char *, QString, int>> log = {
      {"info", u"استيراد Booking.com · %1: 3 فترات محجوزة"_s.arg(single), 14},
      {"error", u"فشل الاستيراد من Booking.com · %1: تعذّر قراءة الرابط"_s.arg(types[1].value(u"name"_s).toString()), 14},
      {"conflict", u"Airbnb باعت %1 → %2 و%3 ممتلئة في ليلة واحدة منها؛ راجع الحجوزات أو ألغِ الحجز عند المنصة."_s
                       .arg(clashNight.toString(Qt::ISODate), clashNight.addDays(2).toString(Qt::ISODate), family), 95},
      {"info", u"استيراد Airbnb · %1: فترة محجوزة واحدة، تعارض واحد"_s.arg(family), 95},
  };
  int entry = 0;
  for (const auto &[kind, message, minutes] : log)
    hotel.tables[kLog].append(QJsonObject{{"id", pid + u":log:"_s + QString::number(++entry)},
                                          {"provider_id", pid},
                                          {"kind", QString::fromLatin1(kind)},
                                          {"message", message},
                                          {"at", iso(now.addSecs(-60LL * minutes))}});
}

} // namespace standin
