#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

struct HotelCurrency {
  QString code;
  QString ar;
  QString en;
  QString symAr;
  QString symEn;
};

struct HotelCountry {
  QString code;
  QString ar;
  QString en;
  QString currency; // suggested currency code
  QString dial;     // international dial code without "+"
};

// The currencies and countries a hotel can pick, in the order the settings
// drop-downs list them.
const QList<HotelCurrency> &hotelCurrencies();
const QList<HotelCountry> &hotelCountries();

// The hotel's identity and house style: an immutable map of key to text.
class HotelProfileData {
public:
  using Values = QMap<QString, QString>;

  HotelProfileData() = default;
  explicit HotelProfileData(Values values) : values_(std::move(values)) {}

  // country_code "LY", currency "LYD", language "ar".
  static HotelProfileData defaults();

  // Keys as stored in the hotel's settings row.
  static const QStringList &profileKeys(); // the thirteen identity keys
  static const QStringList &numberKeys();  // num_group, num_dec
  static const QStringList &wordKeys();    // unit_one, unit_many, group_one, group_many

  // A copy with the given entries added or replaced.
  HotelProfileData with(const Values &changes) const;

  QString get(const QString &key) const { return values_.value(key); }
  const Values &values() const { return values_; }

  QString language() const;
  QString currency() const;
  QString countryCode() const;
  // The country of countryCode, or Libya when the code is unknown.
  const HotelCountry &country() const;
  // "comma", "space" or "none".
  QString numGroup() const;
  // 0, 2 or 3.
  int numDec() const;
  QString businessName() const { return get(QStringLiteral("business_name")); }
  QString mobile() const { return get(QStringLiteral("mobile")); }
  QString landline() const { return get(QStringLiteral("landline")); }

  // The telephone and address lines of document headers.
  QString phonesLine(bool en) const;
  QString addressLine(bool en) const;

  bool operator==(const HotelProfileData &other) const = default;

private:
  Values values_;
};

// Holds the present profile; changed() is emitted on every publish, also when
// the new value equals the old one.
class HotelProfileNotifier : public QObject {
  Q_OBJECT
public:
  const HotelProfileData &value() const { return value_; }
  void setValue(HotelProfileData value);

signals:
  void changed();

private:
  friend class HotelProfile;
  HotelProfileNotifier() = default;
  HotelProfileData value_ = HotelProfileData::defaults();
};

// The process-wide hotel profile. All members are static.
class HotelProfile {
public:
  HotelProfile() = delete;

  static HotelProfileNotifier &notifier();
  static HotelProfileData current() { return notifier().value(); }
  static bool isEn();
  // The English text when the hotel works in English, else the Arabic one.
  static QString tr(const QString &ar, const QString &en);
  // The hotel's currency, or the Libyan dinar when its code is unknown.
  static const HotelCurrency &currency();
  static QString currencySymbol();
  // A string of digits with the hotel's thousands separator put in: a comma, or for
  // "space" a no-break space (U+00A0). Like the comma, and unlike a plain blank, it
  // joins the groups into one number that keeps its order inside a right-to-left line.
  static QString groupDigits(const QString &digits);

  // Reads the hotel's profile from the replica and publishes it. Never throws:
  // a failed read keeps the profile of the same hotel and falls back to the
  // defaults for another one.
  static QCoro::Task<void> load(QString hotelId);
  // Stores the given keys in the hotel's settings row and publishes the merged
  // profile. Throws what the local write throws; the profile then stays.
  static QCoro::Task<void> save(QString hotelId, HotelProfileData::Values values);
  static void clear();
  // Values to prefill a new profile from the hotel's own record; empty on failure.
  static QCoro::Task<HotelProfileData::Values> registrationDefaults(QString hotelId);

  // Back to the start of the process (no hotel loaded, default profile).
  static void resetForTests();
};
