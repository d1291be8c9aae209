/*
 * Checks how a hotel's stored settings become a usable profile: first the value object built from
 * text pairs, then the shared current profile, then loading and saving it through the local
 * database. The plain tests touch no shared state. The fixtures publish through
 * HotelProfile::notifier() or load from LocalDb, and static helpers such as isEn() and
 * groupDigits() then answer from whatever profile was set last. Because that profile outlives a
 * test, TearDown resets it. Store tests write their rows before calling load, and close the
 * database to make a read or write fail.
 */
#include "core/ui/text.h"
#include "features/hotel_common/hotel_profile.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "test_support.h"

#include "support/qstring_print.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Values = HotelProfileData::Values;

TEST(HotelProfileData, ReadsNumberFormatWithItsFallbacks) {
  // Only the exact texts 0, 2 and 3 are accepted. Everything else gives 2, even " 3", so the
  // stored text is not trimmed before it is matched.
  const struct {
    QString stored;
    int dec;
  } decs[] = {{u"0"_s, 0}, {u"2"_s, 2},   {u"3"_s, 3}, {u"1"_s, 2},
              {u"4"_s, 2}, {u"two"_s, 2}, {u""_s, 2},  {u" 3"_s, 3}};
  for (const auto &d : decs) {
    SCOPED_TRACE(d.stored.toStdString());
    EXPECT_EQ(HotelProfileData({{u"num_dec"_s, d.stored}}).numDec(), d.dec)
        << d.stored.toStdString();
  }

  // Matching is case-sensitive: "Comma" counts as unknown and turns grouping off.
  for (const auto &[stored, group] : QList<std::pair<QString, QString>>{{u"comma"_s, u"comma"_s},
                                                                        {u"space"_s, u"space"_s},
                                                                        {u"Comma"_s, u"none"_s},
                                                                        {u""_s, u"none"_s}}) {
    SCOPED_TRACE(stored.toStdString());
    EXPECT_EQ(HotelProfileData({{u"num_group"_s, stored}}).numGroup(), group);
  }

  const HotelProfileData empty;
  EXPECT_EQ(empty.language(), u"ar"_s);
  EXPECT_EQ(empty.currency(), u"LYD"_s);
  EXPECT_EQ(empty.countryCode(), u"LY"_s);
  // An unknown country resolves to Libya's record, but an unknown currency comes back here as
  // stored. The fallback for currencies sits in HotelProfile::currency(), tested below with QQQ.
  EXPECT_EQ(HotelProfileData({{u"country_code"_s, u"XX"_s}}).country().code, u"LY"_s);
  EXPECT_EQ(HotelProfileData({{u"currency"_s, u"XYZ"_s}}).currency(), u"XYZ"_s);
}

TEST(HotelProfileData, BuildsTheHeaderLines) {
  // The number loses its outer blanks but keeps the inner ones, and the country supplies the +20.
  // Passing true selects the English labels.
  const HotelProfileData eg({{u"country_code"_s, u"EG"_s}, {u"mobile"_s, u" 55 123 456 "_s}});
  EXPECT_EQ(eg.phonesLine(true), u"Mobile: +20 55 123 456"_s);
  // No country is stored, so the default LY gives +218 to both numbers.
  const HotelProfileData both({{u"mobile"_s, u"91"_s}, {u"landline"_s, u"21"_s}});
  EXPECT_EQ(both.phonesLine(false), u"جوال: +218 91   ·   أرضي: +218 21"_s);
  EXPECT_EQ(HotelProfileData().phonesLine(false), u""_s);

  EXPECT_EQ(HotelProfileData({{u"city"_s, u"طرابلس"_s}}).addressLine(false), u"طرابلس، ليبيا"_s);
  // The blank area is left out altogether, yet the street keeps its trailing blank, hence "12 Main
  // St , Tunis" in the result: parts are tested for blankness but joined untrimmed.
  const HotelProfileData full({{u"street"_s, u"12 Main St "_s},
                               {u"area"_s, u" "_s},
                               {u"city"_s, u"Tunis"_s},
                               {u"postal_code"_s, u"1000"_s},
                               {u"country_code"_s, u"TN"_s}});
  EXPECT_EQ(full.addressLine(true), u"12 Main St , Tunis, 1000, Tunisia"_s);
}

class ProfileTest : public testing::Test {
protected:
  // Runs before the fixture's members are destroyed, so in ProfileStoreTest the db member still
  // exists during both resets.
  void TearDown() override {
    HotelProfile::resetForTests();
    OfflineClient::resetForTests();
  }
  // Starts from the defaults on each call, so nothing carries over from an earlier publish: a call
  // that gives only num_group also puts the language back to Arabic.
  static void publish(const Values &values) {
    HotelProfile::notifier().setValue(HotelProfileData::defaults().with(values));
  }
};

TEST_F(ProfileTest, LanguageCurrencyAndGroupingFollowTheCurrentProfile) {
  EXPECT_FALSE(HotelProfile::isEn());
  EXPECT_EQ(HotelProfile::tr(u"نعم"_s, u"Yes"_s), u"نعم"_s);
  EXPECT_EQ(HotelProfile::currencySymbol(), u"د.ل"_s);
  EXPECT_EQ(HotelProfile::groupDigits(u"1234567"_s), u"1234567"_s);

  // Any language text other than en would have to be handled as Arabic; fr shows it. The unknown
  // currency QQQ resolves to the LYD record.
  publish({{u"language"_s, u"fr"_s}, {u"currency"_s, u"QQQ"_s}});
  EXPECT_FALSE(HotelProfile::isEn());
  EXPECT_EQ(HotelProfile::currency().code, u"LYD"_s);

  publish({{u"language"_s, u"en"_s}, {u"currency"_s, u"EGP"_s}, {u"num_group"_s, u"comma"_s}});
  EXPECT_EQ(HotelProfile::tr(u"نعم"_s, u"Yes"_s), u"Yes"_s);
  // The symbol depends on the language as well as the currency: in English it is the Latin code,
  // in Arabic the local abbreviation.
  EXPECT_EQ(HotelProfile::currencySymbol(), u"EGP"_s);
  const struct {
    QString in, out;
  } comma[] = {{u"123"_s, u"123"_s}, {u"1234"_s, u"1,234"_s}, {u"1234567"_s, u"1,234,567"_s}};
  for (const auto &c : comma) {
    SCOPED_TRACE(c.in.toStdString());
    EXPECT_EQ(HotelProfile::groupDigits(c.in), c.out);
  }
  publish({{u"num_group"_s, u"space"_s}});
  // The separator is the no-break space U+00A0, so a comparison with an ordinary blank would fail.
  EXPECT_EQ(HotelProfile::groupDigits(u"1234567"_s), u"1\u00A0234\u00A0567"_s);
}

class ProfileStoreTest : public ProfileTest {
protected:
  test::FreshDb db;
  const QString hotel = u"11111111-1111-4111-8111-111111111111"_s;
  const QString other = u"22222222-2222-4222-8222-222222222222"_s;

  // Settings rows are keyed by provider_id, provider rows by their own id. Both hold the hotel's
  // id, which is what load() is given.
  static void putSettings(const Row &row) {
    LocalDb::put(u"hotel_system_settings"_s, row.value(u"provider_id"_s).toString(), row);
  }
  static void putProvider(const Row &row) {
    LocalDb::put(u"providers"_s, row.value(u"id"_s).toString(), row);
  }
};

TEST_F(ProfileStoreTest, LoadWithoutRowGivesTheDefaults) {
  test::await(HotelProfile::load(hotel));
  const HotelProfileData p = HotelProfile::current();
  EXPECT_EQ(p.language(), u"ar"_s);
  EXPECT_EQ(p.currency(), u"LYD"_s);
  EXPECT_EQ(p.countryCode(), u"LY"_s);
  EXPECT_EQ(p.numGroup(), u"none"_s);
  EXPECT_EQ(p.numDec(), 2);
  EXPECT_EQ(p.get(u"business_name"_s), u""_s);
  // Nineteen keys plus the property type, all present.
  EXPECT_EQ(p.values().size(), 20);
  EXPECT_EQ(HotelProfile::currencySymbol(), u"د.ل"_s);
}

// Values arrive as JSON of several kinds and leave as text: the number 3 becomes "3", while JSON
// null and the literal text "null" both become empty. logo_b64 is not among the profile's keys and
// is dropped.
TEST_F(ProfileStoreTest, LoadReadsEveryValueAsTextAndDropsNull) {
  putSettings({{u"provider_id"_s, hotel},
               {u"business_name"_s, u"فندق الواحة"_s},
               {u"num_dec"_s, 3},
               {u"num_group"_s, u"comma"_s},
               {u"mobile"_s, u"null"_s},
               {u"city"_s, QJsonValue::Null},
               {u"language"_s, u"en"_s},
               {u"unit_one"_s, u"كوخ"_s},
               {u"logo_b64"_s, u"AAAA"_s}});
  // The property type comes from the provider row, not from the settings row, and a trailing
  // "null" is cut off: "resortnull" reads as "resort".
  putProvider({{u"id"_s, hotel}, {u"property_type"_s, u"resortnull"_s}});
  test::await(HotelProfile::load(hotel));
  const HotelProfileData p = HotelProfile::current();
  EXPECT_EQ(p.businessName(), u"فندق الواحة"_s);
  EXPECT_EQ(p.numDec(), 3);
  EXPECT_EQ(p.get(u"num_dec"_s), u"3"_s);
  EXPECT_EQ(p.mobile(), u""_s);
  EXPECT_EQ(p.get(u"city"_s), u""_s);
  EXPECT_TRUE(HotelProfile::isEn());
  EXPECT_EQ(p.get(u"unit_one"_s), u"كوخ"_s);
  EXPECT_EQ(p.get(u"property_type"_s), u"resort"_s);
  EXPECT_FALSE(p.values().contains(u"logo_b64"_s));
}

TEST_F(ProfileStoreTest, TextOnScreenTakesTheWordsOfTheLoadedPropertyType) {
  // Built before the load and never set again, so each new wording below must come from the Text
  // reacting to the profile change.
  Text shown(u"اختر الغرفة من الطابق"_s);
  putProvider({{u"id"_s, hotel}, {u"property_type"_s, u"summer_resort"_s}});
  test::await(HotelProfile::load(hotel));
  EXPECT_EQ(shown.text(), u"اختر الشاليه من الموقع"_s);
  // The hotel's own words for unit and group take precedence over those of its property type.
  test::await(HotelProfile::save(hotel, {{u"unit_one"_s, u"خيمة"_s}, {u"group_one"_s, u"صف"_s}}));
  EXPECT_EQ(shown.text(), u"اختر الخيمة من الصف"_s);
  HotelProfile::clear();
  EXPECT_EQ(shown.text(), u"اختر الغرفة من الطابق"_s);
}

TEST_F(ProfileStoreTest, SaveMergesIntoTheRowQueuesItAndPublishesAtOnce) {
  // The save below passes only the language, so enabled and city survive only if save merges into
  // the stored row instead of replacing it.
  putSettings({{u"provider_id"_s, hotel}, {u"enabled"_s, true}, {u"city"_s, u"مصراتة"_s}});
  test::await(HotelProfile::load(hotel));
  int published = 0;
  // Serves as the connection's context. Declared after the counter, it is destroyed first and
  // disconnects the lambda before the counter goes out of scope; the notifier itself lives on.
  QObject listener;
  QObject::connect(&HotelProfile::notifier(), &HotelProfileNotifier::changed, &listener,
                   [&published] { ++published; });
  test::await(HotelProfile::save(hotel, {{u"language"_s, u"en"_s}}));

  EXPECT_EQ(published, 1);
  EXPECT_TRUE(HotelProfile::isEn());
  // The currency is still LYD; only its symbol changed, because the language is now English.
  EXPECT_EQ(HotelProfile::currencySymbol(), u"LYD"_s);
  EXPECT_EQ(HotelProfile::current().get(u"city"_s), u"مصراتة"_s);

  const Rows rows = LocalDb::all(u"hotel_system_settings"_s);
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value(u"language"_s), u"en"_s);
  EXPECT_EQ(rows[0].value(u"enabled"_s), true); // other columns stay
  const QDateTime updated =
      QDateTime::fromString(rows[0].value(u"updated_at"_s).toString(), Qt::ISODateWithMs);
  EXPECT_TRUE(updated.isValid());
  // The stored text must carry a UTC mark, since Qt reads an ISO time without an offset as local
  // time.
  EXPECT_EQ(updated.timeSpec(), Qt::UTC);
  // One save puts one entry in the outbox, and its payload carries the new value.
  const QList<OutboxEntry> queued = LocalDb::outbox();
  ASSERT_EQ(queued.size(), 1);
  EXPECT_EQ(queued[0].op, u"upsert"_s);
  EXPECT_EQ(queued[0].payload.toObject().value(u"language"_s), u"en"_s);
}

TEST_F(ProfileStoreTest, FailedLoadKeepsTheSameHotelAndDefaultsAnother) {
  putSettings({{u"provider_id"_s, hotel}, {u"business_name"_s, u"الواحة"_s}});
  putProvider({{u"id"_s, hotel}, {u"property_type"_s, u"resort"_s}});
  test::await(HotelProfile::load(hotel));
  ASSERT_EQ(HotelProfile::current().businessName(), u"الواحة"_s);

  LocalDb::close(); // every read now fails
  test::await(HotelProfile::load(hotel));
  // The failed read concerns the hotel already loaded, so its last known values stay, including
  // the property type from the other table.
  EXPECT_EQ(HotelProfile::current().businessName(), u"الواحة"_s);
  EXPECT_EQ(HotelProfile::current().get(u"property_type"_s), u"resort"_s);

  // A different hotel must not appear under the first one's name, so here a failed read publishes
  // the defaults.
  test::await(HotelProfile::load(other));
  EXPECT_EQ(HotelProfile::current(), HotelProfileData::defaults());

  HotelProfile::notifier().setValue(HotelProfileData({{u"business_name"_s, u"x"_s}}));
  HotelProfile::clear();
  EXPECT_EQ(HotelProfile::current(), HotelProfileData::defaults());
  // After clear() there is nothing left to keep, so a failed load leaves the defaults in place.
  test::await(HotelProfile::load(hotel));
  EXPECT_EQ(HotelProfile::current(), HotelProfileData::defaults());
}

TEST_F(ProfileStoreTest, FailedSaveLeavesProfileAndRaises) {
  test::await(HotelProfile::load(hotel));
  const HotelProfileData before = HotelProfile::current();
  LocalDb::close();
  // The error comes out of await, and the profile compared below is unchanged: nothing may be
  // published unless the write succeeds.
  EXPECT_ANY_THROW(test::await(HotelProfile::save(hotel, {{u"language"_s, u"en"_s}})));
  EXPECT_EQ(HotelProfile::current(), before);
}

TEST_F(ProfileStoreTest, RegistrationDefaultsComeFromTheHotelRecord) {
  // A hotel without a provider row yields an empty map. With a row there are always four keys, and
  // a null phone becomes empty text. A closed database also yields an empty map, where save would
  // throw.
  EXPECT_TRUE(test::await(HotelProfile::registrationDefaults(hotel)).isEmpty());
  putProvider({{u"id"_s, hotel}, {u"name"_s, u"فندق النخيل"_s}, {u"phone"_s, QJsonValue::Null}});
  const Values v = test::await(HotelProfile::registrationDefaults(hotel));
  EXPECT_EQ(v.value(u"business_name"_s), u"فندق النخيل"_s);
  EXPECT_EQ(v.value(u"mobile"_s), u""_s);
  EXPECT_EQ(v.size(), 4);
  LocalDb::close();
  EXPECT_TRUE(test::await(HotelProfile::registrationDefaults(hotel)).isEmpty());
}

} // namespace
