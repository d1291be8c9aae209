/*
 * Reads and writes company contracts and guest categories, works out the price of a stay under
 * them, and sums what a company owes. Rows become structs through fromRow(), which is strict about
 * ids, names and numbers and lenient about dates, and go back through toRow() or a row built in
 * place. price() and the date checks are pure calculations on those structs and touch no storage.
 * Lists, saves and balances go through the offline client's queries, and groupInsert() only
 * prepares one for the caller.
 */
#include "features/rates/hotel_contracts_service.h"

#include "features/hotel_common/service_values.h"
#include "offline/offline_client.h"

#include <QJsonObject>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

LocalQuery from(const QString &table) {
  return OfflineClient::instance().from(table);
}

bool absent(const QJsonValue &v) {
  return v.isNull() || v.isUndefined();
}

// For required columns: a missing or null value throws just like a wrong type.
QString textOf(const Row &row, const char *column) {
  const QJsonValue v = row.value(QLatin1String(column));
  if (!v.isString()) throw std::invalid_argument(std::string("not text: ") + column);
  return v.toString();
}

// A missing amount counts as 0, but a value of another type throws, so a number stored as text is
// not silently read as 0.
double numberOf(const Row &row, const char *column) {
  const QJsonValue v = row.value(QLatin1String(column));
  if (absent(v)) return 0;
  if (!v.isDouble()) throw std::invalid_argument(std::string("not a number: ") + column);
  return v.toDouble();
}

// A missing flag means true, so rows without the column count as active. A present value that is
// not a boolean reads as false.
bool truthOf(const Row &row, const char *column) {
  const QJsonValue v = row.value(QLatin1String(column));
  return absent(v) ? true : v.toBool();
}

std::optional<QString> maybeText(const Row &row, const char *column) {
  const QJsonValue v = row.value(QLatin1String(column));
  if (absent(v)) return std::nullopt;
  if (!v.isString()) throw std::invalid_argument(std::string("not text: ") + column);
  return v.toString();
}

// Trimmed, null when empty or none.
QJsonValue trimmedOrNull(const std::optional<QString> &text) {
  if (!text || text->trimmed().isEmpty()) return QJsonValue(QJsonValue::Null);
  return text->trimmed();
}

QJsonValue dayOrNull(const std::optional<QDate> &d) {
  return d ? QJsonValue(sv::d(*d)) : QJsonValue(QJsonValue::Null);
}

// Only the first ten characters are read, so a full timestamp gives its date part. Anything
// shorter or unreadable gives no date instead of throwing, and the contract is then open on that
// side.
std::optional<QDate> dayOf(const QJsonValue &v) {
  if (!v.isString() || v.toString().size() < 10) return std::nullopt;
  const QDate d = QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
  if (!d.isValid()) return std::nullopt;
  return d;
}

} // namespace

// For display only, as it rounds: 10.04 becomes "10.0", while exactly 10 becomes "10".
QString contractPercentText(double percent) {
  if (percent == std::trunc(percent)) return QString::number(qint64(percent));
  return QString::number(percent, 'f', 1);
}

HotelCompany HotelCompany::fromRow(const Row &row) {
  HotelCompany c;
  c.id = textOf(row, "id");
  c.name = textOf(row, "name");
  c.phone = maybeText(row, "phone");
  c.contact = maybeText(row, "contact_name");
  c.notes = maybeText(row, "notes");
  // Without a value the default of 30 from the struct stays; a fraction is cut, so 30.9 gives 30.
  const QJsonValue days = row.value("pay_days");
  if (!absent(days)) {
    if (!days.isDouble()) throw std::invalid_argument("not a number: pay_days");
    c.payDays = int(std::trunc(days.toDouble()));
  }
  const QJsonValue type = row.value("contract_type");
  c.type = absent(type) ? QStringLiteral("none") : type.toString();
  c.percent = numberOf(row, "discount_percent");
  c.creditLimit = numberOf(row, "credit_limit");
  c.validFrom = dayOf(row.value("valid_from"));
  c.validTo = dayOf(row.value("valid_to"));
  c.active = truthOf(row, "is_active");
  const QJsonObject prices = row.value("fixed_prices").toObject();
  for (auto it = prices.begin(); it != prices.end(); ++it)
    c.fixed.insert(it.key(), it.value().isNull() ? 0.0 : it.value().toDouble());
  return c;
}

// Only the terms that belong to the contract type are written. Saving a "percent" contract empties
// the fixed prices, and saving a "fixed" one sets the discount to 0, so old terms do not linger
// after a change of type.
Row HotelCompany::toRow() const {
  QJsonObject prices;
  if (type == QLatin1String("fixed"))
    for (auto it = fixed.cbegin(); it != fixed.cend(); ++it)
      prices.insert(it.key(), it.value());
  return Row{
      {"name", name.trimmed()},
      {"phone", trimmedOrNull(phone)},
      {"contact_name", trimmedOrNull(contact)},
      {"contract_type", type},
      {"discount_percent", type == QLatin1String("percent") ? percent : 0.0},
      {"fixed_prices", prices},
      {"credit_limit", creditLimit},
      {"pay_days", payDays},
      {"valid_from", dayOrNull(validFrom)},
      {"valid_to", dayOrNull(validTo)},
      {"notes", trimmedOrNull(notes)},
      {"is_active", active},
  };
}

// The order matters: no contract comes before any date test, and expiry before a future start.
// With an end on 20 March, 5 March has 15 days left and gives "ok", 6 March has 14 and gives
// "soon", 20 March is still "soon" and 21 March is "expired". A contract without an end date never
// becomes "soon".
QString HotelCompany::statusOn(const QDateTime &when) const {
  const QDate day = when.date();
  if (type == QLatin1String("none")) return QStringLiteral("none");
  if (validTo && day > *validTo) return QStringLiteral("expired");
  if (validFrom && day < *validFrom) return QStringLiteral("upcoming");
  if (!validTo || day.daysTo(*validTo) > 14) return QStringLiteral("ok");
  return QStringLiteral("soon");
}

int HotelCompany::daysLeft(const QDateTime &when) const {
  if (!validTo) return 0;
  // Midnight is taken in the time zone of the given moment. From 10 March 18:00 to an end date of
  // 12 March there are 30 hours, which gives 1 day. During the last day the difference is not
  // positive and the result is 0, the same as for a contract without an end.
  const QDateTime start(*validTo, QTime(0, 0), when.timeZone());
  return int(std::max<qint64>(0, when.secsTo(start) / 86400));
}

// Both boundary days belong to the contract, and a missing date leaves that side open.
bool HotelCompany::validOn(const QDateTime &when) const {
  const QDate day = when.date();
  if (validFrom && day < *validFrom) return false;
  if (validTo && day > *validTo) return false;
  return active && type != QLatin1String("none");
}

GuestCategory GuestCategory::fromRow(const Row &row) {
  GuestCategory g;
  g.id = textOf(row, "id");
  g.name = textOf(row, "name");
  g.percent = numberOf(row, "discount_percent");
  const QJsonValue note = row.value("note");
  // Unlike the optional texts of a company, a note that is not text is ignored and does not throw.
  if (note.isString()) g.note = note.toString();
  g.active = truthOf(row, "is_active");
  return g;
}

QCoro::Task<QList<HotelCompany>> HotelContractsService::companies(QString providerId,
                                                                  bool onlyActive) {
  const LocalQuery q = from("hotel_agencies").select().eq("provider_id", providerId).order("name");
  const Rows rows = (co_await q).rows();
  QList<HotelCompany> out;
  for (const Row &r : rows) {
    HotelCompany c = HotelCompany::fromRow(r);
    // Filtered here and not in the query, so that rows with no is_active value still count as
    // active, as truthOf() reads them.
    if (!onlyActive || c.active) out.append(c);
  }
  co_return out;
}

QCoro::Task<QList<GuestCategory>> HotelContractsService::categories(QString providerId,
                                                                    bool onlyActive) {
  const LocalQuery q =
      from("hotel_guest_categories").select().eq("provider_id", providerId).order("name");
  const Rows rows = (co_await q).rows();
  QList<GuestCategory> out;
  for (const Row &r : rows) {
    GuestCategory g = GuestCategory::fromRow(r);
    if (!onlyActive || g.active) out.append(g);
  }
  co_return out;
}

QCoro::Task<void> HotelContractsService::saveCompany(QString providerId, HotelCompany company,
                                                    bool isNew) {
  if (company.name.trimmed().isEmpty()) sv::refuse(QStringLiteral("اسم الشركة إلزامي"));
  // Compared only when both dates are set; a contract of a single day, with equal dates, passes.
  if (company.validFrom && company.validTo && *company.validFrom > *company.validTo)
    sv::refuse(kContractDatesMsg);
  Row row = company.toRow();
  if (isNew) {
    // The owner is written only on insert, so an update cannot move a company to another provider.
    row.insert("provider_id", providerId);
    co_await from("hotel_agencies").insert(row);
  } else {
    co_await from("hotel_agencies").update(row).eq("id", company.id);
  }
}

QCoro::Task<void> HotelContractsService::saveCategory(QString providerId, GuestCategory category,
                                                     bool isNew) {
  if (category.name.trimmed().isEmpty()) sv::refuse(QStringLiteral("اسم الفئة إلزامي"));
  // The discount is stored as given, with no range check here.
  Row row{{"name", category.name.trimmed()},
          {"discount_percent", category.percent},
          {"note", trimmedOrNull(category.note)},
          {"is_active", category.active}};
  if (isNew) {
    row.insert("provider_id", providerId);
    co_await from("hotel_guest_categories").insert(row);
  } else {
    co_await from("hotel_guest_categories").update(row).eq("id", category.id);
  }
}

// The base is the total for the whole stay, and both discounts are taken from it, never from each
// other. With a base of 1000, a 10 percent contract gives 900; a 15 percent category gives 850,
// which is lower, so it replaces the contract and its label. With a 10 percent category the two
// tie at 900 and the contract stays.
StayPrice HotelContractsService::price(const std::optional<GuestCategory> &category,
                                       const std::optional<HotelCompany> &company,
                                       const QDateTime &firstNight, int nights,
                                       const QString &roomType, double base) {
  double net = base;
  QString label;
  if (company && company->validOn(firstNight)) {
    if (company->type == QLatin1String("percent") && company->percent > 0) {
      net = (100 - company->percent) * base / 100;
      label = QStringLiteral("عقد ") + company->name + QLatin1Char(' ') +
              contractPercentText(company->percent) + QLatin1Char('%');
    } else if (company->type == QLatin1String("fixed") && company->fixed.contains(roomType)) {
      // Contract prices are per night while base covers the stay, hence the multiplication: 400 a
      // night for 2 nights gives 800. A room type without a contract price keeps the base.
      net = company->fixed.value(roomType) * nights;
      label = QStringLiteral("سعر عقد ") + company->name;
    }
    // A contract that is not cheaper is dropped along with its label, so the guest never pays more
    // than the list total. The negated test also rejects a result that is not a number.
    if (!(net < base)) {
      net = base;
      label.clear();
    }
  }
  if (category && category->active && category->percent > 0) {
    const double c = (100 - category->percent) * base / 100;
    if (c < net) {
      net = c;
      label = QStringLiteral("فئة ") + category->name + QLatin1Char(' ') +
              contractPercentText(category->percent) + QLatin1Char('%');
    }
  }
  // The discount is worked back from the winning price, so it covers fixed prices too: 1000 down
  // to 800 gives 20. A base of 0 would divide by zero and gives 0 instead.
  const double percent = base > 0 ? (base - net) / base * 100 : 0;
  return {base, net, percent, label};
}

// Only payments made by the "agency_credit" method add to the debt. Charges of 500 and 300 with
// one settlement of 200 give 600; a negative result means the company has paid more than it was
// charged.
QCoro::Task<double> HotelContractsService::balance(QString providerId, QString agencyId) {
  const LocalQuery charged = from("hotel_payments")
                                 .select("amount")
                                 .eq("provider_id", providerId)
                                 .eq("method", "agency_credit")
                                 .eq("agency_id", agencyId);
  const LocalQuery settled = from("hotel_agency_settlements")
                                 .select("amount")
                                 .eq("provider_id", providerId)
                                 .eq("agency_id", agencyId);
  double sum = 0;
  for (const Row &r : (co_await charged).rows())
    sum += sv::n(r.value("amount"));
  for (const Row &r : (co_await settled).rows())
    sum -= sv::n(r.value("amount"));
  co_return sum;
}

LocalQuery HotelContractsService::groupInsert(const QString &id, const QString &providerId,
                                              const std::optional<QString> &agencyId,
                                              const QString &billMode, const QString &name,
                                              int roomsCount) {
  if (roomsCount < 0) sv::refuse(QStringLiteral("عدد الغرف غير صالح."));
  Row row{{"provider_id", providerId},
          {"name", name.trimmed()},
          {"bill_mode", billMode},
          {"rooms_count", roomsCount}};
  // An empty id or a missing agency is left out of the row entirely, not written as an empty
  // value.
  if (!id.isEmpty()) row.insert("id", id);
  if (agencyId) row.insert("agency_id", *agencyId);
  return from("hotel_booking_groups").insert(row);
}

QCoro::Task<QString> HotelContractsService::addGroup(QString providerId,
                                                     std::optional<QString> agencyId,
                                                     QString billMode, QString name,
                                                     int roomsCount) {
  // The id is passed empty, so the one to return has to be read back from the stored row.
  LocalQuery q = groupInsert(QString(), providerId, agencyId, billMode, name, roomsCount);
  const Row stored = (co_await q.select("id").single()).row();
  co_return sv::text(stored.value("id"));
}
