#include "features/accounting/screens/statement_figures.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"

#include <gtest/gtest.h>

using namespace books;

namespace {

QDate d(int y, int m, int day) {
  return QDate(y, m, day);
}

TEST(StatementPeriods, RangeAndComparisonFollowTheCalendar) {
  struct Case {
    const char *key;
    QDate today, from, to, prevFrom, prevTo;
  };
  const Case cases[] = {
      // A month to date against the same days a month earlier, clamped to February.
      {"month", d(2025, 3, 31), d(2025, 3, 1), d(2025, 3, 31), d(2025, 2, 1), d(2025, 2, 28)},
      {"month", d(2024, 3, 31), d(2024, 3, 1), d(2024, 3, 31), d(2024, 2, 1), d(2024, 2, 29)},
      {"month", d(2025, 1, 15), d(2025, 1, 1), d(2025, 1, 15), d(2024, 12, 1), d(2024, 12, 15)},
      // Whole months, across the year's end.
      {"last", d(2025, 1, 10), d(2024, 12, 1), d(2024, 12, 31), d(2024, 11, 1), d(2024, 11, 30)},
      {"last", d(2025, 2, 28), d(2025, 1, 1), d(2025, 1, 31), d(2024, 12, 1), d(2024, 12, 31)},
      {"last", d(2024, 3, 31), d(2024, 2, 1), d(2024, 2, 29), d(2024, 1, 1), d(2024, 1, 31)},
      // A year to date against the same span a year earlier.
      {"year", d(2024, 2, 29), d(2024, 1, 1), d(2024, 2, 29), d(2023, 1, 1), d(2023, 2, 28)},
      {"year", d(2025, 12, 31), d(2025, 1, 1), d(2025, 12, 31), d(2024, 1, 1), d(2024, 12, 31)},
      {"year", d(2025, 1, 1), d(2025, 1, 1), d(2025, 1, 1), d(2024, 1, 1), d(2024, 1, 1)},
      // An unknown choice is the month.
      {"week", d(2025, 5, 20), d(2025, 5, 1), d(2025, 5, 20), d(2025, 4, 1), d(2025, 4, 20)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.today.toString(Qt::ISODate).toStdString());
    const DateRange r = range(c.key, c.today);
    EXPECT_EQ(r.start, c.from);
    EXPECT_EQ(r.end, c.to);
    const DateRange p = prevRange(c.key, c.today);
    EXPECT_EQ(p.start, c.prevFrom);
    EXPECT_EQ(p.end, c.prevTo);
  }
}

TEST(StatementTexts, PercentRoundsHalvesAwayFromZero) {
  struct Case {
    qint64 num, den;
    const char *text;
  };
  const Case cases[] = {
      {1, 16, "6.3"},
      {-1, 16, "-6.3"},
      {1, -16, "-6.3"},
      {1, 3, "33.3"},
      {2, 3, "66.7"},
      {3, 8, "37.5"},
      {0, 5, "0.0"},
      {5, 4, "125.0"},
      {1, 1'000'000, "0.0"},
      // Five years of books in thousandths, times 1000, do not overflow.
      {9'000'000'000'000'000, 3, "300000000000000000.0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den));
    EXPECT_EQ(percent(c.num, c.den), QString::fromUtf8(c.text));
  }
}

TEST(StatementTexts, ChangeShareAndTrend) {
  struct Case {
    qint64 cur, prev;
    QString change, trendText;
  };
  const Case cases[] = {
      {500, 500, "0", " ▲ 0.0%"},
      {1250, 1000, "+" + Money(250).screen() + " (+25.0%)", " ▲ 25.0%"},
      {900, 1000, "-" + Money(100).screen() + " (-10.0%)", " ▼ 10.0%"},
      // Without a previous amount there is no percentage.
      {1000, 0, "+" + Money(1000).screen(), "—"},
      {-1000, 0, "-" + Money(1000).screen(), "—"},
      // A smaller loss is a rise, measured against the size of the old one.
      {-500, -1000, "+" + Money(500).screen() + " (+50.0%)", " ▲ 50.0%"},
      {-1500, -1000, "-" + Money(500).screen() + " (-50.0%)", " ▼ 50.0%"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.cur) + " vs " + std::to_string(c.prev));
    EXPECT_EQ(chg(c.cur, c.prev), c.change);
    EXPECT_EQ(trend(c.cur, c.prev), c.trendText);
  }
  EXPECT_EQ(share(250, 1000), "25.0%");
  EXPECT_EQ(share(-1, 8), "-12.5%");
  EXPECT_EQ(share(250, 0), "—");
}

} // namespace
