// What the shifts screen works out: figures over every row while the table
// shows a status, the days of opening, the nets of the confirmation and the
// texts its amount fields start with and read back.
#include "features/shifts/shift_rules.h"

#include "features/hotel_common/outlet_pay_ui.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace shiftrules;

namespace {

// A shift opened at that date and time on the hotel's clock (UTC+2).
HShiftRow row(const char *id, const char *status, const QDateTime &opened, double total) {
  // Only the date and the clock time of the argument are used. Rebuilding them at a fixed two-hour
  // offset writes "+02:00" into the text, so the row does not depend on the time zone of the
  // machine running the test.
  const QDateTime atHotel(opened.date(), opened.time(), Qt::OffsetFromUTC, 2 * 3600);
  return HShiftRow::from(QJsonObject{{"id", id},
                                     {"status", status},
                                     {"opened_at", atHotel.toString(Qt::ISODate)},
                                     {"total", total}});
}

TEST(ShiftRules, FiguresCountEveryRowWhileTheTableShowsOneStatus) {
  const QDate d(2026, 3, 9);
  // The 9th has three rows, the 10th and the 8th one each, and they are listed out of order so
  // that sorting shows. The status "odd" is one the rules do not know.
  const QList<HShiftRow> rows = {row("a", "confirmed", QDateTime(d, QTime(8, 0)), 100),
                                 row("b", "pending", QDateTime(d, QTime(23, 50)), 40.5),
                                 row("c", "open", QDateTime(d.addDays(1), QTime(9, 0)), 10),
                                 row("d", "pending", QDateTime(d.addDays(-1), QTime(7, 0)), 0),
                                 row("e", "odd", QDateTime(d, QTime(12, 0)), 1)};
  const Figures f = figures(rows);
  EXPECT_EQ(f.count, 5);
  // 100 + 40.5 + 10 + 0 + 1 is 151.5, or 151500 thousandths: the row of unknown status counts in
  // the sales and in the count, but in neither status figure.
  EXPECT_EQ(f.sales, 151500);
  EXPECT_EQ(f.pending, 2);
  EXPECT_EQ(f.open, 1);

  struct Case {
    const char *status;
    QStringList ids;
  };
  // Rows come out newest first by opening time: c on the 10th, then b at 23:50, e at 12:00 and a
  // at 08:00 on the 9th, then d on the 8th. Row e appears under "all" and under none of the other
  // three.
  for (const Case &c : {Case{"all", {"c", "b", "e", "a", "d"}}, Case{"pending", {"b", "d"}},
                        Case{"confirmed", {"a"}}, Case{"open", {"c"}}}) {
    SCOPED_TRACE(c.status);
    QStringList ids;
    for (const HShiftRow &r : filtered(rows, QLatin1String(c.status)))
      ids << r.shift.id;
    EXPECT_EQ(ids, c.ids);
  }
  // The shift opened at 23:50 stays on the day it opened.
  const QList<Day> byDay = days(filtered(rows, u"all"_s));
  // The days are newest first as well, so index 1 is the 9th; the check stops the test before a
  // shorter list is indexed.
  ASSERT_EQ(byDay.size(), 3);
  EXPECT_EQ(byDay[1].date, d);
  EXPECT_EQ(byDay[1].rows.size(), 3);
  EXPECT_EQ(byDay[1].rows[0].shift.id, u"b"_s);
  // b, e and a give 40.5 + 1 + 100 = 141.5.
  EXPECT_EQ(byDay[1].total(), 141500);
  EXPECT_EQ(dayTitle(d), u"الاثنين 09/03/2026"_s);
}

TEST(ShiftRules, PeriodsAndTheirDates) {
  const QDate today(2026, 3, 10);
  struct Case {
    int period;
    QDate from, to;
  };
  // Both ends are included. Period 2 is seven days, the 4th to the 10th; period 1 is yesterday
  // alone; period 4 starts at a fixed early date. A number outside the known ones, 9 here, falls
  // back to today.
  for (const Case &c :
       {Case{4, QDate(2020, 1, 1), today}, Case{0, today, today},
        Case{1, QDate(2026, 3, 9), QDate(2026, 3, 9)}, Case{2, QDate(2026, 3, 4), today},
        Case{3, QDate(2026, 3, 1), today}, Case{9, today, today}}) {
    SCOPED_TRACE(c.period);
    EXPECT_EQ(dates(c.period, today), std::make_pair(c.from, c.to));
  }
}

TEST(ShiftRules, NetAndTotalTexts) {
  struct Case {
    const char *name;
    qint64 received, expected;
    bool total;
    QString text;
    QColor color;
  };
  // The net is received minus expected. 3000 against 5000 is -2000, shown as a minus sign before
  // the text of the bare 2000. With -5000 expected and nothing handed back, 0 - (-5000) is 5000
  // over. The total flag changes only the wording of an exact match.
  const QList<Case> cases = {
      {"equal key", 5000, 5000, false, u"—"_s, kGreen},
      {"equal total", 5000, 5000, true, u"لا فرق"_s, kGreen},
      {"short", 3000, 5000, false, u"-"_s + oMoney(2000), kRed},
      {"short total", 3000, 5000, true, u"-"_s + oMoney(2000), kRed},
      {"over", 7500, 5000, false, u"+"_s + oMoney(2500), kAmber},
      {"negative expected met", -5000, -5000, false, u"—"_s, kGreen},
      {"negative expected, nothing back", 0, -5000, true, u"+"_s + oMoney(5000), kAmber},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Shown s = net(c.received, c.expected, c.total);
    EXPECT_EQ(s.text, c.text);
    EXPECT_EQ(s.color, c.color);
  }
}

TEST(ShiftRules, FieldsStartAtWhatTheyReadBack) {
  struct Case {
    qint64 millis;
    QString text;
  };
  // The text keeps at least one decimal and drops further trailing zeros: 1500000 becomes 1500.0
  // and -120050 becomes -120.05.
  for (const Case &c :
       {Case{1500000, u"1500.0"_s}, Case{12345, u"12.345"_s}, Case{1250500, u"1250.5"_s},
        Case{0, u"0.0"_s}, Case{-5000, u"-5.0"_s}, Case{-120050, u"-120.05"_s}}) {
    SCOPED_TRACE(c.millis);
    EXPECT_EQ(startText(c.millis), c.text);
    // The round trip has to be exact, otherwise a confirmation sent without touching its fields
    // would show a difference nobody typed.
    EXPECT_EQ(readAmount(startText(c.millis)), c.millis);
  }
}

TEST(ShiftRules, TypedAmounts) {
  struct Case {
    QString typed;
    std::optional<qint64> millis;
  };
  // An empty field is zero, not an error. Outer spaces, Arabic digits with their decimal mark and
  // grouping commas are accepted; a plus sign, a misplaced or lone minus, an inner space and a
  // fourth decimal are rejected, not repaired or rounded.
  const QList<Case> cases = {
      {u""_s, 0},
      {u"-5"_s, -5000},
      {u" -12.5 "_s, -12500},
      {u"٥٫٥"_s, 5500},
      {u"1,500.25"_s, 1500250},
      {u"+5"_s, std::nullopt},
      {u"-"_s, std::nullopt},
      {u"- 5"_s, std::nullopt},
      {u"--5"_s, std::nullopt},
      {u"5-"_s, std::nullopt},
      {u"1 2"_s, std::nullopt},
      {u"abc"_s, std::nullopt},
      {u"5.1234"_s, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    // The optionals are compared whole, so a rejected text cannot pass for a typed zero.
    EXPECT_EQ(readAmount(c.typed), c.millis);
  }
}

TEST(ShiftRules, DiffCellsAndMoveWays) {
  auto confirmed = [](QJsonValue diff, const char *status = "confirmed") {
    return HShiftRow::from(QJsonObject{{"status", status}, {"diff", diff}});
  };
  // The word carries the direction and the amount is written without its sign: -7.5 reads as a
  // shortage of 7500 thousandths.
  EXPECT_EQ(diffCell(confirmed(0)).text, u"لا فرق"_s);
  EXPECT_EQ(diffCell(confirmed(-7.5)).text, u"عجز "_s + oMoney(7500));
  EXPECT_EQ(diffCell(confirmed(-7.5)).color, kRed);
  EXPECT_EQ(diffCell(confirmed(2)).text, u"زيادة "_s + oMoney(2000));
  EXPECT_EQ(diffCell(confirmed(QJsonValue())).text, u"—"_s);
  // A pending shift shows the dash even when its record holds a difference; the figure counts once
  // the shift is confirmed.
  EXPECT_EQ(diffCell(confirmed(3, "pending")).text, u"—"_s);

  // The outside flag wins over the method, which says "room" here.
  EXPECT_EQ(moveWay({{"outside", true}, {"method", "room"}}), u"ضيف خارجي"_s);
  EXPECT_EQ(moveWay({{"method", "cash"}}), u"نقدًا"_s);
  EXPECT_EQ(moveWay({{"method", "room"}, {"room", "104"}}), u"على الغرفة 104"_s);
  EXPECT_EQ(moveWay({{"method", "svc"}, {"svc", "sadad"}}), u"سداد"_s);
  // A service code without a known name is shown as it came, so the move still says how it was
  // paid.
  EXPECT_EQ(moveWay({{"method", "svc"}, {"svc", "newpay"}}), u"newpay"_s);
  EXPECT_EQ(keyLabel(u"cash"_s), u"نقدًا (يشمل الضيف الخارجي)"_s);
  EXPECT_EQ(keyLabel(u"svc:mobicash"_s), u"موبي كاش"_s);
  // The "svc:" prefix is removed before the name is looked up, and an unknown service shows its
  // bare code. A key without the prefix is shown whole.
  EXPECT_EQ(keyLabel(u"svc:other"_s), u"other"_s);
  EXPECT_EQ(keyLabel(u"gift"_s), u"gift"_s);
}

} // namespace
