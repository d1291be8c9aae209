/*
 * Checks how texts written for a hotel are reworded for other property types, such as resorts and
 * apartments. A built-in vocabulary is chosen by key, a property's own words may be laid over it,
 * and tr() then swaps the nouns and adjusts the words that agree with them. The current vocabulary
 * is derived from the shared hotel profile, so the tests that set that profile reset it
 * afterwards.
 */
#include "features/hotel_common/hotel_labels.h"
#include "features/hotel_common/hotel_profile.h"

#include "support/qstring_print.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Case {
  const char *what;
  HotelLabels labels;
  QString text;
  QString shown;
};

TEST(HotelLabels, RelabelsHotelTextsInTheWordsOfThePropertyType) {
  const HotelLabels &resort = HotelLabels::of(u"resort"_s);
  const HotelLabels &apartment = HotelLabels::of(u"apartment"_s);
  const HotelLabels &hotel = HotelLabels::of(u""_s);
  // The arguments are the unit's singular and plural, then the singular and plural of the word for
  // a group of units; an empty one counts as not given.
  const HotelLabels kookh = resort.withCustom(u"كوخ"_s, u"أكواخ"_s, {}, {});
  const HotelLabels villa = hotel.withCustom(u"فيلا"_s, {}, {}, {});
  const HotelLabels rows = hotel.withCustom({}, {}, u"صف"_s, {});
  // Read as a pattern, the dot would match the middle letter of كاخ and change the demonstrative
  // before it too.
  const HotelLabels dotted = resort.withCustom(u"ك.خ"_s, {}, {}, {});
  const Case cases[] = {
      {"demonstrative", resort, u"هذه الغرفة مشغولة"_s, u"هذا الشاليه مشغول"_s},
      {"far demonstrative", resort, u"تلك الغرفة المتاحة"_s, u"ذلك الشاليه المتاح"_s},
      {"one", resort, u"غرفة واحدة"_s, u"شاليه واحد"_s},
      {"plural", resort, u"عدد الغرف"_s, u"عدد الشاليهات"_s},
      {"guests", resort, u"بيانات النزلاء"_s, u"بيانات الضيوف"_s},
      {"property", resort, u"اسم الفندق"_s, u"اسم المنتجع"_s},
      {"dual", resort, u"غرفتين"_s, u"شاليهين"_s},
      {"floors", resort, u"الطابق والطوابق"_s, u"المنطقة والمناطق"_s},
      {"feminine unit keeps agreement", apartment, u"هذه الغرفة مشغولة"_s, u"هذه الشقة مشغولة"_s},
      {"hotel unchanged", hotel, u"هذه الغرفة مشغولة"_s, u"هذه الغرفة مشغولة"_s},
      {"own group word", rows, u"الطابق الأول"_s, u"الصف الأول"_s},
      {"own group word plural", rows, u"الطوابق والغرف"_s, u"الصف والغرف"_s},
      {"own feminine word", villa, u"هذه الغرفة"_s, u"هذه الفيلا"_s},
      {"own feminine dual", villa, u"غرفتين"_s, u"فيلاين"_s},
      {"own masculine word", kookh, u"هذه الغرفة مشغولة"_s, u"هذا الكوخ مشغول"_s},
      {"agreement on the singular only", kookh, u"الغرف المتاحة"_s, u"الأكواخ المتاحة"_s},
      {"substring replacement", resort, u"غرفتك"_s, u"شاليهاتتك"_s},
      {"no article, no group word", resort, u"طابق 3 فندق"_s, u"طابق 3 فندق"_s},
      {"adjective not next to the unit", resort, u"الغرفة 12 متاحة"_s, u"الشاليه 12 متاحة"_s},
      {"summer resort keeps guest words", HotelLabels::of(u"summer"_s), u"نزيل ونزلاء"_s,
       u"نزيل ونزلاء"_s},
      {"own word matched literally", dotted, u"هذه الغرفة وهذه كاخ"_s, u"هذا الك.خ وهذه كاخ"_s},
      {"several matches", resort, u"هذه الغرفة نظيفة وتلك الغرفة متسخة"_s,
       u"هذا الشاليه نظيف وذلك الشاليه متسخ"_s},
      {"empty", resort, u""_s, u""_s},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // In the substring row the plural غرف is found inside غرفتك and becomes شاليهات, while the
    // ending تك stays, which gives شاليهاتتك. The row pins this result although it is no proper
    // word.
    EXPECT_EQ(c.labels.tr(c.text), c.shown);
  }
}

TEST(HotelLabels, PicksTheBuiltInVocabularyByExactKey) {
  EXPECT_EQ(HotelLabels::of(u"resort"_s).key, u"resort"_s);
  EXPECT_EQ(HotelLabels::of(u"summer"_s).key, u"summer_resort"_s);
  EXPECT_EQ(HotelLabels::of(u"summer_resort"_s).key, u"summer_resort"_s);
  EXPECT_EQ(HotelLabels::of(u"apt"_s).key, u"apartment"_s);
  // Keys are compared as they stand: another case, a leading space, an unknown type and a null
  // string all give the hotel vocabulary.
  for (const QString &other : {u"villa"_s, u"Resort"_s, u" resort"_s, QString()}) {
    SCOPED_TRACE(other.toStdString());
    EXPECT_EQ(HotelLabels::of(other).key, u"hotel"_s) << other.toStdString();
  }
}

TEST(HotelLabels, OwnWordsFillEachOtherAndSetGender) {
  // The lone singular also serves as the plural and gets ين for the dual. The lone group plural
  // fills both group fields, with the article added. Words without a replacement, such as the
  // guest's, stay those of the base.
  const HotelLabels v = HotelLabels::hotel().withCustom(u"فيلا"_s, {}, {}, u"صفوف"_s);
  EXPECT_EQ(v.one, u"فيلا"_s);
  EXPECT_EQ(v.many, u"فيلا"_s);
  EXPECT_EQ(v.two, u"فيلاين"_s);
  EXPECT_EQ(v.floor, u"الصفوف"_s);
  EXPECT_EQ(v.floors, u"الصفوف"_s);
  EXPECT_FALSE(v.masculine);
  EXPECT_TRUE(v.custom);
  EXPECT_EQ(v.guest, u"نزيل"_s);

  const HotelLabels flat = HotelLabels::resort().withCustom({}, u"شقق"_s, {}, {});
  // Filling works the other way too: a plural given alone becomes the singular.
  EXPECT_EQ(flat.one, u"شقق"_s);
  EXPECT_TRUE(flat.masculine);
  EXPECT_EQ(HotelLabels::resort().withCustom(u"كوخ"_s, {}, {}, {}).two, u"كوخين"_s);
  // A final ة turns into ت before the dual ending, so شقة gives شقتين. A word that already has the
  // article does not get a second one.
  EXPECT_EQ(HotelLabels::dual(u"شقة"_s), u"شقتين"_s);
  EXPECT_EQ(HotelLabels::al(u"المبنى"_s), u"المبنى"_s);
}

class CurrentLabels : public testing::Test {
protected:
  void TearDown() override { HotelProfile::resetForTests(); }
};

TEST_F(CurrentLabels, FollowTheProfileTypeAndTrimmedOwnWords) {
  // This holds only while no profile is set, hence the reset after each test.
  EXPECT_EQ(HotelLabels::current(), HotelLabels::hotel());
  HotelProfile::notifier().setValue(
      HotelProfileData::defaults().with({{u"property_type"_s, u"resort"_s}}));
  EXPECT_EQ(HotelLabels::current(), HotelLabels::resort());
  // Trimming leaves كوخ as the singular and nothing of the plural, so the plural counts as not
  // given and takes the singular. The property's own name still comes from the resort type.
  HotelProfile::notifier().setValue(HotelProfileData::defaults().with(
      {{u"property_type"_s, u"resort"_s}, {u"unit_one"_s, u"  كوخ "_s}, {u"unit_many"_s, u" "_s}}));
  EXPECT_EQ(HotelLabels::current().one, u"كوخ"_s);
  EXPECT_EQ(HotelLabels::current().many, u"كوخ"_s);
  EXPECT_EQ(HotelLabels::current().property, u"المنتجع"_s);
}

} // namespace
