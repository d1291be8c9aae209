// The pricing page: the calendar priced on the business date, the ladder's
// checks and owner rule, the rule editor's refusals inside the dialog.
#include "rates_screen_fixture.h"

#include "core/ui/date_pick.h"
#include "features/front_desk/screens/rates/pricing_screen.h"
#include "features/front_desk/screens/rates/rule_editor.h"
#include "features/stays/hs_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QJsonArray>

using namespace desk;

namespace {

// One step, 10 up from an occupancy of 30, between a floor of 80 and a ceiling of 160. Passing
// false keeps the ladder stored but switched off.
Row ladderRow(bool on = true) {
  return {{"provider_id", kHotel},
          {"enabled", true},
          {"dyn_on", on},
          {"dyn_steps", QJsonArray{QJsonObject{{"occ", 30}, {"up", 10}}}},
          {"dyn_floor", 80},
          {"dyn_ceil", 160}};
}

} // namespace

class PricingScreenTest : public RatesScreenTest {
protected:
  // The page keeps working with the controller it is given, so a test declares the controller
  // first and it is destroyed after the page.
  std::unique_ptr<HotelPricingScreen> open(HsController *c, bool owner = true) {
    auto page = std::make_unique<HotelPricingScreen>(kHotel, c, owner);
    page->resize(900, 700);
    page->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->loading(); }, 30000));
    return page;
  }
  static QList<Row> settingsRows() { return hotelRows("hotel_system_settings"); }
};

TEST_F(PricingScreenTest, CalendarPricesEachNightOnTheBusinessDate) {
  put("hotel_system_settings", ladderRow());
  // A weekday rule that covers the whole month, so that every cell has a rule.
  put("hotel_price_rules", {{"id", "r1"},
                            {"provider_id", kHotel},
                            {"name", "صيف"},
                            {"from_date", "2026-06-01"},
                            {"to_date", "2026-06-30"},
                            {"days", "wd"},
                            {"kind", "pct"},
                            {"value", 20}});
  // The hotel's day now runs from 06:00 to 05:59 the next morning; TearDown puts the earlier hour
  // back.
  BusinessClock::setDayStartHour(6);
  struct Case {
    const char *what;
    QTime time;
    QDate business;
  };
  // The two sides of the boundary: at 05:59 on 12 June the business date is still the 11th, one
  // minute later it is the 12th. At 23:30 it has not moved on.
  const Case cases[] = {
      {"after midnight, before the day starts", QTime(5, 59), QDate(2026, 6, 11)},
      {"as the day starts", QTime(6, 0), QDate(2026, 6, 12)},
      {"late evening", QTime(23, 30), QDate(2026, 6, 12)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The clock is set before the controller and the page exist, because both count their day
    // offsets from the business date.
    hotelNow(QDateTime(QDate(2026, 6, 12), c.time));
    HsController desk;
    desk.rooms = {HsRoom{"101", 1, "مزدوجة"}, HsRoom{"102", 1, "مزدوجة"}, HsRoom{"201", 2, "مفردة"}};
    HsReservation tonight;
    // Day 0 to day 1 is a single night. One room of three is about 33 %, which passes the ladder's
    // step at 30.
    tonight.inDay = 0;
    tonight.outDay = 1;
    desk.reservations = {tonight}; // a third of the rooms sold tonight only
    auto page = open(&desk);
    page->chooseType("t-double");
    EXPECT_EQ(page->month(), QDate(2026, 6, 1));
    const QList<PricingDay> days = page->monthDays();
    ASSERT_EQ(days.size(), 30);
    for (const PricingDay &d : days) {
      // Nights before the business date are priced with an occupancy of 0, so a past night never
      // gets a ladder increase.
      const double occ = d.offset >= 0 ? desk.occupancyOn(d.offset) : 0;
      // The expected price comes from the pricing service itself, fed with the page's own policy
      // and rules and a base of 150. The test thus checks which date and occupancy the calendar
      // passes on, not the price formula.
      const NightPrice want =
          HotelPricingService::night(d.date, page->policy(), page->rules(), "t-double", 150, occ);
      // The offset is negative for past nights: with the business date on 11 June, 1 June has -10.
      EXPECT_EQ(d.offset, c.business.daysTo(d.date)) << d.date.toString().toStdString();
      EXPECT_NEAR(d.night.price, want.price, 1e-9) << d.date.toString().toStdString();
    }
    // Only the business night carries the ladder's increase; the night before
    // is past, the one after has no guests.
    const auto dayOf = [&](const QDate &date) { return days[date.day() - 1]; };
    EXPECT_EQ(dayOf(c.business).night.up, 10);
    EXPECT_EQ(dayOf(c.business.addDays(-1)).night.up, 0);
    EXPECT_EQ(dayOf(c.business.addDays(1)).night.up, 0);
    // The desk prices the same night the same way.
    HsData::prices = {{"مزدوجة", 150}};
    // The controller looks the room type up by name and finds the base price in HsData::prices,
    // while the page was told the type by id. Offset 0 is the business night for both.
    EXPECT_EQ(dayOf(c.business).night.up, desk.nightPrice("مزدوجة", 0).up);
    // The cell shows the rounded price in its tone.
    page->setTab("cal");
    auto *cell = page->findChild<QFrame *>("day_" + sv::d(c.business));
    ASSERT_TRUE(cell);
    // The cell holds a whole number, so the exact price is rounded in the same way before
    // comparing.
    EXPECT_EQ(cell->property("price").toLongLong(), std::llround(dayOf(c.business).night.price));
    EXPECT_EQ(cell->property("tone").toInt(), 1);
  }
}

TEST_F(PricingScreenTest, CalendarGridStartsOnSunday) {
  hotelNow(QDateTime(QDate(2026, 2, 10), QTime(12, 0)));
  HsController desk;
  auto page = open(&desk);
  page->setTab("cal");
  // February 2026 starts on a Sunday, August 2026 on a Saturday.
  const std::pair<QDate, int> months[] = {{QDate(2026, 2, 1), 0}, {QDate(2026, 8, 1), 6}};
  for (const auto &[first, column] : months) {
    page->setMonth(first);
    auto *cell = page->findChild<QFrame *>("day_" + sv::d(first));
    ASSERT_TRUE(cell);
    // Row and column start at -1, so a cell that no grid holds fails the checks below instead of
    // passing as position 0.
    int row = -1, col = -1, rs = 0, cs = 0;
    // The page may hold several grids; indexOf() gives -1 for those that do not contain the cell.
    for (QGridLayout *g : page->findChildren<QGridLayout *>())
      if (int at = g->indexOf(cell); at >= 0) g->getItemPosition(at, &row, &col, &rs, &cs);
    // The first week sits in row 1, as row 0 is not used for days.
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, column);
  }
}

TEST_F(PricingScreenTest, LadderSaveChecksFirstAndStoresWithoutASettingsRow) {
  HsController desk;
  auto page = open(&desk);
  page->setTab("dyn");
  // The proposed steps fill a form for a hotel without a ladder.
  EXPECT_EQ(page->findChild<QLineEdit *>("stepOcc2")->text(), "90");
  const QString stepsMsg = "تحقق من قيم السلّم: الإشغال 1-100 والزيادة 0-300";
  const QString boundsMsg = "الحد الأدنى بين 10 و100 والأعلى بين 100 و500";
  struct Case {
    const char *field, *text, *message;
  };
  // Each case puts one field just outside its range, or leaves it blank, and names which of the
  // two messages must appear.
  const Case cases[] = {{"stepOcc0", "", "steps"},   {"stepOcc1", "0", "steps"},
                        {"stepOcc1", "101", "steps"}, {"stepUp2", "301", "steps"},
                        {"dynFloor", "9", "bounds"},  {"dynCeil", "501", "bounds"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.field + std::string("=") + c.text);
    auto *field = page->findChild<QLineEdit *>(c.field);
    // The good value is remembered and typed back at the end of the round, so each case has a
    // single wrong field and the final save starts from a valid form.
    const QString before = field->text();
    type(page.get(), c.field, c.text);
    test::await(page->saveDyn());
    EXPECT_TRUE(toasts(page.get()).contains(QLatin1String(c.message) == QLatin1String("steps")
                                                ? stepsMsg
                                                : boundsMsg));
    // No row after a refusal shows that the checks come before anything is stored.
    EXPECT_TRUE(settingsRows().isEmpty());
    type(page.get(), c.field, before);
  }
  // 100 is the highest floor and the lowest ceiling allowed, so this also shows that the two may
  // be equal.
  type(page.get(), "dynFloor", "100");
  type(page.get(), "dynCeil", "100");
  page->findChild<QCheckBox *>("dynSwitch")->setChecked(true);
  test::await(page->saveDyn());
  // The hotel had no settings row, so saving has to create one and not just update.
  ASSERT_EQ(settingsRows().size(), 1);
  EXPECT_TRUE(toasts(page.get()).contains("تم حفظ سلّم الإشغال"));
  EXPECT_TRUE(page->policy().on);
  EXPECT_EQ(page->policy().steps.size(), 3);
  EXPECT_TRUE(HsData::dyn.on); // the desk's cache follows
}

TEST_F(PricingScreenTest, WithoutTheOwnerFlagTheLadderIsReadOnly) {
  put("hotel_system_settings", ladderRow(false));
  HsController desk;
  auto page = open(&desk, false);
  page->setTab("dyn");
  EXPECT_FALSE(page->findChild<QCheckBox *>("dynSwitch")->isEnabled());
  EXPECT_FALSE(page->findChild<QLineEdit *>("dynFloor")->isEnabled());
  // Without the owner flag the save button is not created at all, while the switch and the fields
  // are shown disabled.
  EXPECT_EQ(page->findChild<QPushButton *>("dynSave"), nullptr);
  EXPECT_TRUE(page->findChild<QLabel *>("dynOwnerOnly"));
  page->setTab("rules");
  // The limit concerns the ladder alone: price rules can still be added.
  EXPECT_TRUE(page->findChild<QPushButton *>("newRule")->isEnabled());
}

TEST_F(PricingScreenTest, RuleEditorRefusesInsideTheDialogAndKeepsWhatWasTyped) {
  const QDate today(2026, 6, 12);
  struct Case {
    const char *name, *kind, *value, *problem;
  };
  // An empty problem means the rule is accepted. A percent may be from -90 to 500, with -90 itself
  // allowed, and a fixed price may be 0 but not below. The comma in 12,5 is accepted.
  const Case cases[] = {
      {"  ", "pct", "10", "اكتب اسم القاعدة"},      {"عيد", "pct", "abc", "أدخل قيمة صحيحة"},
      {"عيد", "pct", "-90.5", "النسبة بين -90 و 500"}, {"عيد", "pct", "500.1", "النسبة بين -90 و 500"},
      {"عيد", "fix", "-1", "السعر لا يكون سالبًا"},   {"عيد", "pct", "12,5", ""},
      {"عيد", "pct", "-90", ""},                      {"عيد", "fix", "0", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.value);
    // A new editor for each case, because an accepted rule closes the dialog.
    RuleEditor editor(std::nullopt, {{"t-double", "مزدوجة"}}, today, nullptr);
    editor.show();
    type(&editor, "ruleName", c.name);
    auto *kind = editor.findChild<QComboBox *>("ruleKind");
    kind->setCurrentIndex(kind->findData(QString(c.kind)));
    type(&editor, "ruleValue", c.value);
    press(&editor, "confirm");
    EXPECT_EQ(editor.problem(), QString(c.problem));
    // The dialog stays open exactly when there is a problem to show.
    EXPECT_EQ(editor.isVisible(), !QString(c.problem).isEmpty());
    // The text is left as typed, so 12,5 is not rewritten and abc is not cleared.
    EXPECT_EQ(editor.findChild<QLineEdit *>("ruleValue")->text(), c.value);
  }
  // The priority is held within 1 to 99, 3 when it is not a number; the dates
  // never run backwards.
  const std::pair<const char *, int> priorities[] = {{"0", 1}, {"150", 99}, {"", 3}, {"x", 3}};
  for (const auto &[typed, held] : priorities) {
    RuleEditor editor(std::nullopt, {}, today, nullptr);
    type(&editor, "rulePriority", typed);
    // rule() already gives the held value without a confirm: 0 is raised to 1 and 150 is lowered
    // to 99.
    EXPECT_EQ(editor.rule().priority, held) << typed;
  }
  RuleEditor editor(std::nullopt, {}, today, nullptr);
  // A new rule runs for 14 days from today unless changed, here to 26 June.
  EXPECT_EQ(editor.rule().to, today.addDays(14));
  editor.findChild<DatePickButton *>("ruleFrom")->pick(today.addDays(20));
  // Moving the start to 2 July passes the end of 26 June, so the end is pulled along to the same
  // day.
  EXPECT_EQ(editor.rule().to, today.addDays(20));
  editor.findChild<DatePickButton *>("ruleTo")->pick(today);
  // An end of 12 June lies before the start of 2 July, so it is held at the start.
  EXPECT_EQ(editor.rule().to, today.addDays(20));
}

TEST_F(PricingScreenTest, SavedRuleReachesTheDeskCache) {
  HsController desk;
  auto page = open(&desk);
  auto editing = page->editRule(std::nullopt);
  RuleEditor *editor = nullptr;
  // The dialog may not exist yet when editRule() returns, so it is searched for until found.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = page->findChild<RuleEditor *>()); }, 30000));
  type(editor, "ruleName", "العيد");
  type(editor, "ruleValue", "25");
  press(editor, "confirm");
  ASSERT_TRUE(QTest::qWaitFor([&] { return editing.isReady(); }, 30000));
  // The edit can be ready while the page is still saving or reloading; its rules are read once
  // both have ended.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->loading() && !page->busy(); }, 30000));
  // An ASSERT, because the next line reads the first rule and must not run on an empty list.
  ASSERT_EQ(page->rules().size(), 1);
  EXPECT_EQ(page->rules()[0].name, "العيد");
  // SetUp reset HsData, so the one rule in the cache is the one saved here.
  ASSERT_EQ(HsData::priceRules.size(), 1);
  EXPECT_TRUE(toasts(page.get()).contains("تم حفظ القاعدة"));
}
