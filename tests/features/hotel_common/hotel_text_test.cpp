/*
 * Checks that a Text rewords its room terms whenever the published property type changes, without
 * being set again.
 */
#include "core/ui/text.h"
#include "features/hotel_common/hotel_profile.h"

#include "support/qstring_print.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class HotelText : public testing::Test {
protected:
  void TearDown() override { HotelProfile::resetForTests(); }
  static void propertyType(const QString &type) {
    HotelProfile::notifier().setValue(
        HotelProfileData::defaults().with({{u"property_type"_s, type}}));
  }
};

TEST_F(HotelText, TextShowsTheWordsOfThePresentPropertyType) {
  Text text(u"هذه الغرفة مشغولة"_s);
  EXPECT_EQ(text.text(), u"هذه الغرفة مشغولة"_s);
  propertyType(u"resort"_s);
  // The chalet is masculine in Arabic, so the demonstrative and the adjective change with the
  // noun.
  EXPECT_EQ(text.text(), u"هذا الشاليه مشغول"_s);
  propertyType(u"apartment"_s);
  EXPECT_EQ(text.text(), u"هذه الشقة مشغولة"_s);
  text.setData(u"عدد الغرف"_s);
  EXPECT_EQ(text.text(), u"عدد الشقق"_s);
  // data() keeps the original room wording, from which each later change is derived.
  EXPECT_EQ(text.data(), u"عدد الغرف"_s);
  HotelProfile::clear();
  EXPECT_EQ(text.text(), u"عدد الغرف"_s);
}

} // namespace
