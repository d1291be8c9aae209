#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/hs_format.h"
#include "platform/backend/backend_error.h"

#include <QFont>
#include <QTextLayout>

#include "support/qstring_print.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString lrm = QString(QChar(0x200E));

class MoneyFormat : public testing::Test {
protected:
  void TearDown() override { HotelProfile::resetForTests(); }
  static void numberFormat(const QString &group, const QString &dec) {
    HotelProfile::notifier().setValue(
        HotelProfileData::defaults().with({{u"num_group"_s, group}, {u"num_dec"_s, dec}}));
  }
};

struct FmtRow {
  qint64 millis;
  const char *dec0;
  const char *dec2;
  const char *dec3;
};

TEST_F(MoneyFormat, ShowsTheAmountRoundedHalfAwayFromZeroAndGroupedByComma) {
  const FmtRow rows[] = {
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
  for (const FmtRow &r : rows) {
    SCOPED_TRACE(r.millis);
    numberFormat(u"comma"_s, u"0"_s);
    EXPECT_EQ(fmtMillis(r.millis), QString::fromUtf8(r.dec0));
    numberFormat(u"comma"_s, u"2"_s);
    EXPECT_EQ(fmtMillis(r.millis), QString::fromUtf8(r.dec2));
    numberFormat(u"comma"_s, u"3"_s);
    EXPECT_EQ(fmtMillis(r.millis), QString::fromUtf8(r.dec3));
  }
}

TEST_F(MoneyFormat, DefaultProfileShowsTwoDecimalsWithoutGrouping) {
  EXPECT_EQ(fmtMillis(1234567), u"1234.57"_s);
  numberFormat(u"space"_s, u"2"_s);
  EXPECT_EQ(fmtMillis(1234567), lrm + u"1 234.57"_s);
  EXPECT_EQ(fmtMillis(999500), u"999.50"_s);
  EXPECT_EQ(fmtMillis(-1234567), lrm + u"-1 234.57"_s);
}

// Left edge of each character of text laid out in a right-to-left line.
QList<qreal> leftEdges(const QString &text) {
  QTextLayout layout(text, QFont(u"Noto Sans Arabic"_s));
  QTextOption option;
  option.setTextDirection(Qt::RightToLeft);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(1000);
  layout.endLayout();
  QList<qreal> x;
  for (int i = 0; i < text.size(); ++i)
    x << line.cursorToX(i);
  return x;
}

TEST_F(MoneyFormat, AmountsReadLeftToRightInsideAnArabicLine) {
  for (const QString &group : {u"comma"_s, u"space"_s}) {
    SCOPED_TRACE(group.toStdString());
    numberFormat(group, u"2"_s);
    const QString amount = fmtMillis(-1234567);
    const QString line = u"الرصيد: "_s + amount + u" د.ل"_s;
    const QList<qreal> x = leftEdges(line);
    // Sign, digits, separators and decimals keep their written order from left to right.
    const qsizetype start = line.indexOf(u'-');
    ASSERT_GE(start, 0);
    for (qsizetype i = start; i < start + amount.size() - 2; ++i)
      EXPECT_LT(x[i], x[i + 1]) << group.toStdString() << " at " << i;
  }
}

TEST_F(MoneyFormat, ExtremeAmountsDoNotOverflow) {
  numberFormat(u"none"_s, u"3"_s);
  EXPECT_EQ(fmtMillis(std::numeric_limits<qint64>::min()), lrm + u"-9223372036854775.808"_s);
  EXPECT_EQ(fmtMillis(std::numeric_limits<qint64>::max()), u"9223372036854775.807"_s);
}

TEST(ParseMillis, ReadsArabicAndLatinAmountsAndRefusesTheRest) {
  const struct {
    QString text;
    std::optional<qint64> millis;
  } rows[] = {
      {u"١٢٫٥"_s, 12500},
      {u"1,234.5"_s, 1234500},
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
      {u"۱۲"_s, std::nullopt}, // extended (Persian) digits
      {u"12a"_s, std::nullopt},
      {u"1e3"_s, std::nullopt},
      {u"9223372036854775"_s, 9223372036854775000},
      {u"9223372036854775.807"_s, std::numeric_limits<qint64>::max()},
      {u"9223372036854775.808"_s, std::nullopt}, // beyond 64 bits in thousandths
      {u"99999999999999999999999"_s, std::nullopt},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.text.toStdString());
    EXPECT_EQ(parseMillis(r.text), r.millis);
  }
}

TEST_F(MoneyFormat, ShownAmountsReadBackOnlyWhenUngroupedByBlanksAndNotNegative) {
  numberFormat(u"comma"_s, u"3"_s);
  for (const qint64 v : {0LL, 5LL, 999LL, 1234567LL, 987654321012LL}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(parseMillis(fmtMillis(v)), v) << v;
  }
  EXPECT_EQ(parseMillis(fmtMillis(-1500)), std::nullopt);
  numberFormat(u"space"_s, u"3"_s);
  EXPECT_EQ(parseMillis(fmtMillis(1234567)), std::nullopt);
}

TEST(ToMillis, RoundsHalvesAwayFromZero) {
  EXPECT_EQ(toMillis(std::nullopt), 0);
  EXPECT_EQ(toMillis(12.5), 12500);
  EXPECT_EQ(toMillis(0.0005), 1);
  EXPECT_EQ(toMillis(-0.0005), -1);
  EXPECT_EQ(toMillis(-2.0004), -2000);
  EXPECT_EQ(hs::millis(1.2345), toMillis(1.2345));
}

TEST(BackendAmounts, ReadNumbersAndNumericTexts) {
  EXPECT_EQ(hs::m(QJsonValue()), 0);
  EXPECT_EQ(hs::m(QJsonValue(QJsonValue::Null)), 0);
  EXPECT_EQ(hs::m(12.5), 12500);
  EXPECT_EQ(hs::m(u"12.345"_s), 12345);
  EXPECT_EQ(hs::m(u"-0.0005"_s), -1);
  EXPECT_THROW(hs::m(u"abc"_s), FormatError);
  EXPECT_THROW(hs::m(true), FormatError);

  EXPECT_EQ(hs::n(QJsonValue()), 0.0);
  EXPECT_EQ(hs::n(u"2.5"_s), 2.5);
  EXPECT_EQ(hs::n(3), 3.0);
  EXPECT_EQ(hs::n(u"x"_s), 0.0);
}

TEST(DateTexts, PadAsTheirFormatsSay) {
  const QDateTime early(QDate(999, 1, 5), QTime(21, 5));
  EXPECT_EQ(hs::d(early), u"0999-01-05"_s);
  EXPECT_EQ(hs::dt(early), u"999-01-05"_s);
  EXPECT_EQ(hs::hm(early), u"21:05"_s);
  EXPECT_EQ(hs::hm(QDateTime(QDate(2026, 3, 4), QTime(0, 0), Qt::UTC)), u"00:00"_s);
  EXPECT_EQ(hs::two(7), u"07"_s);
  EXPECT_EQ(hs::two(123), u"123"_s);
  EXPECT_EQ(hs::two(0), u"00"_s);
}

TEST(DirectErr, GivesTheSentenceForEachKindOfError) {
  const auto of = [](auto error) { return directErr(std::make_exception_ptr(error)); };
  EXPECT_EQ(of(BackendError(u""_s, u"23505"_s)), u"تعذّر تنفيذ العملية"_s);
  EXPECT_EQ(of(BackendError(u"الرصيد غير كافٍ"_s, u"P0001"_s)), u"الرصيد غير كافٍ"_s);
  EXPECT_EQ(of(BackendError(u"no network"_s, u"OFFLINE"_s)),
            u"هذه الشاشة تحتاج اتصالًا بالإنترنت."_s);
  EXPECT_EQ(of(std::runtime_error("boom")), u"تعذّر تنفيذ العملية، تحقق من الاتصال بالإنترنت"_s);
  EXPECT_EQ(of(BackendNetworkError(u"timeout"_s)),
            u"تعذّر تنفيذ العملية، تحقق من الاتصال بالإنترنت"_s);
}

} // namespace
