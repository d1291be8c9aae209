/*
 * Serves the hotel's side of the marketplace: listing, room types, contract, availability,
 * bookings and wallet. marketplaceProcedure builds a Market for one call and picks the method by
 * name; a method that writes first resolves the caller and checks the input, then stores the
 * changed row inside store.tx, and refusals are thrown. marketplaceBeforeRest guards direct table
 * requests to the same data. Around a PATCH of bookings, marketplaceAccepting must run before the
 * write and marketplaceAccepted after it, with the ids the first one returned. seedMarketplace
 * fills these tables for the demo hotel and needs its room types to be there already.
 */
#include "standin_marketplace.h"

#include "demo_hotel.h"
#include "demo_logo.h"
#include "http_server.h"
#include "rest_engine.h"
#include "standin_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace standin {

namespace {

const QString kProperties = u"zv_properties"_s;
const QString kBalances = u"provider_balances"_s;
const QString kAccounts = u"provider_bank_accounts"_s;
const QString kChanges = u"provider_bank_change_requests"_s;
const QString kWithdrawals = u"withdrawal_requests"_s;
const QString kPlatform = u"platform_settings"_s;
const QString kContracts = u"provider_contracts"_s;
const QString kDocs = u"provider_verification_docs"_s;
// listing(), availability() and the end of seedMarketplace spell this table's name out, so a
// rename has to reach them too.
const QString kTypes = u"room_types"_s;

// A missing key or a value that is not text gives an empty string, so comparisons with a status or
// an id simply fail for such rows.
QString str(const QJsonObject &r, const char *key) {
  return r.value(QLatin1String(key)).toString();
}

// Putting an undefined value into a QJsonObject leaves the key out; turning it into null keeps the
// key in the answer.
QJsonValue orNull(const QJsonValue &v) {
  return v.isUndefined() ? QJsonValue() : v;
}

// Meant for tables where a hotel has a single row; if there are more, the first one in store order
// counts.
std::optional<QJsonObject> firstOf(const Store &store, const QString &table, const QString &pid) {
  const QList<QJsonObject> rows = hotelRows(store, table, pid);
  if (rows.isEmpty()) return std::nullopt;
  return rows.first();
}

// Throws when the hotel has no row, so callers can use the result without checking it.
QJsonObject provider(const Store &store, const QString &pid) {
  const auto row = rowById(store, u"providers"_s, pid);
  if (!row) notFound(u"الفندق غير موجود."_s);
  return *row;
}

// The rate may be stored as a number or as text. A missing or unreadable one counts as 0, which
// means no commission is taken off.
double commissionRate(const Store &store, const QString &pid) {
  const QJsonValue v = provider(store, pid).value("commission_rate"_L1);
  return v.isString() ? v.toString().toDouble() : v.toDouble();
}

// The listing may be changed by the owner and whoever holds the settings right.
HotelMember listingEditor(const Store &store, const QJsonObject &params, const QString &uid) {
  const HotelMember m = hotelCaller(store, params, uid);
  if (!memberMay(store, m, u"set"_s))
    deny(u"يغيّرها المالك أو من له صلاحية الإعدادات."_s);
  return m;
}

// The wallet is the owner's.
HotelMember walletOwner(const Store &store, const QJsonObject &params, const QString &uid) {
  // Wallet procedures name the hotel in p_provider_id, so it is handed to hotelCaller under p_pid.
  const HotelMember m =
      hotelCaller(store, QJsonObject{{"p_pid", params.value("p_provider_id"_L1)}}, uid);
  if (!m.owner) deny(u"المحفظة متاحة لمالك الفندق فقط."_s);
  return m;
}

// The check-out day is not a night of the stay: check-in on the 10th and check-out on the 12th
// cover the 10th and the 11th. left(10) cuts the date out of a full timestamp, and a row with an
// unreadable date covers no night.
bool overlaps(const QJsonObject &r, const QDate &night) {
  const QDate in = QDate::fromString(str(r, "check_in").left(10), Qt::ISODate);
  const QDate out = QDate::fromString(str(r, "check_out").left(10), Qt::ISODate);
  return in.isValid() && out.isValid() && in <= night && night < out;
}

// Lives for one procedure call. All times written during that call come from the same now_, so
// fields stamped together are equal.
class Market {
public:
  Market(Store &store, const QJsonObject &params, QString uid, QDateTime now)
      : store_(store), p_(params), uid_(std::move(uid)), now_(std::move(now)) {}

  // Open to members without the settings right, since it changes nothing. It joins the provider
  // row, the settings, the property and the room types; a hotel without a property row gets null
  // for "property" and an empty photo list.
  QJsonValue listing() {
    const HotelMember m = hotelCaller(store_, p_, uid_);
    const QJsonObject prov = provider(store_, m.pid);
    const auto settings = firstOf(store_, u"hotel_system_settings"_s, m.pid);
    const auto prop = firstOf(store_, kProperties, m.pid);
    QJsonArray types;
    const QList<QJsonObject> rooms = hotelRows(store_, u"hotel_rooms"_s, m.pid);
    for (const QJsonObject &t : hotelRows(store_, u"room_types"_s, m.pid)) {
      const QString id = str(t, "id");
      // Counts the room rows that point to this type. "total" below is the figure stored on the
      // type itself, and the two may differ.
      const int numbered = int(std::count_if(rooms.begin(), rooms.end(), [&](const QJsonObject &r) {
        return str(r, "room_type_id") == id;
      }));
      // Fields a type row lacks fall back to defaults: approved, active, accepting, check-in at
      // 14:00 and check-out at 12:00.
      types.append(QJsonObject{{"id", id},
                               {"name", t.value("name"_L1)},
                               {"description", orNull(t.value("description"_L1))},
                               {"approval", t.value("zv_approval"_L1).toString(u"approved"_s)},
                               {"reason", orNull(t.value("zv_reason"_L1))},
                               {"price", t.value("price_per_night"_L1)},
                               {"capacity", t.value("capacity"_L1)},
                               {"children", t.value("children"_L1).toInt()},
                               {"rooms", numbered},
                               {"total", orNull(t.value("total_rooms"_L1))},
                               {"active", t.value("is_active"_L1).toBool(true)},
                               {"accepting", t.value("zv_accepting"_L1).toBool(true)},
                               {"photos", t.value("zv_photos"_L1).toArray()},
                               {"checkin", t.value("zv_checkin"_L1).toString(u"14:00"_s)},
                               {"checkout", t.value("zv_checkout"_L1).toString(u"12:00"_s)}});
    }
    // The defaults differ on purpose of the later test: a missing accepting flag counts as yes,
    // while a missing property or approval counts as not approved. Visibility needs both of these
    // and an active provider.
    const bool accepting = prov.value("accepting_bookings"_L1).toBool(true);
    const bool approved = prop && str(*prop, "approval") == "approved"_L1;
    // Copies named keys, so the row's id and provider_id stay out of the answer, and a key the row
    // lacks is sent as null.
    QJsonObject propOut;
    if (prop)
      for (const char *k : {"city", "description", "address", "approval", "reason", "stars", "lat",
                            "lng", "amenities"})
        propOut.insert(QLatin1String(k), orNull(prop->value(QLatin1String(k))));
    return QJsonObject{
        {"provider",
         QJsonObject{{"name", prov.value("name"_L1)},
                     {"status", prov.value("status"_L1)},
                     {"city", settings ? orNull(settings->value("city"_L1)) : QJsonValue()},
                     {"reason", orNull(prov.value("status_reason"_L1))},
                     {"accepting", accepting},
                     {"property_type", prov.value("property_type"_L1)}}},
        {"property", prop ? QJsonValue(propOut) : QJsonValue()},
        {"visible", accepting && approved && str(prov, "status") == "active"_L1},
        {"window", prov.value("answer_window"_L1).toInt(180)},
        {"photos", prop ? prop->value("photos"_L1).toArray() : QJsonArray()},
        {"types", types}};
  }

  QJsonValue setAccepting() {
    const HotelMember m = listingEditor(store_, p_, uid_);
    const QJsonValue on = p_.value("p_on"_L1);
    // Takes a real boolean; the text "true" or the number 1 is refused, so a malformed call cannot
    // switch bookings off by reading as false.
    if (!on.isBool()) refuseInput(u"p_on: true أو false"_s);
    // The whole row is read, changed and written back, which keeps the provider's other fields.
    QJsonObject prov = provider(store_, m.pid);
    prov.insert("accepting_bookings", on.toBool());
    prov.insert("updated_at", isoTime(now_));
    store_.tx([&] { store_.updateRow(u"providers"_s, m.pid, prov); });
    return QJsonValue();
  }

  // Gives the values that setCancellation and setDiscounts write. A hotel that has chosen no
  // policy reads as no_refund.
  QJsonValue extra() {
    const HotelMember m = hotelCaller(store_, p_, uid_);
    const QJsonObject prov = provider(store_, m.pid);
    return QJsonObject{{"policy", prov.value("cancellation_policy"_L1).toString(u"no_refund"_s)},
                       {"days", orNull(prov.value("cancellation_free_days"_L1))},
                       {"types", typeExtras(m.pid)}};
  }

  QJsonArray typeExtras(const QString &pid) const {
    QJsonArray out;
    for (const QJsonObject &t : hotelRows(store_, kTypes, pid))
      out.append(QJsonObject{{"id", str(t, "id")},
                             {"discount", orNull(t.value("zv_discount"_L1))},
                             {"starts", orNull(t.value("zv_starts"_L1))},
                             {"ends", orNull(t.value("zv_ends"_L1))},
                             {"bedrooms", orNull(t.value("bedrooms"_L1))},
                             {"bathrooms", orNull(t.value("bathrooms"_L1))}});
    return out;
  }

  // Stores the policy and its day count together, so that they cannot contradict each other.
  QJsonValue setCancellation() {
    const HotelMember m = listingEditor(store_, p_, uid_);
    const QString policy = textParam(p_, "p_policy");
    if (policy != "no_refund"_L1 && policy != "free_anytime"_L1 && policy != "free_before_days"_L1)
      refuseInput(u"سياسة إلغاء غير معروفة."_s);
    // p_days matters for free_before_days alone. It must be a whole number from 1 up: toInt()
    // gives 0 for 2.5, which is refused along with 0 and text.
    const QJsonValue days = p_.value("p_days"_L1);
    if (policy == "free_before_days"_L1 && (!days.isDouble() || days.toInt() < 1))
      refuseInput(u"يرجى إدخال عدد أيام صحيح لسياسة الإلغاء المجاني"_s);
    QJsonObject prov = provider(store_, m.pid);
    prov.insert("cancellation_policy", policy);
    // The other policies write null, so a day count from an earlier free_before_days does not
    // linger.
    prov.insert("cancellation_free_days", policy == "free_before_days"_L1 ? days : QJsonValue());
    store_.tx([&] { store_.updateRow(u"providers"_s, m.pid, prov); });
    return QJsonValue();
  }

  // Sets one offer period for the listed types, each with its own percentage. Types that p_items
  // does not name keep the discount they had.
  QJsonValue setDiscounts() {
    const HotelMember m = listingEditor(store_, p_, uid_);
    // An absent or unreadable date is invalid and treated as not given. The start may stay open;
    // the end is required as soon as one percentage is above 0.
    const QDate starts = QDate::fromString(textParam(p_, "p_starts"), Qt::ISODate);
    const QDate ends = QDate::fromString(textParam(p_, "p_ends"), Qt::ISODate);
    if (starts.isValid() && ends.isValid() && starts > ends)
      refuseInput(u"تاريخ بداية العرض بعد تاريخ انتهائه"_s);
    QHash<QString, double> percents;
    for (const QJsonValue &v : p_.value("p_items"_L1).toArray()) {
      const QJsonObject item = v.toObject();
      // A percentage that is missing or not a number reads as 0 and so ends that type's discount.
      // 90 is accepted and 91 refused, and if an id appears twice the later item wins.
      const double pct = item.value("percent"_L1).toDouble();
      if (pct < 0 || pct > 90) refuseInput(u"نسبة الخصم يجب أن تكون بين 0 و90%"_s);
      percents.insert(str(item, "id"), pct);
    }
    const bool any = std::any_of(percents.begin(), percents.end(), [](double v) { return v > 0; });
    if (any && !ends.isValid()) refuseInput(u"يرجى تحديد تاريخ انتهاء العرض («إلى ليلة»)"_s);
    store_.tx([&] {
      // Walking the hotel's own types, not the ids sent, means that an id of another hotel's type
      // matches nothing and is ignored.
      for (QJsonObject t : hotelRows(store_, kTypes, m.pid)) {
        if (!percents.contains(str(t, "id"))) continue;
        const double pct = percents.value(str(t, "id"));
        // With 0 percent both dates become null, whatever period came with the call, so no period
        // outlives its discount.
        t.insert("zv_discount", pct);
        t.insert("zv_starts", pct > 0 && starts.isValid() ? QJsonValue(starts.toString(Qt::ISODate)) : QJsonValue());
        t.insert("zv_ends", pct > 0 && ends.isValid() ? QJsonValue(ends.toString(Qt::ISODate)) : QJsonValue());
        store_.updateRow(kTypes, str(t, "id"), t);
      }
    });
    return QJsonValue();
  }

  // A type of another hotel gets the same answer as an unknown id, so the reply does not reveal
  // that it exists. Callers must have resolved the member first.
  QJsonObject ownType(const HotelMember &m) const {
    const auto t = rowById(store_, kTypes, textParam(p_, "p_id"));
    if (!t || str(*t, "provider_id") != m.pid) notFound(u"نوع الغرفة غير موجود."_s);
    return *t;
  }

  // Deletes a type that nothing refers to; one in use can be hidden with typeFlags instead.
  QJsonValue deleteType() {
    const HotelMember m = listingEditor(store_, p_, uid_);
    const QJsonObject t = ownType(m);
    const QString id = str(t, "id");
    // Looks at rows in any status, so even a cancelled booking or a finished stay keeps the type
    // alive and its room_type_id resolvable.
    const auto uses = [&](const QString &table) {
      const QList<QJsonObject> rows = hotelRows(store_, table, m.pid);
      return std::any_of(rows.begin(), rows.end(),
                         [&](const QJsonObject &r) { return str(r, "room_type_id") == id; });
    };
    if (uses(u"hotel_rooms"_s) || uses(u"bookings"_s) || uses(u"hotel_stays"_s))
      refuseRule(u"IN_USE: rooms or bookings refer to this type"_s);
    store_.tx([&] { store_.deleteRow(kTypes, id); });
    return QJsonValue();
  }

  QJsonValue typeFlags() {
    const HotelMember m = listingEditor(store_, p_, uid_);
    QJsonObject t = ownType(m);
    const QJsonValue active = p_.value("p_active"_L1), accepting = p_.value("p_accepting"_L1);
    // A flag that is absent or not a boolean leaves the stored value alone, so one can be sent
    // without the other. The type's approval is not touched.
    if (active.isBool()) t.insert("is_active", active.toBool());
    if (accepting.isBool()) t.insert("zv_accepting", accepting.toBool());
    store_.tx([&] { store_.updateRow(kTypes, str(t, "id"), t); });
    return QJsonValue();
  }

  // Creates a type when p_id is null or absent and edits the hotel's own type otherwise. The
  // editable fields are overwritten as a set, so a caller must send them all: leaving out
  // p_photos, for example, empties the photo list.
  QJsonValue saveType() {
    const HotelMember m = listingEditor(store_, p_, uid_);
    const QString name = textParam(p_, "p_name").trimmed();
    const double price = p_.value("p_price"_L1).toDouble();
    const int cap = p_.value("p_cap"_L1).toInt();
    if (name.isEmpty()) refuseInput(u"اكتب اسم النوع"_s);
    // A missing or non-numeric price reads as 0 and is refused here as well.
    if (!(price > 0)) refuseInput(u"اكتب سعرًا صحيحًا"_s);
    if (cap < 1) refuseInput(u"السعة 1 على الأقل"_s);
    const bool fresh = p_.value("p_id"_L1).isNull() || p_.value("p_id"_L1).isUndefined();
    // For an edit, ownType() returns the stored row, so fields not set below, such as the discount
    // and the flags, survive the save.
    QJsonObject t = fresh ? QJsonObject{{"id", newUuid()}, {"provider_id", m.pid}, {"is_active", true},
                                        {"total_rooms", 0}, {"created_at", isoTime(now_)}}
                          : ownType(m);
    // This copy must be taken before the inserts below, since the review test compares the old
    // values with the new ones.
    const QJsonObject before = t;
    t.insert("name", name);
    t.insert("description", textParam(p_, "p_desc"));
    t.insert("price_per_night", price);
    t.insert("capacity", cap);
    t.insert("children", std::max(0, p_.value("p_children"_L1).toInt()));
    t.insert("zv_checkin", textParam(p_, "p_in"));
    t.insert("zv_checkout", textParam(p_, "p_out"));
    t.insert("zv_photos", p_.value("p_photos"_L1).toArray());
    // A new type, or a change of what guests read or see, goes back to review.
    bool review = fresh;
    // Price and check-in or check-out times are not in this list: raising a price from 100 to 120
    // keeps the approval, while changing the capacity from 2 to 3 loses it.
    for (const char *k : {"name", "description", "capacity", "children", "zv_photos"})
      if (before.value(QLatin1String(k)) != t.value(QLatin1String(k))) review = true;
    if (review) {
      // The reason belonged to the previous decision, so it is cleared with it.
      t.insert("zv_approval", "pending");
      t.insert("zv_reason", QJsonValue());
    }
    store_.tx([&] {
      if (fresh) store_.insertRow(kTypes, t);
      else store_.updateRow(kTypes, str(t, "id"), t);
    });
    return QJsonValue();
  }

  // Creates the hotel's property row or overwrites its fields. All checks come before the row is
  // touched, so a refused call changes nothing.
  QJsonValue saveProperty() {
    const HotelMember m = listingEditor(store_, p_, uid_);
    const QString desc = textParam(p_, "p_desc");
    static const QRegularExpression contact(u"https?://|www\\.|\\d{7,}"_s);
    // Spaces are taken out of a copy first, so digits written in groups, such as "123 45 67", form
    // the run of seven that the pattern looks for. The description is stored as it was typed.
    if (contact.match(QString(desc).remove(QLatin1Char(' '))).hasMatch())
      refuseInput(u"الوصف لا يقبل أرقام الهواتف أو الروابط."_s);
    // Coordinates must be JSON numbers, since a missing one would otherwise read as 0, which is a
    // valid position. The limits themselves, 90 and 180, are accepted.
    const QJsonValue lat = p_.value("p_lat"_L1), lng = p_.value("p_lng"_L1);
    if (!lat.isDouble() || !lng.isDouble() || std::abs(lat.toDouble()) > 90 ||
        std::abs(lng.toDouble()) > 180)
      refuseInput(u"حدّد موقع الفندق على الخريطة قبل الحفظ"_s);
    // A missing p_stars reads as 0 and is refused.
    const int stars = p_.value("p_stars"_L1).toInt();
    if (stars < 1 || stars > 5) refuseInput(u"التصنيف من 1 إلى 5 نجوم."_s);
    const QJsonArray photos = p_.value("p_photos"_L1).toArray();
    if (photos.size() > 15) refuseInput(u"حتى 15 صورة."_s);
    auto prop = firstOf(store_, kProperties, m.pid);
    QJsonObject row = prop ? *prop : QJsonObject{{"id", newUuid()}, {"provider_id", m.pid}};
    row.insert("description", desc);
    row.insert("address", textParam(p_, "p_address"));
    row.insert("city", textParam(p_, "p_city"));
    row.insert("stars", stars);
    row.insert("lat", lat);
    row.insert("lng", lng);
    row.insert("amenities", p_.value("p_amenities"_L1).toArray());
    row.insert("photos", photos);
    // Unlike saveType(), this does not compare old and new: saving sends the property back to
    // review even when nothing changed, and listing() reports the hotel as not visible until it is
    // approved again.
    row.insert("approval", "pending");
    row.insert("reason", QJsonValue());
    row.insert("updated_at", isoTime(now_));
    store_.tx([&] {
      if (prop) store_.updateRow(kProperties, str(row, "id"), row);
      else store_.insertRow(kProperties, row);
    });
    return QJsonValue();
  }

  // --- the commission contract
  std::optional<QJsonObject> contractOf(const QString &pid) const { return firstOf(store_, kContracts, pid); }

  // Returns the contract row with a few derived fields. Members who hold the settings right may
  // read it, but the decisions go through contractOwner().
  QJsonValue contract() {
    const HotelMember m = hotelCaller(store_, p_, uid_);
    if (!m.owner && !memberMay(store_, m, u"set"_s)) deny(u"العقد لمالك الفندق ومن له صلاحية الإعدادات."_s);
    const auto c = contractOf(m.pid);
    // Having no contract is a normal state for a reader, so it is answered; respondContract() and
    // submitDocs() refuse in that case.
    if (!c) return QJsonObject{{"exists", false}, {"needs_action", false}};
    QJsonObject out = *c;
    out.remove("id");
    out.remove("provider_id");
    QJsonArray docs;
    for (const QJsonObject &d : hotelRows(store_, kDocs, m.pid))
      if (str(d, "doc_group") == "contract"_L1) docs.append(QJsonObject{{"label", d.value("label"_L1)}});
    const QString st = str(*c, "status");
    // A request for documents counts once the contract is accepted. A timestamp that is null or
    // missing means that the step has not happened.
    const bool requested = st == "accepted"_L1 && !c->value("docs_requested_at"_L1).isNull() &&
                           !c->value("docs_requested_at"_L1).isUndefined();
    const bool submitted = !c->value("docs_submitted_at"_L1).isNull() &&
                           !c->value("docs_submitted_at"_L1).isUndefined();
    out.insert("exists", true);
    out.insert("is_owner", m.owner);
    out.insert("docs", docs);
    // Two situations wait for the hotel: a pending contract whose commission is confirmed, which
    // respondContract() can then decide, and requested documents that submitDocs() has not yet
    // marked as sent.
    out.insert("needs_action", (st == "pending"_L1 && c->value("commission_confirmed"_L1).toBool()) ||
                                   (requested && !submitted));
    return out;
  }

  // Stricter than contract(): the settings right is not enough here. The hotel arrives as
  // p_provider_id, as in the wallet procedures.
  HotelMember contractOwner() {
    const HotelMember m =
        hotelCaller(store_, QJsonObject{{"p_pid", p_.value("p_provider_id"_L1)}}, uid_);
    if (!m.owner) deny(u"قرارات العقد لمالك الفندق فقط."_s);
    return m;
  }

  // Records the owner's answer once. After it the status is no longer pending, so a second call is
  // refused and cannot reverse the first.
  QJsonValue respondContract() {
    const HotelMember m = contractOwner();
    auto c = contractOf(m.pid);
    if (!c) notFound(u"لا يوجد عقد."_s);
    const QString decision = textParam(p_, "p_decision");
    if (decision != "accepted"_L1 && decision != "rejected"_L1) refuseInput(u"قرار غير معروف."_s);
    if (str(*c, "status") != "pending"_L1) refuseRule(u"contract already decided"_s);
    if (!c->value("commission_confirmed"_L1).toBool()) refuseRule(u"commission not confirmed"_s);
    const QString reason = textParam(p_, "p_reason").trimmed();
    // A reason is required for a rejection alone; one sent with an acceptance is not stored.
    if (decision == "rejected"_L1 && reason.isEmpty()) refuseInput(u"اكتب سبب الرفض أولاً"_s);
    c->insert("status", decision);
    c->insert("decided_at", isoTime(now_));
    c->insert("rejection_reason", decision == "rejected"_L1 ? QJsonValue(reason) : QJsonValue());
    // Accepting adopts the proposed rate: with commission 10 and a proposal of 12, the contract
    // ends at 12 and the proposal becomes null. A rejection leaves both as they were.
    if (!c->value("proposed_commission"_L1).isNull() && decision == "accepted"_L1) {
      c->insert("commission", c->value("proposed_commission"_L1));
      c->insert("proposed_commission", QJsonValue());
    }
    c->insert("requires_acceptance", false);
    store_.tx([&] { store_.updateRow(kContracts, str(*c, "id"), *c); });
    return QJsonValue();
  }

  // Closes the document step. The documents must have been recorded beforehand, through the table
  // requests that marketplaceBeforeRest lets the owner make.
  QJsonValue submitDocs() {
    const HotelMember m = contractOwner();
    auto c = contractOf(m.pid);
    if (!c) notFound(u"لا يوجد عقد."_s);
    QSet<QString> have;
    for (const QJsonObject &d : hotelRows(store_, kDocs, m.pid)) have.insert(str(d, "label"));
    // Labels are compared letter for letter, so whatever records a document has to use exactly
    // these texts. The refusal names the first one that is missing.
    for (const QString &label : {u"السجل التجاري أو رخصة مزاولة النشاط"_s, u"هوية صاحب الفندق"_s})
      if (!have.contains(label)) refuseRule(u"أرفق: "_s + label);
    c->insert("docs_submitted_at", isoTime(now_));
    store_.tx([&] { store_.updateRow(kContracts, str(*c, "id"), *c); });
    return QJsonValue();
  }

  // For each active type, lists how many rooms are free on each night, beginning with p_from.
  // Position 0 of "free" is that first night and position 13 is the last one of the default 14.
  QJsonValue availability() {
    const HotelMember m = hotelCaller(store_, p_, uid_);
    const QDate from = QDate::fromString(textParam(p_, "p_from"), Qt::ISODate);
    const int days = p_.value("p_days"_L1).toInt(14);
    // The limit of 60 nights also bounds the work below, which goes through the stays and bookings
    // again for every type and night.
    if (!from.isValid() || days < 1 || days > 60) refuseInput(u"فترة غير صالحة."_s);
    const QList<QJsonObject> stays = hotelRows(store_, u"hotel_stays"_s, m.pid);
    const QList<QJsonObject> bookings = hotelRows(store_, u"bookings"_s, m.pid);
    QJsonArray out;
    for (const QJsonObject &t : hotelRows(store_, u"room_types"_s, m.pid)) {
      if (!t.value("is_active"_L1).toBool(true)) continue;
      const QString id = str(t, "id");
      const int total = t.value("total_rooms"_L1).toInt();
      QJsonArray free;
      for (int n = 0; n < days; ++n) {
        const QDate night = from.addDays(n);
        // Example: with 5 rooms in total, 2 stays covering the night and one booking of 2 rooms
        // that has no stay yet, 4 are held and 1 is free.
        int held = 0;
        for (const QJsonObject &s : stays)
          if (str(s, "room_type_id") == id && overlaps(s, night) &&
              (str(s, "status") == "confirmed"_L1 || str(s, "status") == "in_house"_L1))
            ++held;
        for (const QJsonObject &b : bookings) {
          // A booking that already has a stay is represented by that stay; counting both would
          // hold its room twice.
          const bool hasStay = std::any_of(stays.begin(), stays.end(), [&](const QJsonObject &s) {
            return str(s, "booking_id") == str(b, "id");
          });
          // Pending bookings hold nothing. A rooms_count that is missing or 0 still counts as one
          // room.
          if (!hasStay && str(b, "room_type_id") == id && str(b, "status") == "confirmed"_L1 &&
              overlaps(b, night))
            held += std::max(1, b.value("rooms_count"_L1).toInt(1));
        }
        // More rooms can be held than the type's total says, for instance after the total was
        // lowered; the answer then stays at 0.
        free.append(std::max(0, total - held));
      }
      out.append(QJsonObject{{"id", id},
                             {"name", t.value("name"_L1)},
                             {"total", total},
                             {"accepting", t.value("zv_accepting"_L1).toBool(true)},
                             {"free", free}});
    }
    return out;
  }

  // Paid bookings whose guests have not arrived yet: their money, less the
  // commission, waits until the arrival is confirmed.
  QJsonValue heldFunds() {
    const HotelMember m = walletOwner(store_, p_, uid_);
    const double rate = commissionRate(store_, m.pid);
    // "Today" is the hotel's business date, which need not be the calendar date of now_.
    const QDate today = hotelBusinessDate(store_, m.pid, now_);
    qint64 net = 0;
    int count = 0;
    for (const QJsonObject &b : hotelRows(store_, u"bookings"_s, m.pid)) {
      const QString st = str(b, "status");
      if (b.value("paid_at"_L1).isNull() || b.value("paid_at"_L1).isUndefined()) continue;
      if (st != "confirmed"_L1 && st != "pending"_L1) continue;
      // A check-in on the business date itself still counts as held; an earlier or unreadable one
      // does not.
      if (QDate::fromString(str(b, "check_in").left(10), Qt::ISODate) < today) continue;
      const qint64 amount = millisOf(b.value("amount"_L1));
      // The commission is rounded for each booking, not on the sum: 12345 at 10 percent gives
      // 1234.5, rounded to 1235, so 11110 is added.
      net += amount - qint64(std::llround(double(amount) * rate / 100));
      ++count;
    }
    return QJsonObject{{"net", units(net)}, {"count", count}};
  }

  // The answer window of the hotel's requests, in minutes, as the listing reads it.
  QJsonValue window() {
    // The fallback of 180 must match the one in listing(), or the two answers would disagree for a
    // hotel that has no window set.
    const HotelMember m = hotelCaller(store_, p_, uid_);
    return provider(store_, m.pid).value("answer_window"_L1).toInt(180);
  }

  // The hotel calls off a booking: paid through the marketplace, its whole
  // amount goes back to the customer's wallet. The amount and the payment are
  // the marketplace's: no member changes them through the table road.
  QJsonValue cancelBooking() {
    // The call names no hotel, so the booking has to be found first; its provider_id then decides
    // whose rights are checked.
    const auto found = rowById(store_, u"bookings"_s, textParam(p_, "p_booking_id"));
    if (!found) notFound(u"الحجز غير موجود."_s);
    QJsonObject b = *found;
    listingEditor(store_, QJsonObject{{"p_pid", str(b, "provider_id")}}, uid_);
    const QString status = str(b, "status");
    // Finished states are refused, so repeating the call cannot record a second refund for a
    // cancelled booking.
    if (status == "cancelled"_L1 || status == "completed"_L1 || status == "rejected"_L1)
      refuseRule(u"لا يمكن تعديل هذا الحجز في حالته الحالية."_s);
    const qint64 amount = millisOf(b.value("amount"_L1));
    const bool paid = b.value("paid_at"_L1).isString() && !str(b, "paid_at").isEmpty();
    // Money goes back when the booking was paid and not at the property: a paid amount of 240 is
    // refunded in full, and otherwise the figure is 0.
    const qint64 refunded =
        paid && str(b, "payment_method") != "pay_at_property"_L1 && amount > 0 ? amount : 0;
    b.insert("status", "cancelled");
    b.insert("cancellation_reason", textParam(p_, "p_reason").trimmed());
    b.insert("cancelled_by", "provider");
    // The amount is written even when it is 0, while refunded_at is set just for a real refund.
    b.insert("refunded_amount", units(refunded));
    if (refunded > 0) b.insert("refunded_at", isoTime(now_));
    b.insert("updated_at", isoTime(now_));
    store_.tx([&] { store_.updateRow(u"bookings"_s, str(b, "id"), b); });
    return QJsonObject{{"ok", true}, {"refunded", units(refunded)}};
  }

  // Turns part of the balance into a pending withdrawal request. The amount leaves the balance at
  // once, so a later request cannot spend it again.
  QJsonValue withdraw() {
    const HotelMember m = walletOwner(store_, p_, uid_);
    const qint64 amount = millisParam(p_, "p_amount");
    const QString bank = textParam(p_, "p_bank_name").trimmed();
    const QString number = textParam(p_, "p_account_number").trimmed();
    // Applies when the platform settings hold no positive minimum. If several rows hold one, the
    // last row read decides.
    qint64 minimum = 100000;
    for (const QJsonObject &s : store_.rows(kPlatform))
      if (const auto v = readMillis(s.value("provider_min_withdrawal"_L1)); v && *v > 0) minimum = *v;
    if (amount <= 0) refuseInput(u"اكتب مبلغًا صحيحًا"_s);
    if (amount < minimum)
      refuseRule(u"الحد الأدنى للسحب %1 د.ل"_s.arg(QString::number(units(minimum), 'f', 2)));
    const auto accounts = hotelRows(store_, kAccounts, m.pid);
    // Bank name and number must match within the same stored account; the bank of one with the
    // number of another is refused.
    if (std::none_of(accounts.begin(), accounts.end(), [&](const QJsonObject &a) {
          return str(a, "bank_name") == bank && str(a, "account_number") == number;
        }))
      refuseRule(u"هذا الحساب ليس من حسابات السحب المعتمدة."_s);
    // Checking the balance, lowering it and adding the request share one transaction, so the check
    // is made on the very balance that gets reduced.
    store_.tx([&] {
      auto balanceRow = firstOf(store_, kBalances, m.pid);
      // A hotel without a balance row has 0. As the amount is positive by now, the next line
      // refuses it, and balanceRow is not dereferenced while empty.
      const qint64 balance = balanceRow ? millisOf(balanceRow->value("balance"_L1)) : 0;
      if (amount > balance) refuseRule(u"المبلغ أكبر من رصيدك القابل للسحب"_s);
      balanceRow->insert("balance", units(balance - amount));
      store_.updateRow(kBalances, str(*balanceRow, "id"), *balanceRow);
      // Numbers run per hotel: after 1 to 4 comes 5, and the first request gets 1.
      qint64 seq = 0;
      for (const QJsonObject &w : hotelRows(store_, kWithdrawals, m.pid))
        seq = std::max<qint64>(seq, w.value("sequence_number"_L1).toInteger());
      store_.insertRow(kWithdrawals, QJsonObject{{"id", newUuid()},
                                                 {"provider_id", m.pid},
                                                 {"sequence_number", seq + 1},
                                                 {"amount", units(amount)},
                                                 {"bank_name", bank},
                                                 {"account_number", number},
                                                 {"status", "pending"},
                                                 {"requested_at", isoTime(now_)}});
    });
    return QJsonValue();
  }

  // Records a wish to change the withdrawal accounts and leaves the accounts themselves as they
  // are, so withdraw() goes on accepting the present ones.
  QJsonValue accountsChange() {
    const HotelMember m = walletOwner(store_, p_, uid_);
    const QJsonValue given = p_.value("p_accounts"_L1);
    if (!given.isArray() || given.toArray().isEmpty() || given.toArray().size() > 2)
      refuseInput(u"أرسل حسابًا أساسيًا وحسابًا بديلًا اختياريًا."_s);
    QJsonArray accounts;
    // Each account is rebuilt from its two trimmed fields, so other keys the caller sends, such as
    // a status, are not stored.
    for (const QJsonValue &v : given.toArray()) {
      const QJsonObject a = v.toObject();
      const QString bank = str(a, "bank_name").trimmed(), number = str(a, "account_number").trimmed();
      if (bank.isEmpty() || number.isEmpty()) refuseInput(u"اسم المصرف ورقم الحساب مطلوبان"_s);
      accounts.append(QJsonObject{{"bank_name", bank}, {"account_number", number}});
    }
    store_.tx([&] {
      // A newer request takes the place of the one still waiting.
      for (QJsonObject r : hotelRows(store_, kChanges, m.pid))
        if (str(r, "status") == "pending"_L1) {
          // The older request is kept under another status, which preserves the history while
          // leaving one request pending.
          r.insert("status", "replaced");
          store_.updateRow(kChanges, str(r, "id"), r);
        }
      store_.insertRow(kChanges, QJsonObject{{"id", newUuid()},
                                             {"provider_id", m.pid},
                                             {"accounts", accounts},
                                             {"status", "pending"},
                                             {"created_at", isoTime(now_)}});
    });
    return QJsonValue();
  }

private:
  Store &store_;
  QJsonObject p_;
  QString uid_;
  QDateTime now_;
};

} // namespace

// Constructing the Market merely stores its arguments, so a name that matches nothing costs no
// lookup and ends in nullopt. The procedures share no common prefix, hence the comparison by full
// name; a new method must be added here to be reachable.
std::optional<QJsonValue> marketplaceProcedure(Store &store, const QString &name,
                                               const QJsonObject &params, const QString &uid,
                                               const QDateTime &now) {
  Market mk(store, params, uid, now);
  if (name == "hotel_zv_get"_L1) return mk.listing();
  if (name == "hotel_zv_window_get"_L1) return mk.window();
  if (name == "cancel_booking_by_provider"_L1) return mk.cancelBooking();
  if (name == "hotel_zv_set_accepting"_L1) return mk.setAccepting();
  if (name == "hotel_zv_extra"_L1) return mk.extra();
  if (name == "hotel_zv_availability"_L1) return mk.availability();
  if (name == "hotel_zv_set_cancellation"_L1) return mk.setCancellation();
  if (name == "hotel_zv_set_discounts"_L1) return mk.setDiscounts();
  if (name == "hotel_zv_delete_type"_L1) return mk.deleteType();
  if (name == "hotel_zv_type_flags"_L1) return mk.typeFlags();
  if (name == "hotel_zv_save_type"_L1) return mk.saveType();
  if (name == "hotel_zv_save_property"_L1) return mk.saveProperty();
  if (name == "hotel_contract_get"_L1) return mk.contract();
  if (name == "respond_to_provider_contract"_L1) return mk.respondContract();
  if (name == "submit_contract_docs"_L1) return mk.submitDocs();
  if (name == "get_provider_held_funds"_L1) return mk.heldFunds();
  if (name == "request_provider_withdrawal"_L1) return mk.withdraw();
  if (name == "request_bank_accounts_change"_L1) return mk.accountsChange();
  return std::nullopt;
}

// Refuses a table request by throwing; a plain return lets it go on. Tables not named here pass
// untouched, so a new table with restricted data needs its own branch.
void marketplaceBeforeRest(Store &store, const QString &table, const HttpRequest &req,
                           const QString &uid) {
  if (table == kDocs) {
    // The hotel's owner records its own documents and reads them back.
    if (req.method != "GET" && req.method != "HEAD" && req.method != "POST")
      deny(u"permission denied for table %1"_s.arg(table));
    QString pid;
    if (req.method == "POST") {
      const QJsonDocument doc = QJsonDocument::fromJson(req.body);
      const QJsonArray rows = doc.isArray() ? doc.array() : QJsonArray{doc.object()};
      for (const QJsonValue &r : rows) {
        const QString p = r.toObject().value("provider_id"_L1).toString();
        // Ownership is checked once, for a single hotel, so a body with rows for hotels A and B is
        // refused as a whole.
        if (!pid.isEmpty() && p != pid) deny(u"permission denied for table %1"_s.arg(table));
        pid = p;
      }
    } else {
      const QString filter = req.queryValue(u"provider_id"_s);
      if (filter.startsWith("eq."_L1)) pid = filter.mid(3);
    }
    const auto m = hotelMember(store, uid, pid);
    if (!m || !m->owner) deny(u"المستندات يرسلها مالك الفندق فقط."_s);
    return;
  }
  // Contracts are closed to table requests, reads included; contract() and respondContract() are
  // the way to them.
  if (table == kContracts) deny(u"permission denied for table %1"_s.arg(table));
  const bool wallet = table == kBalances || table == kAccounts || table == kChanges ||
                      table == kWithdrawals;
  if (!wallet && table != kPlatform && table != kProperties) return;
  // The remaining tables can be read but not written here. Balances, requests and approvals change
  // through the procedures, which apply their checks.
  if (req.method != "GET" && req.method != "HEAD")
    deny(u"permission denied for table %1"_s.arg(table));
  // Platform settings and properties may be read without being the hotel's owner.
  if (!wallet) return;
  const QString filter = req.queryValue(u"provider_id"_s);
  // The filter tells which hotel's ownership to check. Without an equality on provider_id, a read
  // could span several hotels.
  if (!filter.startsWith("eq."_L1)) deny(u"permission denied for table %1"_s.arg(table));
  const auto m = hotelMember(store, uid, filter.mid(3));
  if (!m || !m->owner) deny(u"المحفظة متاحة لمالك الفندق فقط."_s);
}

namespace {

// An empty string counts as unset too, besides null and a missing key.
bool unset(const QJsonValue &v) {
  return v.isNull() || v.isUndefined() || (v.isString() && v.toString().isEmpty());
}

bool awaitsAnswer(const QJsonObject &booking) {
  const QString st = str(booking, "status");
  return st == "pending"_L1 || st == "not_confirmed_by_provider"_L1;
}

} // namespace

// Must run before the PATCH is applied, while the rows still show their old status; afterwards a
// booking just accepted could not be told from one confirmed long ago. Other tables and methods
// give an empty list.
QStringList marketplaceAccepting(const Store &store, const QString &table, const HttpRequest &req) {
  QStringList ids;
  if (table != "bookings"_L1 || req.method != "PATCH") return ids;
  for (const QJsonObject &b : rowsMatching(store, table, req))
    if (awaitsAnswer(b) && unset(b.value("accepted_at"_L1))) ids << str(b, "id");
  return ids;
}

// Runs after the PATCH and reads the rows afresh. A booking that went from pending to confirmed
// gets its accepted_at; one that went to rejected is passed over.
void marketplaceAccepted(Store &store, const QStringList &bookingIds) {
  if (bookingIds.isEmpty()) return;
  store.tx([&] {
    for (const QString &id : bookingIds) {
      auto b = rowById(store, u"bookings"_s, id);
      // Refused, or written with another status: nothing was accepted.
      if (!b || str(*b, "status") != "confirmed"_L1 || !unset(b->value("accepted_at"_L1))) continue;
      // There is no clock parameter here: the acceptance takes the time the row already carries as
      // its last update.
      b->insert("accepted_at", b->value("updated_at"_L1));
      store.updateRow(u"bookings"_s, id, *b);
    }
  });
}

namespace {

// Photos stored for the demo listing; their paths.
QJsonArray demoPhotos(DemoHotel &hotel, const QString &bucket, const QString &pid, int count,
                      int first = 0) {
  QJsonArray paths;
  for (int i = 0; i < count; ++i) {
    // `first` shifts both the file name and the picture: a count of 2 from 12 gives demo_12 and
    // demo_13.
    const QString path = u"%1/demo_%2.png"_s.arg(pid).arg(first + i);
    hotel.files.append({bucket, path, u"image/png"_s, demoPhotoPng(first + i)});
    paths.append(path);
  }
  return paths;
}

} // namespace

// Extends tables the demo hotel already has. It changes the room types in place and later takes
// the bookings' prices from them, so it must run after they are filled.
void seedMarketplace(DemoHotel &hotel, const QString &pid, const QDateTime &now) {
  QMap<QString, QList<QJsonObject>> &tables = hotel.tables;
  // Each room type with a photo or two, an approval and a discount on one.
  {
    QList<QJsonObject> &types = tables[kTypes];
    for (int i = 0; i < types.size(); ++i) {
      QJsonObject &t = types[i];
      // Types get one or two photos in turn, numbered from 10 + 2 * i so that they do not collide:
      // the first has 10, the second 12 and 13, the third 14.
      t.insert("zv_photos", demoPhotos(hotel, u"room-photos"_s, pid, 1 + i % 2, 10 + 2 * i));
      t.insert("description", u"غرفة مريحة بإطلالة على المدينة، سرير مزدوج وحمام خاص."_s);
      // The last type is left pending, so the demo shows both states when there are at least two
      // types.
      t.insert("zv_approval", i == types.size() - 1 ? u"pending"_s : u"approved"_s);
      t.insert("bathrooms", 1);
      if (i == 0) {
        t.insert("zv_discount", 10);
        t.insert("zv_ends", now.date().addDays(20).toString(Qt::ISODate));
      }
    }
  }
  // Ids from the hotel's id, so a seed gives the same rows.
  int n = 0;
  const auto id = [&] {
    // The counter goes into the hash, so ids depend on the order of the calls: a row added in the
    // middle changes the ids of those after it.
    return QUuid::createUuidV5(QUuid::fromString(pid), u"zv-%1"_s.arg(++n))
        .toString(QUuid::WithoutBraces);
  };
  // Takes minutes relative to now, negative for the past; -1440LL * 40 is forty days ago.
  const auto at = [&](qint64 minutes) { return now.addSecs(60 * minutes).toString(Qt::ISODateWithMs); };
  const auto add = [&](const QString &table, QJsonObject row) {
    row.insert("provider_id", pid);
    if (!row.contains("id"_L1)) row.insert("id", id());
    tables[table].append(row);
  };

  add(kProperties, {{"city", "طرابلس"},
                    {"description", "فندق في قلب طرابلس قرب ميدان الشهداء، بغرف هادئة وإفطار يومي."},
                    {"address", "شارع عمر المختار، قرجي"},
                    {"approval", "approved"},
                    {"stars", 4},
                    {"lat", 32.8872},
                    {"lng", 13.1913},
                    {"amenities", QJsonArray{"واي فاي مجاني", "موقف سيارات", "إفطار مجاني", "مكيّف هواء"}},
                    {"photos", demoPhotos(hotel, u"property-photos"_s, pid, 3)}});
  // Accepted, with documents requested and no docs_submitted_at, so contract() reports
  // needs_action for the demo hotel.
  add(kContracts, {{"status", "accepted"},
                   {"commission", 10},
                   {"commission_confirmed", true},
                   {"version", 1},
                   {"decided_at", at(-1440LL * 40)},
                   {"docs_requested_at", at(-1440LL * 3)},
                   {"clauses", QJsonArray{
                       QJsonObject{{"title", "موضوع العقد"},
                                   {"text", "تعرض زنتافو غرف الفندق على زبائنها وتستلم مبالغ الحجز نيابة عنه."}},
                       QJsonObject{{"title", "العمولة"},
                                   {"text", "تقتطع زنتافو نسبة العمولة من كل حجز مدفوع عند تأكيد وصول الزبون."}},
                       QJsonObject{{"title", "التسوية"},
                                   {"text", "يُضاف صافي الحجز إلى رصيد الفندق ويُسحب إلى حسابه المصرفي المعتمد."}}}},
                   {"deductions_notes", "لا تُقتطع أي رسوم أخرى غير العمولة."},
                   {"booking_process_notes", "يرد الفندق على كل طلب خلال مهلة الرد، وإلا رُفض تلقائيًا."}});
  add(kBalances, {{"balance", 3250.75}});
  // This row belongs to no hotel, so it bypasses add(), which would stamp a provider_id on it.
  tables[kPlatform].append(QJsonObject{{"id", id()}, {"provider_min_withdrawal", 100}});
  add(kAccounts, {{"bank_name", "مصرف الجمهورية"}, {"account_number", "001-224-778120"}, {"is_primary", true}});
  add(kAccounts, {{"bank_name", "مصرف التجارة والتنمية"}, {"account_number", "310-55-90412"}, {"is_primary", false}});
  struct W {
    double amount;
    const char *status, *reason;
    int daysAgo;
  };
  // Ordered from oldest to newest, so that the sequence numbers assigned below rise with the
  // request dates.
  const QList<W> history = {{4500, "approved", nullptr, 62}, {1200, "rejected", "رقم الحساب لا يطابق اسم الفندق", 35},
                            {2800, "approved", nullptr, 21}, {600, "pending", nullptr, 1}};
  int seq = 0;
  for (const W &w : history) {
    QJsonValue receipt;
    if (QLatin1String(w.status) == "approved"_L1) {
      // seq is raised further down, so seq + 1 here equals the number its row gets: transfer_1
      // belongs to request 1.
      const QString path = u"%1/transfer_%2.png"_s.arg(pid).arg(seq + 1);
      hotel.files.append({u"withdrawal-receipts"_s, path, u"image/png"_s, demoReceiptPng()});
      receipt = path;
    }
    add(kWithdrawals, {{"sequence_number", ++seq},
                       {"amount", w.amount},
                       {"bank_name", "مصرف الجمهورية"},
                       {"account_number", "001-224-778120"},
                       {"status", w.status},
                       {"rejection_reason", w.reason ? QJsonValue(QString::fromUtf8(w.reason)) : QJsonValue()},
                       {"receipt_path", receipt},
                       {"requested_at", at(-1440LL * w.daysAgo)}});
  }

  // Bookings in the states the hub tells apart beyond those the desk has:
  // waiting for the guest's payment, refused, expired and cancelled by the hotel.
  const QList<QJsonObject> types = tables.value(u"room_types"_s);
  // Without a type there is neither a price nor a room_type_id to give a booking, and the modulo
  // below would divide by zero.
  if (types.isEmpty()) return;
  struct B {
    const char *status, *name;
    // `in` counts days from today and `nights` days from there; the minutes apply to createdAgo,
    // counted backwards.
    int in, nights, createdAgo; // minutes
    bool accepted, paid;
    const char *reason, *by;
    int deadline; // minutes from now, 0: none
  };
  // A negative deadline has already passed: -1500 is 25 hours ago, which together with an empty
  // `by` makes the expired case.
  const QList<B> list = {
      {"pending", "منى الشريف", 4, 2, 95, true, false, nullptr, nullptr, 290},
      {"pending", "خالد المصراتي", 7, 3, 30, true, false, nullptr, nullptr, 45},
      {"rejected", "علي الزوي", 3, 1, 2900, false, false, "لا تتوفر غرف لهذه الفترة", nullptr, 0},
      {"cancelled", "ريم بن عامر", 2, 2, 4300, true, false, nullptr, nullptr, -1500},
      {"cancelled", "أحمد القماطي", 9, 2, 6000, true, true, nullptr, "provider", 0}};
  int i = 0;
  for (const B &b : list) {
    // Bookings go round the types, so a hotel with fewer types than bookings works too. From here
    // on i is one higher, which makes the first code ZV-740101.
    const QJsonObject &t = types.at(i++ % types.size());
    const QString customer = id();
    tables[u"profiles"_s].append(QJsonObject{{"id", customer}, {"full_name", QString::fromUtf8(b.name)},
                                             {"phone", u"09%1"_s.arg(12345670 + i)}});
    const QDate in = now.date().addDays(b.in);
    const double amount = t.value("price_per_night"_L1).toDouble() * b.nights;
    // Acceptance falls 20 minutes after creation and payment 60: a booking made 95 minutes ago was
    // accepted 75 minutes ago.
    add(u"bookings"_s,
        {{"room_type_id", t.value("id"_L1)},
         {"customer_id", customer},
         {"customer_name", QString::fromUtf8(b.name)},
         {"check_in", in.toString(Qt::ISODate)},
         {"check_out", in.addDays(b.nights).toString(Qt::ISODate)},
         {"amount", amount},
         {"status", b.status},
         {"accepted_at", b.accepted ? QJsonValue(at(-b.createdAgo + 20)) : QJsonValue()},
         {"paid_at", b.paid ? QJsonValue(at(-b.createdAgo + 60)) : QJsonValue()},
         {"payment_deadline", b.deadline ? QJsonValue(at(b.deadline)) : QJsonValue()},
         {"payment_method", b.paid ? "edfali" : "hotel"},
         {"rejection_reason", b.reason ? QJsonValue(QString::fromUtf8(b.reason)) : QJsonValue()},
         {"cancellation_reason",
          b.by ? QJsonValue(u"تعطل في التكييف بالغرف المحجوزة"_s) : QJsonValue()},
         {"cancelled_by", b.by ? QJsonValue(QString::fromUtf8(b.by)) : QJsonValue()},
         {"booking_code", u"ZV-%1"_s.arg(740100 + i)},
         {"adults_count", 2},
         {"children_count", i % 2},
         {"rooms_count", 1},
         {"created_at", at(-b.createdAgo)}});
  }
}

} // namespace standin
