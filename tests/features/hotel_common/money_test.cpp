/*
 * Checks Money, an amount held as a 64-bit count of thousandths: its many written forms, its
 * parsing from typed text and replies, and its arithmetic. The forms that follow the profile look
 * it up when they are called, so tests publish a number format first and then ask the same amount
 * again. Rounding goes half away from zero throughout, and the ends of the 64-bit range are tried
 * in each direction. One test lays out real text to check the order on screen.
 */
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"

#include <QFont>
#include <QTextLayout>

#include "support/qstring_print.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The invisible left-to-right mark. Screen forms put it before a minus sign so that the sign stays
// on the left of the digits in Arabic text.
const QString lrm = QString(QChar(0x200E));
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

class MoneyTest : public testing::Test {
protected:
  void TearDown() override { HotelProfile::resetForTests(); }
  static void numberFormat(const QString &group, const QString &dec) {
    HotelProfile::notifier().setValue(
        HotelProfileData::defaults().with({{u"num_group"_s, group}, {u"num_dec"_s, dec}}));
  }
};

TEST_F(MoneyTest, ScreenFormFollowsTheProfilesDecimalsAndGrouping) {
  // Expected texts for 0, 2 and 3 decimals, all with comma grouping. Rounding comes before
  // grouping: 999999 thousandths at no decimals round up to 1000 and only then become "1,000".
  // Halves go away from zero, so -1500 shows as -2.
  const struct {
    qint64 millis;
    const char *dec0, *dec2, *dec3;
  } rows[] = {
      {0, "0", "0.00", "0.000"},
      {5, "0", "0.01", "0.005"},
      {1995, "2", "2.00", "1.995"},
      {999999, "1,000", "1,000.00", "999.999"},
      {1234567, "1,235", "1,234.57", "1,234.567"},
      {-1500, "\u200E-2", "\u200E-1.50", "\u200E-1.500"},
      // An amount that rounds to zero has no sign.
      {-4, "0", "0.00", "\u200E-0.004"},
      {-499, "0", "\u200E-0.50", "\u200E-0.499"},
      {999500, "1,000", "999.50", "999.500"},
  };
  // One Money is shown under three profiles in turn, which proves that the amount stores no format
  // of its own.
  for (const auto &r : rows) {
    SCOPED_TRACE(r.millis);
    const Money m(r.millis);
    numberFormat(u"comma"_s, u"0"_s);
    EXPECT_EQ(m.screen(), QString::fromUtf8(r.dec0));
    numberFormat(u"comma"_s, u"2"_s);
    EXPECT_EQ(m.screen(), QString::fromUtf8(r.dec2));
    numberFormat(u"comma"_s, u"3"_s);
    EXPECT_EQ(m.screen(), QString::fromUtf8(r.dec3));
  }
  // Groups split by blanks are split by no-break spaces, which keep them one number as
  // commas do: only a sign needs the mark.
  numberFormat(u"space"_s, u"2"_s);
  EXPECT_EQ(Money(1234567).screen(), u"1\u00A0234.57"_s);
  EXPECT_EQ(Money(-1234567).screen(), lrm + u"-1\u00A0234.57"_s);
  EXPECT_EQ(Money(999500).screen(), u"999.50"_s);
  numberFormat(u"none"_s, u"3"_s);
  // The smallest value has no positive counterpart in 64 bits, so a form that merely negated it to
  // get the digits would overflow.
  EXPECT_EQ(Money(kMin).screen(), lrm + u"-9223372036854775.808"_s);
  EXPECT_EQ(Money(kMax).screen(), u"9223372036854775.807"_s);
}

TEST_F(MoneyTest, EveryFormOfTheDefaultProfile) {
  // The default profile: two decimals, no grouping.
  const QString sym = u" "_s + HotelProfile::currencySymbol();
  // The isolating marks U+2066 and U+2069 enclose the figure alone; the currency symbol stays
  // outside them.
  const QString lri = QString(QChar(0x2066)), pdi = QString(QChar(0x2069));
  // The forms differ in rounding and marks. backend has three decimals and no mark. entry drops
  // trailing zeros but keeps one decimal: 150000 gives "150.0" and -500 gives "-0.5". brief omits
  // the decimals of a whole amount, "150", and otherwise shows two. whole equals the desk figure
  // without the mark.
  const struct {
    qint64 millis;
    QString screen, desk, whole, document, plain, backend, entry, brief;
  } rows[] = {
      {0, u"0.00"_s, u"0"_s, u"0"_s, u"0.00"_s, u"0.00"_s, u"0.000"_s, u"0.0"_s, u"0"_s},
      {5, u"0.01"_s, u"0"_s, u"0"_s, u"0.01"_s, u"0.01"_s, u"0.005"_s, u"0.005"_s, u"0.01"_s},
      {-4, u"0.00"_s, u"0"_s, u"0"_s, u"0.00"_s, u"0.00"_s, u"-0.004"_s, u"-0.004"_s, u"0.00"_s},
      {499, u"0.50"_s, u"0"_s, u"0"_s, u"0.50"_s, u"0.50"_s, u"0.499"_s, u"0.499"_s, u"0.50"_s},
      {-500, lrm + u"-0.50"_s, lrm + u"-1"_s, u"-1"_s, lrm + u"-0.50"_s, u"-0.50"_s, u"-0.500"_s,
       u"-0.5"_s, u"-0.50"_s},
      {150000, u"150.00"_s, u"150"_s, u"150"_s, u"150.00"_s, u"150.00"_s, u"150.000"_s, u"150.0"_s,
       u"150"_s},
      {1234567, u"1234.57"_s, u"1235"_s, u"1235"_s, u"1234.57"_s, u"1234.57"_s, u"1234.567"_s,
       u"1234.567"_s, u"1234.57"_s},
      {-20000, lrm + u"-20.00"_s, lrm + u"-20"_s, u"-20"_s, lrm + u"-20.00"_s, u"-20.00"_s,
       u"-20.000"_s, u"-20.0"_s, u"-20"_s},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.millis);
    const Money m(r.millis);
    EXPECT_EQ(m.screen(), r.screen);
    EXPECT_EQ(m.screenSymbol(), r.screen + sym);
    EXPECT_EQ(m.screenIsolated(), lri + r.screen + pdi + sym);
    EXPECT_EQ(m.desk(), r.desk + sym);
    EXPECT_EQ(m.deskFigure(), r.desk);
    EXPECT_EQ(m.whole(), r.whole);
    EXPECT_EQ(m.document(), r.document + sym);
    EXPECT_EQ(m.plain(), r.plain);
    EXPECT_EQ(m.plainSymbol(), r.plain + sym);
    EXPECT_EQ(m.backend(), r.backend);
    EXPECT_EQ(m.entry(), r.entry);
    EXPECT_EQ(m.brief(), r.brief);
  }
  EXPECT_EQ(Money(kMin).backend(), u"-9223372036854775.808"_s);
}

TEST_F(MoneyTest, DeskAndPlainIgnoreTheProfilesDecimalsButDeskGroups) {
  // Blanks and three decimals are chosen because they differ from the defaults. desk still rounds
  // to whole units but groups them, whole does not group, and plain and document stay at two
  // decimals without groups.
  numberFormat(u"space"_s, u"3"_s);
  const QString sym = u" "_s + HotelProfile::currencySymbol();
  EXPECT_EQ(Money(1234567).desk(), u"1\u00A0235"_s + sym);
  EXPECT_EQ(Money(-1234567).desk(), lrm + u"-1\u00A0235"_s + sym);
  EXPECT_EQ(Money(-1234567).deskFigure(), lrm + u"-1\u00A0235"_s);
  EXPECT_EQ(Money(-1234567).whole(), u"-1235"_s);
  EXPECT_EQ(Money(1234567).plain(), u"1234.57"_s);
  EXPECT_EQ(Money(1234567).plainSymbol(), u"1234.57"_s + sym);
  EXPECT_EQ(Money(-1234567).document(), lrm + u"-1234.57"_s + sym);
}

// Left edge of each character of text laid out in a right-to-left line.
QList<qreal> leftEdges(const QString &text) {
  QTextLayout layout(text, QFont(u"Noto Sans Arabic"_s));
  QTextOption option;
  option.setTextDirection(Qt::RightToLeft);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // Only one line is created, so the width must be ample for the whole text; characters wrapped
  // past it would have no position to compare.
  line.setLineWidth(1000);
  layout.endLayout();
  QList<qreal> x;
  for (int i = 0; i < text.size(); ++i)
    x << line.cursorToX(i);
  return x;
}

TEST_F(MoneyTest, AmountsReadLeftToRightInsideAnArabicLine) {
  for (const QString &group : {u"comma"_s, u"space"_s}) {
    SCOPED_TRACE(group.toStdString());
    numberFormat(group, u"2"_s);
    const QString amount = Money(-1234567).screen();
    const QString line = u"الرصيد: "_s + amount + u" د.ل"_s;
    const QList<qreal> x = leftEdges(line);
    // Sign, digits, separators and decimals keep their written order from left to right.
    const qsizetype start = line.indexOf(u'-');
    // The search finds the sign rather than the mark before it. Without a match the index would be
    // -1 and the loop would read outside the list.
    ASSERT_GE(start, 0);
    // amount.size() counts the leading mark, which start has already passed. "-1,234.57" has 9
    // characters and the amount 10, so i stops at start + 7 and x[i + 1] at the last digit.
    for (qsizetype i = start; i < start + amount.size() - 2; ++i)
      EXPECT_LT(x[i], x[i + 1]) << group.toStdString() << " at " << i;
  }
}

TEST(MoneyParse, ReadsArabicAndLatinAmountsAndRefusesTheRest) {
  // A row without millis must be refused. Signs, blanks inside the number and the Arabic thousands
  // mark are refused, and a point needs digits on both sides. A fourth decimal is refused, not
  // rounded away. Empty or blank text counts as zero.
  const struct {
    QString text;
    std::optional<qint64> millis;
  } rows[] = {
      {u"١٢٫٥"_s, 12500},
      {u"1,234.5"_s, 1234500},
      {u"1,234,567"_s, 1234567000},
      {u"1,500"_s, 1500000}, // a group of three: thousands, as amounts are shown
      {u"50,5"_s, 50500},    // a single comma before a short fraction: the point
      {u"٥٠,٢٥"_s, 50250},
      {u"50,5555"_s, std::nullopt},
      {u"1,50,000"_s, std::nullopt},
      {u"12,5.5"_s, std::nullopt},
      {u",5"_s, std::nullopt},
      {u"5,"_s, std::nullopt},
      {u" 7 "_s, 7000},
      {u"٠٫٠٥"_s, 50},
      {u""_s, 0},
      {u"   "_s, 0},
      {u"0.001"_s, 1},
      {u"12.345"_s, 12345},
      {u"-5"_s, std::nullopt},
      {u"+5"_s, std::nullopt},
      {u"1.2345"_s, std::nullopt},
      {u"1 234"_s, std::nullopt},
      {u"1٬234"_s, std::nullopt},
      {u"5."_s, std::nullopt},
      {u".5"_s, std::nullopt},
      {u"۱۲٫۵"_s, 12500}, // the Persian forms of the digits
      {u"12a"_s, std::nullopt},
      {u"1e3"_s, std::nullopt},
      {u"9223372036854775"_s, 9223372036854775000},
      {u"9223372036854775.807"_s, kMax},
      {u"9223372036854775.808"_s, std::nullopt}, // beyond 64 bits in thousandths
      {u"99999999999999999999999"_s, std::nullopt},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.text.toStdString());
    const std::optional<Money> m = Money::parse(r.text);
    EXPECT_EQ(m ? std::optional<qint64>(m->millis()) : std::nullopt, r.millis);
  }
}

TEST_F(MoneyTest, ShownAmountsReadBackOnlyWhenUngroupedByBlanksAndNotNegative) {
  // Three decimals are needed for the way back: at two, 5 thousandths would show as "0.01" and
  // read back as 10.
  numberFormat(u"comma"_s, u"3"_s);
  for (const qint64 v : {0LL, 5LL, 999LL, 1234567LL, 987654321012LL}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(Money::parse(Money(v).screen()), Money(v));
    EXPECT_EQ(Money::parse(Money(v).entry()), Money(v));
  }
  // The parser accepts no sign, so a negative amount shown on screen cannot be typed back in.
  EXPECT_EQ(Money::parse(Money(-1500).screen()), std::nullopt);
  numberFormat(u"space"_s, u"3"_s);
  // The no-break space between groups is refused like an ordinary blank.
  EXPECT_EQ(Money::parse(Money(1234567).screen()), std::nullopt);
}

TEST(MoneyUnits, RoundHalvesAwayFromZeroAndSaturate) {
  // 0.0005 is exactly the half-thousandth case and goes up to 1, while -2.0004 is -2000.4
  // thousandths and goes to -2000. NaN becomes zero, and values too large for 64 bits stop at the
  // nearest limit.
  const struct {
    double units;
    qint64 millis;
  } rows[] = {
      {12.5, 12500},     {0.0005, 1},   {-0.0005, -1},  {-2.0004, -2000},
      {std::nan(""), 0}, {1e300, kMax}, {-1e300, kMin},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.units);
    EXPECT_EQ(Money::fromUnits(r.units).millis(), r.millis);
  }
  EXPECT_EQ(Money(12345).units(), 12.345);
}

TEST(MoneyReply, ReadsNumbersAndNumericTexts) {
  // A missing value and null are zero in both readings. Text that is no number, and a boolean,
  // throw in the strict one and count as zero in the lenient one. Unlike parse, replies may carry
  // a sign and more than three decimals: "-0.0005" rounds to -1.
  const struct {
    QJsonValue value;
    std::optional<qint64> strict; // nothing: FormatError
    qint64 lenient;
  } rows[] = {
      {QJsonValue(), 0, 0},    {QJsonValue(QJsonValue::Null), 0, 0},
      {12.5, 12500, 12500},    {u" 12.345 "_s, 12345, 12345},
      {u"-0.0005"_s, -1, -1},  {u"abc"_s, std::nullopt, 0},
      {true, std::nullopt, 0},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.value.toVariant().toString().toStdString());
    if (r.strict)
      EXPECT_EQ(Money::fromReply(r.value).millis(), *r.strict);
    else
      EXPECT_THROW(Money::fromReply(r.value), FormatError);
    EXPECT_EQ(Money::fromReplyOrZero(r.value).millis(), r.lenient);
  }
}

TEST(MoneyArithmetic, SumsAndComparesExactly) {
  Money sum;
  // Ten additions of 0.1 as doubles do not give exactly 1. Here each becomes 100 thousandths
  // before it is added, so the sum is exactly 1000.
  for (int i = 0; i < 10; ++i)
    sum += Money::fromUnits(0.1);
  EXPECT_EQ(sum, Money(1000));
  EXPECT_EQ(sum - Money(1500), Money(-500));
  EXPECT_EQ((-sum).abs(), sum);
  EXPECT_LT(Money(-1), Money());
  EXPECT_TRUE((sum - sum).isZero());
}

} // namespace
