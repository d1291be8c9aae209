// The rates area against the replica: the ladder stored with or without a
// settings row, companies and categories written and read back.
#include "features/rates/hotel_contracts_service.h"
#include "features/rates/hotel_pricing_service.h"
#include "features/stays/desk_fixture.h"

#include <QJsonArray>

using namespace desk;

namespace {

// The steps stand in falling order on purpose, so the test can tell stored order from read order.
DynPolicy ladder() {
  DynPolicy p;
  p.on = true;
  p.steps = {{80, 15}, {50, 5}};
  p.floor = 90;
  p.ceiling = 150;
  return p;
}

HotelCompany company(const QString &name) {
  HotelCompany c;
  c.name = name;
  return c;
}

} // namespace

// Adds nothing to the desk fixture; it only gives these tests a suite name of their own.
class RatesStoreTest : public DeskTest {};

TEST_F(RatesStoreTest, LadderIsStoredWithAndWithoutASettingsRow) {
  // Both passes use the same replica, so the second begins with the row saved by the first. The
  // put then sets that hotel's row with the ladder off, and a single row is still expected.
  for (const bool hadRow : {false, true}) {
    SCOPED_TRACE(hadRow ? "with a row" : "without a row");
    if (hadRow)
      put("hotel_system_settings", {{"provider_id", kHotel}, {"enabled", true}, {"dyn_on", false}});
    test::await(HotelPricingService::savePolicy(kHotel, ladder()));
    const QList<Row> rows = hotelRows("hotel_system_settings");
    ASSERT_EQ(rows.size(), 1);
    // Saving keeps the steps in the order given, 80 first. Sorting happens on reading, where 50
    // comes first below.
    EXPECT_EQ(rows[0].value("dyn_steps").toArray().at(0).toObject().value("occ").toInt(), 80);
    if (hadRow) {
      // Saving the ladder must leave the other settings in the row alone.
      EXPECT_EQ(rows[0].value("enabled"), QJsonValue(true));
    }
    const DynPolicy back = test::await(HotelPricingService::policy(kHotel));
    EXPECT_TRUE(back.on);
    ASSERT_EQ(back.steps.size(), 2);
    EXPECT_EQ(back.steps[0].occ, 50);
    EXPECT_EQ(back.floor, 90);
    EXPECT_EQ(back.ceiling, 150);
  }
}

TEST_F(RatesStoreTest, CompanyRoundTripAndRefusals) {
  // The outer spaces in the name and phone must be gone after saving, and a contact made of spaces
  // only must come back as no value.
  HotelCompany c = company("  شركة النور ");
  c.phone = " 0912345678 ";
  c.contact = "  ";
  c.type = "fixed";
  c.percent = 12; // not stored for a fixed contract
  c.fixed = {{"مزدوجة", 220}, {"جناح قديم", 400}};
  c.creditLimit = 5000;
  c.payDays = 45;
  c.validFrom = QDate(2026, 1, 1);
  c.validTo = QDate(2026, 12, 31);
  test::await(HotelContractsService::saveCompany(kHotel, c, true));

  const QList<HotelCompany> all = test::await(HotelContractsService::companies(kHotel));
  ASSERT_EQ(all.size(), 1);
  const HotelCompany &s = all[0];
  EXPECT_EQ(s.name, "شركة النور");
  EXPECT_EQ(s.phone, "0912345678");
  EXPECT_FALSE(s.contact);
  EXPECT_EQ(s.percent, 0);
  EXPECT_EQ(s.fixed.value("جناح قديم"), 400);
  EXPECT_EQ(s.payDays, 45);
  EXPECT_EQ(s.validTo, QDate(2026, 12, 31));

  // Updating keeps the id; a start after the end and a taken name are refused.
  HotelCompany edited = s;
  // The copy carries the stored id, and the false argument makes the save an update. Clearing the
  // end date must erase the stored one, not leave it standing.
  edited.validTo.reset();
  test::await(HotelContractsService::saveCompany(kHotel, edited, false));
  EXPECT_FALSE(test::await(HotelContractsService::companies(kHotel))[0].validTo);

  HotelCompany backwards = company("أخرى");
  backwards.validFrom = QDate(2026, 5, 2);
  backwards.validTo = QDate(2026, 5, 1);
  // The expected codes are PostgreSQL's: 23514 for a broken check constraint, 23505 for a
  // duplicate key.
  EXPECT_EQ(codeOf(HotelContractsService::saveCompany(kHotel, backwards, true)), "23514");
  // The trailing space is trimmed before the names are compared, so this counts as the name
  // already stored.
  EXPECT_EQ(codeOf(HotelContractsService::saveCompany(kHotel, company("شركة النور "), true)),
            "23505");
  EXPECT_EQ(test::await(HotelContractsService::companies(kHotel)).size(), 1);

  GuestCategory g;
  g.name = " ضيف دائم ";
  g.percent = 10;
  g.note = " ";
  test::await(HotelContractsService::saveCategory(kHotel, g, true));
  const QList<GuestCategory> cats = test::await(HotelContractsService::categories(kHotel));
  ASSERT_EQ(cats.size(), 1);
  EXPECT_EQ(cats[0].name, "ضيف دائم");
  EXPECT_FALSE(cats[0].note);
  // Saving the same category again as new meets its own trimmed name.
  EXPECT_EQ(codeOf(HotelContractsService::saveCategory(kHotel, g, true)), "23505");
}

TEST(HotelCompanyStatus, StatusOnAndDaysLeft) {
  // The afternoon hour matters, because days left are full days until the end date begins: from
  // 15:00 on the 10th to midnight on the 13th is 2, not 3.
  const QDateTime now(QDate(2026, 6, 10), QTime(15, 0));
  const QDate today = now.date();
  struct Case {
    const char *what;
    const char *type;
    std::optional<QDate> from, to;
    const char *status;
    int days;
  };
  // A contract still counts on its last day, as "soon". An end 14 days ahead is "soon" too, while
  // 15 days ahead is "ok". Expiry is checked before a future start, so a contract with both is
  // "expired". Days left never drop below 0, and 0 also stands for no end date, so the number
  // alone does not show that a contract is over.
  const Case cases[] = {
      {"no contract", "none", {}, today.addDays(-5), "none", 0},
      {"ends today", "percent", {}, today, "soon", 0},
      {"three days ahead", "percent", {}, today.addDays(3), "soon", 2},
      {"14 days", "percent", {}, today.addDays(14), "soon", 13},
      {"15 days", "fixed", {}, today.addDays(15), "ok", 14},
      {"no end", "percent", today.addDays(-1), {}, "ok", 0},
      {"expired first", "percent", today.addDays(3), today.addDays(-1), "expired", 0},
      {"upcoming", "percent", today.addDays(1), today.addDays(90), "upcoming", 89},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    HotelCompany co = company("x");
    co.type = c.type;
    co.validFrom = c.from;
    co.validTo = c.to;
    EXPECT_EQ(co.statusOn(now), c.status);
    EXPECT_EQ(co.daysLeft(now), c.days);
  }
}
