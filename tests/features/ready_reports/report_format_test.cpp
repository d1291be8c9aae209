/*
 * Pins down the text that reports show for figures, dates, rates, labels and chart points. The
 * formatting functions read the hotel profile, which is shared state: tests change it through the
 * notifier and the fixture resets it afterwards. Number format must stay the same whatever the
 * profile says, while labels must follow its language. The last test covers how a long daily
 * series is thinned for a column chart.
 */
#include "features/documents/report/report_doc.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/payment_methods.h"
#include "features/ready_reports/report_format.h"
#include "support/qstring_print.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The left-to-right mark expected before a negative figure, which keeps the minus sign on the left
// of the digits inside Arabic text.
const QString kLrm = QString(QChar(0x200E));

class ReportFormat : public ::testing::Test {
protected:
  void TearDown() override { HotelProfile::resetForTests(); }
  static void english() {
    HotelProfile::notifier().setValue(HotelProfileData::defaults().with({{u"language"_s, u"en"_s}}));
  }
};

TEST_F(ReportFormat, FiguresAreGroupedAsciiWithTwoDecimals) {
  // Edge cases: -0.001 rounds to zero and must lose both its sign and the mark, and 0.005 rounds
  // up to 0.01.
  const struct {
    double value;
    QString text;
  } cases[] = {{1234567.891, u"1,234,567.89"_s}, {-5, kLrm + u"-5.00"_s}, {999, u"999.00"_s},
               {1000, u"1,000.00"_s},            {-0.001, u"0.00"_s},    {0.005, u"0.01"_s},
               {100000, u"100,000.00"_s}};
  for (const auto &c : cases)
    EXPECT_EQ(rf::n(c.value), c.text) << c.value;
  EXPECT_EQ(rf::m(2.5), u"2.50 "_s + HotelProfile::currencySymbol());
  HotelProfile::notifier().setValue(
      HotelProfileData::defaults().with({{u"num_group"_s, u"space"_s}, {u"num_dec"_s, u"3"_s}}));
  EXPECT_EQ(rf::n(1234.5), u"1,234.50"_s) << "whatever the profile's number format";
}

TEST_F(ReportFormat, DatesNightsRatesAndShares) {
  EXPECT_EQ(rf::ds(u"2024-05-01T10:00:00Z"_s), u"2024-05-01"_s);
  // A date without two-digit month and day is not accepted and shows as a dash, as a missing value
  // does.
  EXPECT_EQ(rf::ds(u"2024-5-1"_s), u"—"_s);
  EXPECT_EQ(rf::ds(QJsonValue()), u"—"_s);
  // Nights are kept between 1 and 10000. A missing or earlier check-out gives 1, and the
  // forty-year stay, 14610 days, is cut to 10000. Times are ignored: noon on 1 May to 4 May is 3
  // nights.
  const struct {
    QJsonValue in, out;
    int nights;
  } stays[] = {{u"2024-05-01"_s, u"2024-05-01"_s, 1},
               {u"2024-05-01"_s, QJsonValue(), 1},
               {u"2024-05-01"_s, u"2064-05-01"_s, 10000},
               {u"2024-05-01T12:00:00Z"_s, u"2024-05-04"_s, 3},
               {u"2024-05-04"_s, u"2024-05-01"_s, 1}};
  for (const auto &s : stays)
    EXPECT_EQ(rf::nights(QJsonObject{{u"check_in"_s, s.in}, {u"check_out"_s, s.out}}), s.nights)
        << s.out.toString().toStdString();
  EXPECT_EQ(rf::pct(12.34), u"12.3%"_s);
  EXPECT_EQ(rf::rate(12.4), u"12.4"_s);
  EXPECT_EQ(rf::rate(10), u"10"_s);
  EXPECT_EQ(rf::share(1, 4), u"25.0%"_s);
  // A zero whole shows a dash, which avoids a division by zero.
  EXPECT_EQ(rf::share(1, 0), u"—"_s);
  EXPECT_EQ(rf::shareTotal(0), u"—"_s);
  EXPECT_EQ(rf::columnValue(1500), u"1.5k"_s);
  EXPECT_EQ(rf::columnValue(950), u"950"_s);
}

TEST_F(ReportFormat, StoredMethodMapsReadOnlyNumbers) {
  // The text names card first, yet cash must come out first, so the order is not taken from the
  // JSON. A null amount stays in the list as 0, while the quoted "100" below gives an empty list.
  const auto cash100 = rf::json(uR"({"card": null, "cash": 100})"_s);
  ASSERT_EQ(cash100.size(), 2);
  EXPECT_EQ(cash100[0], (QPair<QString, double>{u"cash"_s, 100.0})) << "day-close order";
  EXPECT_EQ(cash100[1], (QPair<QString, double>{u"card"_s, 0.0}));
  EXPECT_TRUE(rf::json(uR"({"cash": "100"})"_s).isEmpty());
  EXPECT_TRUE(rf::json(u"[1, 2]"_s).isEmpty());
  EXPECT_TRUE(rf::json(u"not json"_s).isEmpty());
  EXPECT_EQ(rf::json(QJsonObject{{u"wallet"_s, 5}}).value(0).second, 5.0);
}

TEST_F(ReportFormat, LabelsFollowTheProfileLanguage) {
  EXPECT_EQ(rf::pay(u"other"_s), u"أخرى (تحويل/شيك/إلكتروني)"_s);
  EXPECT_EQ(rf::pay(u"cash"_s), kAllPayLabels().value(u"cash"_s));
  // A code without a label is shown as it is, so unknown data stays readable in the report.
  EXPECT_EQ(rf::pay(u"no_such"_s), u"no_such"_s);
  EXPECT_EQ(rf::cat(u"رواتب"_s), u"رواتب"_s);
  EXPECT_EQ(rf::stStatus(u"pending"_s), u"مؤكد"_s);
  english();
  EXPECT_EQ(rf::pay(u"other"_s), u"Other"_s);
  EXPECT_EQ(rf::pay(u"cash"_s), u"Cash"_s);
  // Categories are stored as Arabic text, so English needs a lookup. One without a translation
  // keeps its Arabic.
  EXPECT_EQ(rf::cat(u"رواتب"_s), u"Salaries"_s);
  EXPECT_EQ(rf::cat(u"ضيافة"_s), u"ضيافة"_s);
  EXPECT_EQ(rf::source(u"direct"_s), u"Front desk"_s);
  EXPECT_EQ(rf::service(u"laundry"_s), u"Laundry"_s);
  EXPECT_EQ(rf::service(u"spa"_s), u"spa"_s);
}

TEST_F(ReportFormat, ColumnSeriesIsThinnedToFortyPoints) {
  HotelReport r;
  r.from = QDate(2024, 1, 1);
  // Bucket i holds (i + 1) * 1000 thousandths, so a point's value tells which index it came from.
  // The end date and day count are kept in step with the series.
  auto fill = [&](int buckets) {
    r.metrics.series.clear();
    for (int i = 0; i < buckets; ++i) {
      SeriesPoint p;
      p.bucket = r.from.addDays(i);
      p.totals.roomRevenue = (i + 1) * 1000;
      r.metrics.series.append(p);
    }
    r.to = r.from.addDays(buckets - 1);
    r.days = buckets;
  };
  auto value = [](const MetricsTotals &t) { return t.revenueValue(); };
  fill(31);
  QList<RPoint> points = rf::series(r, value);
  ASSERT_EQ(points.size(), 31);
  EXPECT_EQ(points[30].label, u"31"_s);
  fill(100);
  points = rf::series(r, value);
  // Keeping every second of 100 points would leave 50, over the limit of 40, so every third is
  // kept: indexes 0, 3, ... 99, which is 34 points. Points are picked, not summed: index 3 gives
  // 4, its own value. Over this longer period the label is the month and no longer the day.
  ASSERT_EQ(points.size(), 34);
  EXPECT_EQ(points[1].value, 4.0) << "index 3";
  EXPECT_EQ(points[33].label, u"4"_s) << "month of 2024-04-09";
  fill(0);
  EXPECT_TRUE(rf::series(r, value).isEmpty());
}

} // namespace
