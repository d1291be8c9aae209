/*
 * Checks the texts that go on a hotel's documents: writing direction, the hotel's displayed name
 * and initial, money and dates. The first three depend on one global hotel profile, which a test
 * sets through profile() before it asks for a text. The fixture puts that profile back after each
 * test, so a language or currency chosen here doesn't leak into the next one.
 */
#include "features/documents/document_texts.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/money.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

class DocumentTextsTest : public testing::Test {
protected:
  void TearDown() override { HotelProfile::resetForTests(); }
  static void profile(const HotelProfileData::Values &values) {
    // The values are laid over the defaults, not over the profile in force, so a key set by an
    // earlier call is gone unless it is given again.
    HotelProfile::notifier().setValue(HotelProfileData::defaults().with(values));
  }
};

TEST_F(DocumentTextsTest, DirectionFollowsArabicLettersAndTheHotelsLanguage) {
  const struct {
    const char *language;
    QString text;
    // One Arabic letter turns an English hotel's line right to left; without any, the language
    // decides, so "Invoice" still runs right to left under "ar".
    Qt::LayoutDirection expected;
  } cases[] = {
      {"en", u"Invoice"_s, Qt::LeftToRight}, {"en", u"Invoice فاتورة"_s, Qt::RightToLeft},
      {"en", u"12.50"_s, Qt::LeftToRight},   {"ar", u"Invoice"_s, Qt::RightToLeft},
      {"ar", u"فاتورة"_s, Qt::RightToLeft},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.language << " " << c.text.toStdString());
    profile({{u"language"_s, QString::fromLatin1(c.language)}});
    EXPECT_EQ(DocumentTexts::direction(c.text), c.expected);
  }
}

// A business name is trimmed, while the fallback is returned as given, even when it is only
// spaces; the initial then falls back to a fixed letter. The emoji takes two UTF-16 units, so an
// initial cut at one unit would be half a character.
TEST_F(DocumentTextsTest, DisplayNameAndInitial) {
  const struct {
    QString business, fallback, name, initial;
  } cases[] = {
      {u"  فندق النخيل "_s, u"x"_s, u"فندق النخيل"_s, u"ف"_s},
      {u""_s, u"  "_s, u"  "_s, u"ف"_s},
      {u""_s, u"Palm"_s, u"Palm"_s, u"P"_s},
      {u"\U0001F3E8 Inn"_s, u""_s, u"\U0001F3E8 Inn"_s, u"\U0001F3E8"_s},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.business.toStdString() + "|" + c.fallback.toStdString());
    profile({{u"business_name"_s, c.business}});
    EXPECT_EQ(DocumentTexts::displayHotel(c.fallback), c.name);
    EXPECT_EQ(DocumentTexts::displayInitial(c.fallback), c.initial);
  }
}

TEST_F(DocumentTextsTest, MoneyHasTwoDecimalsAndTheHotelsSymbol) {
  profile({{u"currency"_s, u"LYD"_s}});
  const QString ar = u"د.ل"_s;
  EXPECT_EQ(Money::fromUnits(1234.5).document(), u"1234.50 "_s + ar);
  // Rounding leaves zero, and the minus must go with it: "0.00", not "-0.00".
  EXPECT_EQ(Money::fromUnits(-0.001).document(), u"0.00 "_s + ar);
  EXPECT_EQ(Money::fromUnits(-20).document(), QChar(0x200E) + u"-20.00 "_s + ar)
      << "the minus stays in front in a right-to-left line";
  profile({{u"currency"_s, u"LYD"_s}, {u"language"_s, u"en"_s}});
  EXPECT_EQ(Money::fromUnits(1234.5).document(), u"1234.50 LYD"_s);
}

TEST_F(DocumentTextsTest, DatesAreYearMonthDay) {
  EXPECT_EQ(DocumentTexts::date(QDate(2025, 3, 7)), u"2025-03-07"_s);
  // A year below 1000 is not padded to four digits.
  EXPECT_EQ(DocumentTexts::date(QDate(987, 12, 31)), u"987-12-31"_s);
}

} // namespace
