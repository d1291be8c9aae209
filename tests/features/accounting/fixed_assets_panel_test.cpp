/*
 * Drives FixedAssetsPanel through its widgets against a scripted RPC, with no server. A test
 * scripts the hotel_fa_list reply, opens the panel and then reads its tiles, or starts a flow such
 * as add() or dispose(). A flow with a form goes in a fixed order: start it, wait for the dialog,
 * fill in the fields, press confirm, and only then await it, because it cannot finish while the
 * form is open. The checks look at the recorded RPC arguments and the message shown to the user.
 */
#include "books_extra_fixture.h"
#include "test_support.h"

#include "core/ui/hs_style.h"
#include "core/ui/kpi_tile.h"
#include "features/accounting/books_extra.h"
#include "features/accounting/screens/fixed_assets_panel.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"
#include "support/qstring_print.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Amounts are given in whole currency units, while Money counts thousandths: a cost of 1000 is
// compared as Money(1'000'000).
QJsonObject asset(const QString &id, const QString &status, double cost, double acc, double monthly,
                  double nbv, double salvage) {
  return {{"id", id},           {"name", "أصل " + id},
          {"status", status},   {"cost", cost},
          {"accumulated", acc}, {"monthly", monthly},
          {"nbv", nbv},         {"salvage", salvage},
          {"life_months", 60},  {"acquired_on", u"2025-01-15"_s}};
}

class Assets : public ::testing::Test {
protected:
  // The reply is scripted before the panel exists, so it is ready whenever the first load asks for
  // it. The cost tile appearing is the sign that the reply has been shown. The return type must
  // stay void because ASSERT_TRUE returns from the function on failure.
  void open(const QJsonObject &reply) {
    rpc.reply("hotel_fa_list", reply);
    window.resize(900, 700);
    panel = new FixedAssetsPanel("h1", &window);
    window.show();
    ASSERT_TRUE(test::settle([&] { return panel->findChild<KpiTile *>("kpiCost"); }));
  }
  QString tile(const char *name) { return panel->findChild<KpiTile *>(name)->value(); }
  // Gives back a null pointer if no dialog opens in time, so callers assert on it before use.
  QDialog *dialog() {
    QDialog *d = nullptr;
    test::settle([&] { return (d = test::openDialog()) != nullptr; });
    return d;
  }

  // Declared before the window so that it is destroyed after it: members go in reverse order, and
  // the RPC outlasts the widgets that use it.
  test::ScriptedRpc rpc;
  QWidget window;
  FixedAssetsPanel *panel = nullptr;
};

// The disposed asset's 9999 must show up in no tile. The book tile is 1500 - 650 = 850, while the
// nbv fields of the active assets add up to 840, so the two ways of computing it can be told
// apart.
TEST_F(Assets, TilesCountActiveAssetsOnly) {
  QJsonObject a = asset("a", "active", 1000, 200, 10, 790, 0);
  a.insert("last_period", u"2026-09-01"_s);
  QJsonObject c = asset("c", "disposed", 9999, 9999, 99, 0, 0);
  c.insert("disposed_on", u"2026-01-02T00:00:00"_s);
  open({{"assets", QJsonArray{a, asset("b", "active", 500, 450, 5, 50, 50), c}}});
  EXPECT_EQ(tile("kpiCost"), Money(1'500'000).screen());
  EXPECT_EQ(tile("kpiAccumulated"), Money(650'000).screen());
  // Cost less accumulated depreciation, not the sum of the book values.
  EXPECT_EQ(tile("kpiBook"), Money(850'000).screen());
  EXPECT_EQ(panel->findChild<KpiTile *>("kpiBook")->color(), HsC::blue);
  // The asset at its salvage value depreciates no further.
  EXPECT_EQ(tile("kpiMonthly"), Money(10'000).screen());

  // Joins the label texts with a bar, so a bar at the end of an expected text proves that the
  // label stops there: the month is shown without its day.
  auto texts = [&](const QString &id) {
    QStringList out;
    for (QLabel *l : panel->findChild<QWidget *>("asset_" + id)->findChildren<QLabel *>())
      out << l->text();
    return out.join('|');
  };
  EXPECT_TRUE(texts("a").contains(u" · آخر إهلاك "_s + bx::ltr("2026-09") + "|"));
  EXPECT_TRUE(texts("c").contains(u"أصل c (مستبعد "_s + bx::ltr("2026-01-02") + ")"));
  EXPECT_TRUE(panel->findChild<QWidget *>("asset_a")->findChild<QPushButton *>("dispose"));
  EXPECT_FALSE(panel->findChild<QWidget *>("asset_c")->findChild<QPushButton *>("dispose"));
}

TEST_F(Assets, EmptyRegister) {
  // An empty object has no assets key at all; the panel must treat that as an empty register, not
  // as a failed load.
  open({});
  for (const char *name : {"kpiCost", "kpiAccumulated", "kpiBook", "kpiMonthly"})
    EXPECT_EQ(tile(name), Money(0).screen());
  bool told = false;
  for (QLabel *l : panel->findChildren<QLabel *>())
    told = told || l->text().startsWith(u"لا توجد أصول مسجّلة."_s);
  EXPECT_TRUE(told);
}

// Life is rounded to whole months and may contain a grouping comma. The date may be compact or
// carry a time, but a one-digit month or 30 February is refused before an RPC is sent.
TEST_F(Assets, AddReadsDateLifeAndPayment) {
  const test::HotelNewYear clock; // the date starts on the hotel's business day
  open({{"treasuries", QJsonArray{QJsonObject{{"id", u"t1"_s}, {"name", u"الصندوق"_s}}}}});
  rpc.reply("hotel_fa_add", QJsonValue());
  struct Case {
    const char *name;
    QString date, life, pay;
    QJsonObject sent; // empty: refused
  } cases[] = {
      {"halves round up",
       "2026-10-05",
       "36.5",
       "credit",
       {{"p_life_months", 37},
        {"p_acquired", "2026-10-05"},
        {"p_pay", "credit"},
        {"p_treasury", QJsonValue()}}},
      {"below half rounds down",
       "20260105",
       "36.4",
       "t:t1",
       {{"p_life_months", 36},
        {"p_acquired", "2026-01-05"},
        {"p_pay", "treasury"},
        {"p_treasury", "t1"}}},
      {"grouped life",
       "2026-10-05T10:30",
       "1,200",
       "capital",
       {{"p_life_months", 1200}, {"p_pay", "capital"}}},
      {"one-digit month", "2026-1-5", "60", "credit", {}},
      {"impossible day", "2026-02-30", "60", "credit", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the calls of the previous case, so the count below covers this case alone.
    rpc.calls.clear();
    auto flow = panel->add();
    QDialog *d = dialog();
    ASSERT_TRUE(d);
    // The form preselects the treasury. The "t:" prefix marks a treasury choice: "t:t1" is sent as
    // p_pay "treasury" with p_treasury "t1", while credit sends a null treasury.
    EXPECT_EQ(d->findChild<QComboBox *>("field_pay")->currentData().toString(), u"t:t1"_s);
    EXPECT_EQ(d->findChild<QLineEdit *>("field_date")->text(), u"2024-12-31"_s);
    test::type(d, "name", u"مكيف"_s);
    test::type(d, "cost", "1000");
    test::type(d, "date", c.date);
    test::type(d, "life", c.life);
    auto *pay = d->findChild<QComboBox *>("field_pay");
    pay->setCurrentIndex(pay->findData(c.pay));
    test::press(d, "confirm");
    test::await(std::move(flow));
    const QList<QJsonObject> sent = rpc.callsOf("hotel_fa_add");
    if (c.sent.isEmpty()) {
      EXPECT_TRUE(sent.isEmpty());
      EXPECT_EQ(test::snack(panel), u"تاريخ غير صحيح"_s);
      continue;
    }
    ASSERT_EQ(sent.size(), 1);
    for (auto it = c.sent.begin(); it != c.sent.end(); ++it) {
      SCOPED_TRACE(it.key().toStdString());
      EXPECT_EQ(sent[0].value(it.key()), it.value());
    }
    // A category left blank is sent as an empty string, not as null.
    EXPECT_EQ(sent[0].value("p_category"), QJsonValue(""));
  }
}

// The form's date starts on the hotel's business day.
TEST_F(Assets, DisposalWithoutReceivingTreasury) {
  const test::HotelNewYear clock;
  open({{"assets", QJsonArray{asset("a", "active", 1000, 200, 10, 800, 0)}}});
  rpc.reply("hotel_fa_dispose", QJsonValue());
  auto flow = panel->dispose(asset("a", "active", 1000, 200, 10, 800, 0));
  QDialog *d = dialog();
  ASSERT_TRUE(d);
  // The reply lists no treasuries, so the single option is the one for no treasury, and it is sent
  // as null.
  EXPECT_EQ(d->findChild<QComboBox *>("field_tre")->count(), 1);
  test::type(d, "amt", "150");
  test::press(d, "confirm");
  test::await(std::move(flow));
  const QJsonObject sent = rpc.callsOf("hotel_fa_dispose").value(0);
  EXPECT_EQ(sent.value("p_treasury"), QJsonValue());
  EXPECT_DOUBLE_EQ(sent.value("p_proceeds").toDouble(), 150);
  EXPECT_EQ(sent.value("p_asset"), QJsonValue("a"));
  EXPECT_EQ(sent.value("p_on"), QJsonValue("2024-12-31"));
  EXPECT_FALSE(sent.contains("p_pid"));
}

// Only a positive number counts as posted depreciation. Zero, text that is not a number and null
// all give the "nothing due" message.
TEST_F(Assets, CatchUpTellsWhatWasPosted) {
  open({});
  struct Case {
    QJsonValue reply;
    QString told;
  } cases[] = {{125.5, u"رُحّل إهلاك بقيمة "_s + Money(125'500).screen()},
               {0, u"لا يوجد إهلاك مستحق"_s},
               {u"abc"_s, u"لا يوجد إهلاك مستحق"_s},
               {QJsonValue(), u"لا يوجد إهلاك مستحق"_s}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.told.toStdString());
    rpc.reply("hotel_fa_catchup", c.reply);
    test::await(panel->catchUp());
    EXPECT_EQ(test::snack(panel), c.told);
  }
}

} // namespace
