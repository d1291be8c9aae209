// Pictures of the pricing and contracts pages and their editors for a person
// to look at: written only when VEL_SHOTS names a folder.
#include "rates_screen_fixture.h"

#include "features/front_desk/screens/rates/contract_editors.h"
#include "features/front_desk/screens/rates/contracts_screen.h"
#include "features/front_desk/screens/rates/pricing_screen.h"
#include "features/front_desk/screens/rates/rule_editor.h"
#include "features/stays/hs_controller.h"

#include <QComboBox>
#include <QDir>
#include <QJsonArray>

using namespace desk;

namespace {

// Waits 50 ms with the event loop running, so a tab or dialog that has just changed is laid out
// and painted before it is saved.
void shoot(QWidget *w, const QString &folder, const QString &name) {
  QTest::qWait(50);
  w->grab().save(folder + "/" + name + ".png");
}

} // namespace

TEST_F(RatesScreenTest, RatesShots) {
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  QDir().mkpath(folder);
  // With the clock fixed at 11:00 on 12 June 2026, the calendar month and the contracts' remaining
  // days come out the same on each run.
  hotelNow(QDateTime(QDate(2026, 6, 12), QTime(11, 0)));
  put("hotel_system_settings",
      {{"provider_id", kHotel},
       {"dyn_on", true},
       {"dyn_steps", QJsonArray{QJsonObject{{"occ", 30}, {"up", 10}},
                                QJsonObject{{"occ", 60}, {"up", 20}}}},
       {"dyn_floor", 80},
       {"dyn_ceil", 160}});
  // The order is id, name, first day, last day, days, value, priority and active. The periods
  // overlap in June, one value is a reduction and one rule is switched off, so the list shows
  // these different states together.
  const std::tuple<const char *, const char *, const char *, const char *, const char *, double,
                   int, bool>
      rules[] = {{"r1", "موسم الصيف", "2026-06-01", "2026-09-15", "all", 20, 1, true},
                 {"r2", "نهاية الأسبوع", "2026-01-01", "2026-12-31", "we", 10, 2, true},
                 {"r3", "عرض منتصف الأسبوع", "2026-06-20", "2026-06-25", "wd", -15, 3, false}};
  // These rules share the kind pct and name no room type.
  for (const auto &[id, name, from, to, days, value, priority, active] : rules)
    put("hotel_price_rules", {{"id", id},
                              {"provider_id", kHotel},
                              {"name", name},
                              {"from_date", from},
                              {"to_date", to},
                              {"days", days},
                              {"kind", "pct"},
                              {"value", value},
                              {"priority", priority},
                              {"is_active", active}});
  // Stored apart from the loop because it has a fixed price and is tied to one room type. Its four
  // days lie inside the first two rules' periods, and it has the highest priority number.
  put("hotel_price_rules", {{"id", "r4"},
                            {"provider_id", kHotel},
                            {"name", "معرض طرابلس الدولي"},
                            {"from_date", "2026-06-27"},
                            {"to_date", "2026-06-30"},
                            {"kind", "fix"},
                            {"value", 260},
                            {"priority", 5},
                            {"room_type_id", "t-double"}});
  HsController desk;
  desk.rooms = {HsRoom{"101", 1, "مزدوجة"}, HsRoom{"102", 1, "مزدوجة"}, HsRoom{"201", 2, "مفردة"}};
  HsReservation r;
  // Day 0 to day 3 covers three nights, from 12 to 14 June.
  r.inDay = 0;
  r.outDay = 3;
  // Two stays for three rooms make about 67 %, which passes both ladder steps, 30 and 60.
  desk.reservations = {r, r};
  HsData::prices = {{"مزدوجة", 150}, {"مفردة", 90}};

  {
    // The block ends the page's life before the next one is built; the controller it points to is
    // declared outside and outlives it.
    HotelPricingScreen page(kHotel, &desk, true);
    page.resize(1000, 820);
    page.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.loading(); }, 30000));
    shoot(&page, folder, "pricing_rules");
    page.setTab("cal");
    shoot(&page, folder, "pricing_calendar");
    page.setTab("dyn");
    shoot(&page, folder, "pricing_ladder");
    // The second rule in the page's own order. The result is kept so that the end of the edit can
    // be waited for.
    auto editing = page.editRule(page.rules().at(1));
    RuleEditor *editor = page.findChild<RuleEditor *>();
    ASSERT_TRUE(editor);
    // A value that is not a number is refused, so the dialog stays open and the picture shows the
    // reason.
    type(editor, "ruleValue", "abc");
    press(editor, "confirm");
    shoot(editor, folder, "pricing_rule_editor");
    editor->reject();
    // The page is about to be destroyed, so the cancelled edit has to be over before the block
    // ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editing.isReady(); }, 30000));
  }
  {
    // The same ladder for a user without the owner flag, where it is read-only.
    HotelPricingScreen page(kHotel, &desk, false);
    page.resize(1000, 620);
    page.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.loading(); }, 30000));
    page.setTab("dyn");
    shoot(&page, folder, "pricing_ladder_not_owner");
  }

  // Together with the payment below this company owes 18500.5 of 20000, about 92.5 %, which is
  // past the 90 % mark and shown as high. Its contract ends 8 days after the fixed date.
  put("hotel_agencies", {{"id", "a1"},
                         {"provider_id", kHotel},
                         {"name", "شركة الخليج العربي للنفط"},
                         {"contract_type", "percent"},
                         {"discount_percent", 15},
                         {"credit_limit", 20000},
                         {"pay_days", 30},
                         {"phone", "0912345678"},
                         {"valid_to", "2026-06-20"}});
  // A fixed-price contract with no payment on credit, to stand beside the company that is near its
  // limit.
  put("hotel_agencies", {{"id", "a2"},
                         {"provider_id", kHotel},
                         {"name", "وكالة الصحراء للسياحة"},
                         {"contract_type", "fixed"},
                         {"fixed_prices", QJsonObject{{"مزدوجة", 120}, {"جناح ملكي", 400}}},
                         {"credit_limit", 8000},
                         {"pay_days", 45},
                         {"valid_from", "2026-01-01"},
                         {"valid_to", "2027-01-01"}});
  // A company that is not active and has no contract terms of its own.
  put("hotel_agencies", {{"id", "a3"},
                         {"provider_id", kHotel},
                         {"name", "مؤسسة البناء الحديث"},
                         {"is_active", false}});
  // The method agency_credit is what makes this payment count as the company's debt.
  put("hotel_payments", {{"id", "p1"},
                         {"provider_id", kHotel},
                         {"method", "agency_credit"},
                         {"agency_id", "a1"},
                         {"amount", 18500.5}});
  put("hotel_guest_categories", {{"id", "g1"},
                                 {"provider_id", kHotel},
                                 {"name", "ضيف دائم"},
                                 {"discount_percent", 10},
                                 {"note", "نزلاء تكررت إقاماتهم"}});
  // The opposite of the first category: no discount, no note and not active.
  put("hotel_guest_categories", {{"id", "g2"},
                                 {"provider_id", kHotel},
                                 {"name", "صحفيون"},
                                 {"discount_percent", 0},
                                 {"is_active", false}});
  // Built after the companies, the payment and the categories are stored, so one load brings in
  // what both tabs show.
  HotelContractsScreen page(kHotel);
  page.resize(1000, 620);
  page.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page.loading(); }, 30000));
  shoot(&page, folder, "contracts_companies");
  page.setTab("cats");
  shoot(&page, folder, "contracts_categories");
  {
    // Index 2 needs the three companies stored above; which one it is depends on the page's order.
    auto editing = page.editCompany(page.companies().at(2));
    auto *editor = page.findChild<CompanyEditor *>();
    ASSERT_TRUE(editor);
    // Fits the dialog to its content, so that the picture does not cut off fields.
    editor->adjustSize();
    shoot(editor, folder, "contracts_company_editor");
    editor->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editing.isReady(); }, 30000));
  }
  {
    // Passing nullopt opens the editor for a new category, with nothing filled in.
    auto editing = page.editCategory(std::nullopt);
    auto *editor = page.findChild<CategoryEditor *>();
    ASSERT_TRUE(editor);
    // Confirming the blank form is refused for the missing name, which keeps the dialog open with
    // its message for the picture.
    press(editor, "confirm");
    shoot(editor, folder, "contracts_category_editor");
    editor->reject();
    // As with the other editors, the edit must have ended before the page goes out of scope.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editing.isReady(); }, 30000));
  }
}
