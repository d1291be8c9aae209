/*
 * Checks the price of a night and the records it is worked out from. The calculation takes one
 * rule among the active ones that fit the date, weekday and room type, applies it to the base
 * price, adds the rise for the current occupancy, and then holds the result between a floor and a
 * ceiling. The record tests cover reading policies and rules from database rows, writing a rule
 * back, and its label.
 */
#include "features/rates/hotel_pricing_service.h"
#include "support/builders.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

using test::priceRule;

// Each step pairs an occupancy with a rise in percent, so 75 full adds 10. Floor and ceiling are
// percentages of the base price: with 80 and 160, a base of 200 allows 160 to 320.
DynPolicy ladder(int floor = 80, int ceiling = 160) {
  DynPolicy p;
  p.on = true;
  p.steps = {{60, 5}, {75, 10}, {90, 20}};
  p.floor = floor;
  p.ceiling = ceiling;
  return p;
}

// Four neighbouring days show where the weekend lies: "we" rules take Friday but not Thursday or
// Sunday, and "wd" rules leave out Saturday.
const QDate kFriJul = QDate(2024, 7, 5); // Friday
const QDate kThuJul = QDate(2024, 7, 4); // Thursday
const QDate kSatJul = QDate(2024, 7, 6); // Saturday
const QDate kSunJul = QDate(2024, 7, 7); // Sunday
const QDate kYearStart = QDate(2024, 1, 1), kYearEnd = QDate(2024, 12, 31);

} // namespace

TEST(HotelPricingNight, RulesPriorityKindLadderAndClamp) {
  // The arguments are name, kind, value, priority, first and last date, then optionally the
  // weekdays, the room type and whether the rule is active.
  const PriceRule summer = priceRule("summer", "pct", 20, 1, {2024, 6, 1}, {2024, 8, 31});
  const PriceRule weekend = priceRule("weekend", "pct", 10, 2, kYearStart, kYearEnd, "we");
  const PriceRule fixed = priceRule("fixed", "fix", 100, 9, kYearStart, kYearEnd);
  const PriceRule early = priceRule("early", "pct", 50, 1, {2024, 5, 1}, kYearEnd);
  const PriceRule late = priceRule("late", "pct", 30, 1, {2024, 7, 1}, kYearEnd);
  const PriceRule forA = priceRule("forA", "pct", 50, 3, kYearStart, kYearEnd, "all", QString("A"));
  // Its priority of 99 beats every other rule here, so it would set the price to 1 if inactive
  // rules were not dropped before choosing.
  const PriceRule off = priceRule("off", "fix", 1, 99, kYearStart, kYearEnd, "all", {}, false);
  const PriceRule free = priceRule("free", "pct", -100, 1, kYearStart, kYearEnd);
  const PriceRule weekdays = priceRule("wd", "pct", 10, 1, kYearStart, kYearEnd, "wd");
  const PriceRule endsToday = priceRule("ends", "pct", 10, 1, kYearStart, kFriJul);
  const PriceRule startsTomorrow = priceRule("starts", "pct", 10, 1, kSatJul, kYearEnd);
  // The policy stays on with no steps left, which separates the clamp from the rise: the price
  // gains nothing but is still lifted to the floor.
  DynPolicy noSteps = ladder();
  noSteps.steps.clear();

  struct Case {
    const char *what;
    QDate date;
    DynPolicy policy;
    QList<PriceRule> rules;
    QString type;
    double base, occ;
    double price;
    std::optional<QString> rule;
    int up;
  };
  // Rule and ladder multiply: 200 with 10 percent is 220, and 10 percent for occupancy 80 makes
  // 242. Rules do not add up; the highest priority wins and a tie goes to the first in the list.
  // With the policy off there is no clamp, so the fixed 100 stays below a base of 200. A base of 0
  // would make both limits 0, yet the fixed price keeps its 100. If the floor lies above the
  // ceiling, the ceiling decides: 120, not 150.
  const Case cases[] = {
      {"no rules, ladder off", kFriJul, {}, {}, "A", 200, 95, 200, {}, 0},
      {"weekend beats summer", kFriJul, {}, {summer, weekend}, "A", 200, 0, 220, "weekend", 0},
      {"season on a Thursday", kThuJul, {}, {summer, weekend}, "A", 200, 0, 240, "summer", 0},
      {"ladder on top of rule",
       kFriJul,
       ladder(),
       {summer, weekend},
       "A",
       200,
       80,
       242,
       "weekend",
       10},
      {"fixed lifted to floor", kFriJul, ladder(), {fixed}, "A", 200, 50, 160, "fixed", 0},
      {"fixed, ladder off", kFriJul, {}, {fixed}, "A", 200, 0, 100, "fixed", 0},
      {"ceiling", kFriJul, ladder(80, 105), {}, "A", 200, 95, 210, {}, 20},
      {"equal priority: first in list", kFriJul, {}, {early, late}, "A", 100, 0, 150, "early", 0},
      {"room type rule only for A", kFriJul, {}, {forA}, "B", 100, 0, 100, {}, 0},
      {"room type rule on A", kFriJul, {}, {forA}, "A", 100, 0, 150, "forA", 0},
      {"inactive never applies", kFriJul, {}, {off}, "A", 100, 0, 100, {}, 0},
      {"-100 pct gives 0", kFriJul, {}, {free}, "A", 100, 0, 0, "free", 0},
      {"-100 pct, floor lifts", kFriJul, ladder(), {free}, "A", 100, 0, 80, "free", 0},
      {"no steps still clamps", kFriJul, noSteps, {free}, "A", 100, 100, 80, "free", 0},
      {"threshold takes the step", kFriJul, ladder(), {}, "A", 100, 75, 110, {}, 10},
      {"just under threshold", kFriJul, ladder(), {}, "A", 100, 59.9, 100, {}, 0},
      {"wd skips Saturday", kSatJul, {}, {weekdays}, "A", 100, 0, 100, {}, 0},
      {"we skips Sunday", kSunJul, {}, {weekend}, "A", 100, 0, 100, {}, 0},
      {"to date inclusive", kFriJul, {}, {endsToday}, "A", 100, 0, 110, "ends", 0},
      {"from date next day", kFriJul, {}, {startsTomorrow}, "A", 100, 0, 100, {}, 0},
      {"base 0, ladder on: fixed keeps its price", kFriJul, ladder(), {fixed}, "A", 0, 50, 100,
       "fixed", 0},
      {"base 0, ladder on, pct", kFriJul, ladder(), {summer}, "A", 0, 95, 0, "summer", 20},
      {"floor above ceiling", kFriJul, ladder(150, 120), {}, "A", 100, 0, 120, {}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const NightPrice p =
        HotelPricingService::night(c.date, c.policy, c.rules, c.type, c.base, c.occ);
    // Percentages leave small rounding errors in a double, so the price is compared within a
    // tolerance.
    EXPECT_NEAR(p.price, c.price, 1e-9) << c.what;
    EXPECT_EQ(p.rule, c.rule) << c.what;
    // The rise is reported as the step that was reached, even when the clamp hides it: in the
    // ceiling case it is 20 although the price stops at 210, not 240.
    EXPECT_EQ(p.up, c.up) << c.what;
  }
}

TEST(HotelPricingNight, NightDateFollowsTheBusinessDate) {
  // 2024 is a leap year, so two nights after 28 February is 1 March.
  EXPECT_EQ(HotelPricingService::nightDate({2024, 2, 28}, 2), QDate(2024, 3, 1));
  // Counted from the business date, which lags the UTC+2 calendar by the day start hour.
  const QDate business =
      QDateTime::currentDateTimeUtc().addSecs(2 * 3600).addSecs(-23 * 3600).date();
  // With the day starting at 23, 10:00 UTC is noon local time, and 23 hours earlier is still
  // yesterday. One night on from that business date is therefore today.
  EXPECT_EQ(HotelPricingService::nightDate(1, 23), business.addDays(1));
}

TEST(HotelPricingRecords, PolicyFromRowSortsStepsAndKeepsDefaults) {
  // No row at all is not an error; it gives a policy that is switched off, with the default
  // limits.
  const DynPolicy none = DynPolicy::fromRow(std::nullopt);
  EXPECT_FALSE(none.on);
  EXPECT_TRUE(none.steps.isEmpty());
  EXPECT_EQ(none.floor, 80);
  EXPECT_EQ(none.ceiling, 160);

  // The steps come unsorted and untidy: the bare 7 is skipped, 60.7 is cut to 60 and its missing
  // rise becomes 0. They are put in rising order of occupancy.
  const Row row{{"dyn_on", true},
                {"dyn_steps",
                 QJsonArray{QJsonObject{{"occ", 90}, {"up", 20}}, 7, QJsonObject{{"occ", 60.7}}}},
                {"dyn_floor", 70.9}};
  const DynPolicy p = DynPolicy::fromRow(row);
  EXPECT_TRUE(p.on);
  ASSERT_EQ(p.steps.size(), 2);
  EXPECT_EQ(p.steps[0].occ, 60);
  EXPECT_EQ(p.steps[0].up, 0);
  EXPECT_EQ(p.steps[1].occ, 90);
  EXPECT_EQ(p.floor, 70);
  EXPECT_EQ(p.ceiling, 160);
  // Both steps are reached at 100, and the higher one decides.
  EXPECT_EQ(p.upFor(100), 20);

  // A wrong type throws instead of falling back to a default: 1 is not accepted for true, nor the
  // text "5" for an occupancy.
  EXPECT_THROW(DynPolicy::fromRow(Row{{"dyn_on", 1}}), std::invalid_argument);
  EXPECT_THROW(DynPolicy::fromRow(Row{{"dyn_steps", QJsonArray{QJsonObject{{"occ", "5"}}}}}),
               std::invalid_argument);
}

TEST(HotelPricingRecords, RuleFromRowDefaultsAndFailures) {
  // Left-out columns take their defaults. A timestamp in to_date is cut to its date, the value may
  // be numeric text, and a null room type leaves the rule open to any room.
  const PriceRule r = PriceRule::fromRow(Row{{"id", "r1"},
                                             {"name", "Eid"},
                                             {"from_date", "2024-04-09"},
                                             {"to_date", "2024-04-12T00:00:00Z"},
                                             {"value", "12.5"},
                                             {"room_type_id", QJsonValue()}});
  EXPECT_EQ(r.days, "all");
  EXPECT_EQ(r.kind, "pct");
  EXPECT_EQ(r.priority, 1);
  EXPECT_TRUE(r.active);
  EXPECT_FALSE(r.roomTypeId);
  EXPECT_EQ(r.to, QDate(2024, 4, 12));
  EXPECT_DOUBLE_EQ(r.value, 12.5);
  EXPECT_EQ(r.valueLabel(), "+12.5%");
  const Row back = r.toRow();
  EXPECT_EQ(back.value("to_date").toString(), "2024-04-12");
  // The written row carries neither the rule's id nor the provider, so code that stores it must
  // supply them separately.
  EXPECT_FALSE(back.contains("id"));
  EXPECT_FALSE(back.contains("provider_id"));

  // The two failures have unrelated types: a bad date throws runtime_error, a bad flag
  // invalid_argument, which is a logic_error. Catching only one of them would miss the other.
  EXPECT_THROW(PriceRule::fromRow(Row{{"from_date", "soon"}, {"to_date", "2024-01-01"}}),
               std::runtime_error);
  EXPECT_THROW(PriceRule::fromRow(Row{
                   {"from_date", "2024-01-01"}, {"to_date", "2024-01-01"}, {"is_active", "yes"}}),
               std::invalid_argument);
}

TEST(HotelPricingRecords, ValueLabels) {
  // A percentage shows a plus sign only above zero and keeps its decimals. A fixed price is
  // rounded to a whole number, so 249.6 reads 250.
  const std::tuple<const char *, double, const char *> cases[] = {
      {"pct", 15, "+15%"},     {"pct", -10, "-10%"},       {"pct", 0, "0%"},
      {"pct", 12.5, "+12.5%"}, {"fix", 249.6, "250 ثابت"},
  };
  for (const auto &[kind, value, label] : cases) {
    SCOPED_TRACE(label);
    PriceRule r;
    r.kind = kind;
    r.value = value;
    EXPECT_EQ(r.valueLabel(), QString::fromUtf8(label));
  }
}
