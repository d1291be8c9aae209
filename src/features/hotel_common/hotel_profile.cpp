/*
 * Loads, publishes and saves the hotel's profile, and formats names, addresses, phone lines and
 * digits from it. A profile is a map from column name to text; the getters of HotelProfileData
 * supply the fallbacks for empty or unknown values. load fills the map from the settings row and
 * the provider's row, while save writes the settings row and lays the same changes over the
 * current profile. Both publish through one notifier that lives as long as the process.
 * loadedHotelId records whose profile is shown, so that a failed load never leaves one hotel's
 * data standing for another.
 */
#include "features/hotel_common/hotel_profile.h"

#include "features/hotel_common/hotel_settings_store.h"
#include "offline/json_text.h"

#include <QDateTime>
#include <QJsonValue>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kSettingsTable = QStringLiteral("hotel_system_settings");
const QString kProvidersTable = QStringLiteral("providers");
const QString kPropertyType = QStringLiteral("property_type");

// Text form of a stored value: every profile key is held as text.
QString textOf(const QJsonValue &v) {
  switch (v.type()) {
  case QJsonValue::String:
    return v.toString();
  case QJsonValue::Bool:
    return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  case QJsonValue::Double: {
    // The bound of 1e15 is tested before the cast, so the value fits a qint64. Other numbers get
    // 17 significant digits, enough to read the same double back: 2.5 gives "2.5", and 0.1 gives
    // "0.10000000000000001".
    const double x = v.toDouble();
    // Whole numbers read as "2", not "2.0".
    if (qAbs(x) < 1e15 && x == static_cast<double>(static_cast<qint64>(x)))
      return QString::number(static_cast<qint64>(x));
    return QString::number(x, 'g', 17);
  }
  case QJsonValue::Null:
  case QJsonValue::Undefined:
    return {};
  default:
    return QString::fromUtf8(JsonText::encode(v));
  }
}

// The hotel of the last successful load or save; decides what a failed load keeps.
std::optional<QString> loadedHotelId;

// A code that is not in the list gives the first entry, the Libyan dinar.
const HotelCurrency &currencyRow(const QString &code) {
  const auto &all = hotelCurrencies();
  for (const auto &c : all)
    if (c.code == code) return c;
  return all.front();
}

} // namespace

// The first entry serves as the fallback of currencyRow, so LYD has to stay in front.
const QList<HotelCurrency> &hotelCurrencies() {
  static const QList<HotelCurrency> all = {
      {"LYD", u"دينار ليبي"_s, "Libyan dinar", u"د.ل"_s, "LYD"},
      {"USD", u"دولار أمريكي"_s, "US dollar", "$", "$"},
      {"EUR", u"يورو"_s, "Euro", u"€"_s, u"€"_s},
      {"EGP", u"جنيه مصري"_s, "Egyptian pound", u"ج.م"_s, "EGP"},
      {"TND", u"دينار تونسي"_s, "Tunisian dinar", u"د.ت"_s, "TND"},
      {"DZD", u"دينار جزائري"_s, "Algerian dinar", u"د.ج"_s, "DZD"},
      {"MAD", u"درهم مغربي"_s, "Moroccan dirham", u"د.م"_s, "MAD"},
      {"TRY", u"ليرة تركية"_s, "Turkish lira", u"₺"_s, u"₺"_s},
      {"AED", u"درهم إماراتي"_s, "UAE dirham", u"د.إ"_s, "AED"},
      {"SAR", u"ريال سعودي"_s, "Saudi riyal", u"ر.س"_s, "SAR"},
      {"QAR", u"ريال قطري"_s, "Qatari riyal", u"ر.ق"_s, "QAR"},
      {"JOD", u"دينار أردني"_s, "Jordanian dinar", u"د.أ"_s, "JOD"},
      {"GBP", u"جنيه إسترليني"_s, "Pound sterling", u"£"_s, u"£"_s},
  };
  return all;
}

// country() falls back to the first entry, so LY has to stay in front. Each currency code here has
// its row in hotelCurrencies(), and the dial codes carry no plus sign because phonesLine adds it.
const QList<HotelCountry> &hotelCountries() {
  static const QList<HotelCountry> all = {
      {"LY", u"ليبيا"_s, "Libya", "LYD", "218"},
      {"EG", u"مصر"_s, "Egypt", "EGP", "20"},
      {"TN", u"تونس"_s, "Tunisia", "TND", "216"},
      {"DZ", u"الجزائر"_s, "Algeria", "DZD", "213"},
      {"MA", u"المغرب"_s, "Morocco", "MAD", "212"},
      {"TR", u"تركيا"_s, u"Türkiye"_s, "TRY", "90"},
      {"AE", u"الإمارات"_s, "United Arab Emirates", "AED", "971"},
      {"SA", u"السعودية"_s, "Saudi Arabia", "SAR", "966"},
      {"QA", u"قطر"_s, "Qatar", "QAR", "974"},
      {"JO", u"الأردن"_s, "Jordan", "JOD", "962"},
      {"GB", u"المملكة المتحدة"_s, "United Kingdom", "GBP", "44"},
      {"DE", u"ألمانيا"_s, "Germany", "EUR", "49"},
      {"IT", u"إيطاليا"_s, "Italy", "EUR", "39"},
      {"US", u"الولايات المتحدة"_s, "United States", "USD", "1"},
  };
  return all;
}

// ---- HotelProfileData ----

HotelProfileData HotelProfileData::defaults() {
  return HotelProfileData({{QStringLiteral("country_code"), QStringLiteral("LY")},
                           {QStringLiteral("currency"), QStringLiteral("LYD")},
                           {QStringLiteral("language"), QStringLiteral("ar")}});
}

// These keys are also the column names that load asks for, as are those of numberKeys and
// wordKeys; a name added here must exist in the settings table.
const QStringList &HotelProfileData::profileKeys() {
  static const QStringList keys = {
      "business_name", "mobile",   "landline",           "street",
      "city",          "area",     "postal_code",        "country_code",
      "currency",      "language", "manager_first_name", "manager_last_name",
      "manager_email"};
  return keys;
}

const QStringList &HotelProfileData::numberKeys() {
  static const QStringList keys = {"num_group", "num_dec"};
  return keys;
}

const QStringList &HotelProfileData::wordKeys() {
  static const QStringList keys = {"unit_one", "unit_many", "group_one", "group_many"};
  return keys;
}

// Keys missing from changes keep their value, while a key given with an empty text overwrites the
// old one. The profile it is called on is not altered.
HotelProfileData HotelProfileData::with(const Values &changes) const {
  Values merged = values_;
  for (auto it = changes.cbegin(); it != changes.cend(); ++it)
    merged.insert(it.key(), it.value());
  return HotelProfileData(std::move(merged));
}

QString HotelProfileData::language() const {
  const QString v = get(QStringLiteral("language"));
  return v.isEmpty() ? QStringLiteral("ar") : v;
}

QString HotelProfileData::currency() const {
  const QString v = get(QStringLiteral("currency"));
  return v.isEmpty() ? QStringLiteral("LYD") : v;
}

QString HotelProfileData::countryCode() const {
  const QString v = get(QStringLiteral("country_code"));
  return v.isEmpty() ? QStringLiteral("LY") : v;
}

const HotelCountry &HotelProfileData::country() const {
  const QString code = countryCode();
  const auto &all = hotelCountries();
  for (const auto &c : all)
    if (c.code == code) return c;
  return all.front();
}

QString HotelProfileData::numGroup() const {
  const QString v = get(QStringLiteral("num_group"));
  // An empty or unknown setting reads as "none", so callers have three values to handle.
  if (v == QLatin1String("comma") || v == QLatin1String("space")) return v;
  return QStringLiteral("none");
}

int HotelProfileData::numDec() const {
  bool ok = false;
  const int v = get(QStringLiteral("num_dec")).toInt(&ok);
  // toInt gives 0 on failure, which is also a valid setting, so ok has to be tested: "0" gives 0
  // and "3" gives 3, but "", "x" and "1" all give 2.
  return ok && (v == 0 || v == 2 || v == 3) ? v : 2;
}

QString HotelProfileData::phonesLine(bool en) const {
  // The prefix comes from the profile's country and is put before the number as entered: for LY a
  // mobile of "12345" reads "Mobile: +218 12345". A blank number is left out with its label, so
  // the line may be empty.
  const QString prefix = QLatin1Char('+') + country().dial;
  QStringList parts;
  const auto add = [&](const QString &number, const QString &label) {
    const QString n = number.trimmed();
    if (!n.isEmpty()) parts << label + QStringLiteral(": ") + prefix + QLatin1Char(' ') + n;
  };
  add(mobile(), en ? QStringLiteral("Mobile") : u"جوال"_s);
  add(landline(), en ? QStringLiteral("Landline") : u"أرضي"_s);
  return parts.join(u"   ·   "_s);
}

QString HotelProfileData::addressLine(bool en) const {
  const HotelCountry &c = country();
  QStringList parts;
  // Blank parts are skipped so that no doubled separators appear. The country is never blank,
  // since country() falls back to an entry of the list, so the line holds at least its name.
  for (const QString &item :
       {get(QStringLiteral("street")), get(QStringLiteral("area")), get(QStringLiteral("city")),
        get(QStringLiteral("postal_code")), en ? c.en : c.ar}) {
    if (!item.trimmed().isEmpty()) parts << item;
  }
  return parts.join(en ? QStringLiteral(", ") : u"، "_s);
}

// ---- HotelProfile ----

void HotelProfileNotifier::setValue(HotelProfileData value) {
  // The value is replaced before the signal, so that slots reading the profile see the new one.
  value_ = std::move(value);
  emit changed();
}

HotelProfileNotifier &HotelProfile::notifier() {
  static auto *instance = new HotelProfileNotifier; // lives until the process ends
  return *instance;
}

bool HotelProfile::isEn() {
  return current().language() == QLatin1String("en");
}

QString HotelProfile::tr(const QString &ar, const QString &en) {
  return isEn() ? en : ar;
}

const HotelCurrency &HotelProfile::currency() {
  return currencyRow(current().currency());
}

QString HotelProfile::currencySymbol() {
  const HotelCurrency &c = currency();
  return isEn() ? c.symEn : c.symAr;
}

QString HotelProfile::groupDigits(const QString &digits) {
  const QString group = current().numGroup();
  QChar sep;
  if (group == QLatin1String("comma"))
    sep = QLatin1Char(',');
  else if (group == QLatin1String("space"))
    sep = QChar(0x00A0); // a blank that, as the comma does, keeps a number whole in an Arabic line
  else
    return digits;
  const qsizetype len = digits.size();
  if (len <= 3) return digits;
  QString out;
  out.reserve(len + len / 3);
  // A separator goes in wherever the count of digits left is a multiple of three: "1234567" has 6
  // left at i = 1 and 3 at i = 4, giving "1,234,567". The input must be bare digits, as a sign or
  // a decimal point would be counted as a digit.
  for (qsizetype i = 0; i < len; ++i) {
    if (i > 0 && (len - i) % 3 == 0) out += sep;
    out += digits.at(i);
  }
  return out;
}

QCoro::Task<void> HotelProfile::load(QString hotelId) {
  HotelProfileData::Values map;
  try {
    const QStringList columns = HotelProfileData::profileKeys() + HotelProfileData::numberKeys() +
                                HotelProfileData::wordKeys();
    const std::optional<Row> row = co_await HotelSettingsStore::readOne(
        kSettingsTable, columns.join(QLatin1Char(',')), QStringLiteral("provider_id"), hotelId);
    for (const QString &k : columns) {
      // A hotel without a settings row is no failure: every key becomes empty and the fallbacks
      // below apply. The text "null" is also taken as empty.
      QString v = row ? textOf(row->value(k)) : QString();
      if (v == QLatin1String("null")) v.clear();
      map.insert(k, v);
    }
  } catch (...) {
    // With the same hotel still loaded its profile stays as it is; for another one the defaults
    // replace it, so that no foreign name or address is shown.
    if (loadedHotelId != hotelId) notifier().setValue(HotelProfileData::defaults());
    co_return;
  }
  // Puts the fallbacks into the map itself, so that code reading these keys through get sees them
  // too, not just the typed getters.
  const auto defaultIfEmpty = [&map](const char *k, const char *fallback) {
    if (map.value(QLatin1String(k)).isEmpty())
      map.insert(QLatin1String(k), QLatin1String(fallback));
  };
  defaultIfEmpty("country_code", "LY");
  defaultIfEmpty("currency", "LYD");
  defaultIfEmpty("language", "ar");

  // The property type is read in a try of its own, so that its failure does not throw away the
  // settings already read.
  try {
    const std::optional<Row> provider = co_await HotelSettingsStore::readOne(
        kProvidersTable, kPropertyType, QStringLiteral("id"), hotelId);
    QString type = provider ? textOf(provider->value(kPropertyType)) : QString();
    // Without a provider row the type is empty, which HotelLabels::of reads as a hotel.
    map.insert(kPropertyType, type.remove(QStringLiteral("null")));
  } catch (...) {
    // The property type of the hotel already shown stays; another hotel gets none.
    if (loadedHotelId == hotelId) map.insert(kPropertyType, current().get(kPropertyType));
  }

  // Set after both reads, because the catch above still has to compare with the hotel loaded
  // before.
  loadedHotelId = hotelId;
  notifier().setValue(HotelProfileData(std::move(map)));
}

QCoro::Task<void> HotelProfile::save(QString hotelId, HotelProfileData::Values values) {
  Row row;
  row.insert(QStringLiteral("provider_id"), hotelId);
  // Only the keys given go into the row, next to the provider id and the time of the change, so
  // each key must be a column of the settings table.
  for (auto it = values.cbegin(); it != values.cend(); ++it)
    row.insert(it.key(), it.value());
  row.insert(QStringLiteral("updated_at"),
             QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
  // If this throws, the profile shown and loadedHotelId remain unchanged.
  co_await HotelSettingsStore::upsertSettings(row);
  loadedHotelId = hotelId;
  // The changes are laid over the current profile, so keys that were not saved, such as
  // property_type, keep their values.
  notifier().setValue(current().with(values));
}

void HotelProfile::clear() {
  // An empty id differs from every hotel's, so after this a failed load publishes the defaults
  // even for the hotel that was shown before.
  loadedHotelId.reset();
  notifier().setValue(HotelProfileData::defaults());
}

// Offers starting values taken from the provider's registration, renamed to profile keys: name
// becomes business_name and phone becomes mobile. Nothing is stored or published here, and an
// empty map means that there was no row or the read failed.
QCoro::Task<HotelProfileData::Values> HotelProfile::registrationDefaults(QString hotelId) {
  HotelProfileData::Values out;
  try {
    const std::optional<Row> row = co_await HotelSettingsStore::readOne(
        kProvidersTable, QStringLiteral("name, phone, email, city"), QStringLiteral("id"), hotelId);
    if (!row) co_return out;
    out.insert(QStringLiteral("business_name"), textOf(row->value(QStringLiteral("name"))));
    out.insert(QStringLiteral("mobile"), textOf(row->value(QStringLiteral("phone"))));
    out.insert(QStringLiteral("manager_email"), textOf(row->value(QStringLiteral("email"))));
    out.insert(QStringLiteral("city"), textOf(row->value(QStringLiteral("city"))));
  } catch (...) {
    // Drops what was already copied, so that a failure gives an empty map and not a part of the
    // values.
    out.clear();
  }
  co_return out;
}

void HotelProfile::resetForTests() {
  loadedHotelId.reset();
  // This publishes as well, so slots still connected run with the defaults.
  notifier().setValue(HotelProfileData::defaults());
}
