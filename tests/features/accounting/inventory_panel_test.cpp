/*
 * Drives InventoryPanel through its widgets against a scripted RPC. The fixture loads the panel
 * from reply(), whose items, recipe and moves are picked so that the tiles, rows and forms each
 * meet an edge case. Tests of a form start the flow, wait for its dialog, fill it in, press a
 * button, await the flow and then read the recorded arguments. Several tests pick items from
 * reply() by position, so the order of its arrays matters.
 */
#include "books_extra_fixture.h"
#include "test_support.h"

#include "core/ui/hs_style.h"
#include "core/ui/kpi_tile.h"
#include "features/accounting/books_extra.h"
#include "features/accounting/screens/inventory_panel.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"
#include "support/profile_numbers.h"
#include "support/qstring_print.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Numbers and the active flag are taken as QJsonValue so that a test can also pass text, such as a
// value of "100.5", or null.
QJsonObject item(const QString &id, const QString &name, const QJsonValue &qty,
                 const QJsonValue &reorder, const QJsonValue &value, const QJsonValue &active,
                 const QJsonValue &avg = 0) {
  return {{"id", id},           {"name", name},   {"unit", u"كغ"_s},  {"qty", qty},
          {"reorder", reorder}, {"value", value}, {"active", active}, {"avg_cost", avg}};
}

// Covers an active item at its reorder level (meat, 0 of 0), one well above it (milk), one stopped
// with false (old) and one whose active flag is null (gone). The recipe names an active item, a
// stopped one and an id, "x", that is not among the items. There are 85 moves, more than the panel
// shows.
QJsonObject reply() {
  QJsonArray moves;
  for (int i = 0; i < 85; ++i)
    moves.append(QJsonObject{{"at", u"2026-10-04T22:30:00Z"_s}, // 00:30 of the 5th at the hotel
                             {"kind", u"receive"_s},
                             {"item", u"لحم"_s},
                             {"qty", 2},
                             {"unit_cost", 10},
                             {"value", 20}});
  return {{"items", QJsonArray{item("meat", u"لحم"_s, 0, 0, u"100.5"_s, true, 12.3456),
                               item("milk", u"حليب"_s, 9, 2, 40, true),
                               item("old", u"قديم"_s, 0, 5, 7.25, false),
                               item("gone", u"متروك"_s, 1, 5, 0, QJsonValue())}},
          {"menu", QJsonArray{QJsonObject{
                       {"id", u"m1"_s},
                       {"outlet", u"المطعم"_s},
                       {"name", u"برغر"_s},
                       {"parts", QJsonArray{QJsonObject{{"stock_item_id", u"meat"_s}, {"qty", 0.2}},
                                            QJsonObject{{"stock_item_id", u"old"_s}, {"qty", 1}},
                                            QJsonObject{{"stock_item_id", u"x"_s}, {"qty", 3}}}}}}},
          {"moves", moves},
          {"payable", u"250"_s},
          {"treasuries", QJsonArray{QJsonObject{{"id", u"t1"_s}, {"name", u"الصندوق"_s}}}}};
}

class Inventory : public ::testing::Test {
protected:
  // Each test starts from a loaded panel. The reply has to be scripted before the panel is
  // created, and the stock tile shows that it has arrived.
  void SetUp() override {
    rpc.reply("hotel_inv_get", reply());
    window.resize(900, 800);
    panel = new InventoryPanel("h1", &window);
    window.show();
    ASSERT_TRUE(test::settle([&] { return panel->findChild<KpiTile *>("kpiStock"); }));
  }
  KpiTile *tile(const char *name) { return panel->findChild<KpiTile *>(name); }
  QString rowText(const QString &id) {
    QStringList texts;
    for (QLabel *l : panel->findChild<QWidget *>("item_" + id)->findChildren<QLabel *>())
      texts << l->text();
    return texts.join('|');
  }
  // Recipes open under another object name than the ordinary forms, hence the parameter. The
  // result is null if no such dialog appears in time.
  QDialog *dialog(const QString &name = "bxForm") {
    QDialog *d = nullptr;
    test::settle([&] { return (d = test::openDialog(name)) != nullptr; });
    return d;
  }

  // Must stay ahead of the window: members are destroyed in reverse order, so the RPC outlives the
  // widgets that use it.
  test::ScriptedRpc rpc;
  QWidget window;
  InventoryPanel *panel = nullptr;
};

// The stock value is 100.5 + 40 + 7.25 + 0 = 147.75, with the text value read as a number.
// Reaching the reorder level is enough to count as low, so meat at 0 of 0 is the one low item;
// "old" and "gone" are below theirs but stopped.
TEST_F(Inventory, TilesAndRowsFromTheReply) {
  // Stopped items count in the stock value but never as low stock.
  EXPECT_EQ(tile("kpiStock")->value(), Money(147'750).screen());
  EXPECT_EQ(tile("kpiLow")->value(), u"1"_s);
  EXPECT_EQ(tile("kpiLow")->color(), HsC::red);
  EXPECT_EQ(tile("kpiPayable")->value(), Money(250'000).screen());

  EXPECT_TRUE(rowText("meat").contains(u" · ⚠ عند حد الطلب"_s));
  EXPECT_FALSE(rowText("milk").contains(u"⚠"_s));
  EXPECT_TRUE(rowText("old").contains(u"قديم (موقوف)"_s));
  EXPECT_FALSE(rowText("old").contains(u"⚠"_s));
  EXPECT_TRUE(rowText("gone").contains(u"متروك (موقوف)"_s));
  // A stopped item still shows its name in the recipe, while an id without an item shows a
  // question mark.
  EXPECT_EQ(panel->findChild<QPushButton *>("menu_m1")->findChild<QLabel *>("recipe")->text(),
            u"لحم × 0.2، قديم × 1، ? × 3"_s);

  // The move labels are built only once the toggle is pressed.
  EXPECT_TRUE(panel->findChildren<QLabel *>("move").isEmpty());
  test::press(panel, "movesToggle");
  ASSERT_TRUE(test::settle([&] { return !panel->findChildren<QLabel *>("move").isEmpty(); }));
  const QList<QLabel *> moves = panel->findChildren<QLabel *>("move");
  // The list stops at 80 of the 85 moves.
  EXPECT_EQ(moves.size(), 80);
  EXPECT_EQ(moves.first()->text(), u"2026-10-05 · استلام · لحم · 2 × "_s + Money(10'000).screen() +
                                       u" = "_s + Money(20'000).screen());
}

TEST_F(Inventory, LowStockTileIsPlainAtZero) {
  rpc.reply("hotel_inv_get", QJsonObject{{"items", QJsonArray{item("a", "a", 5, 1, 0, true)}}});
  test::press(panel, "refresh");
  // The tile is checked for null first, as it may be absent while the panel reloads. Waiting for
  // "0" avoids reading the old tile, which showed 1.
  ASSERT_TRUE(test::settle([&] { return tile("kpiLow") && tile("kpiLow")->value() == "0"; }));
  EXPECT_NE(tile("kpiLow")->color(), HsC::red);
}

// Saving sends the active flag along with the other fields, so an edit that always sent true would
// quietly restart a stopped item. A new item has a null id and starts active. An empty category
// goes out as an empty string and an empty reorder level as 0.
TEST_F(Inventory, EditingKeepsTheItemsActiveState) {
  rpc.reply("hotel_stock_item_save", QJsonValue());
  struct Case {
    const char *name;
    std::optional<QJsonObject> item;
    QJsonObject sent;
  } cases[] = {
      {"stopped item stays stopped",
       reply()["items"].toArray()[2].toObject(),
       {{"p_id", "old"}, {"p_active", false}, {"p_category", ""}, {"p_reorder", 5}}},
      {"active item",
       reply()["items"].toArray()[1].toObject(),
       {{"p_id", "milk"}, {"p_active", true}, {"p_reorder", 2}}},
      {"new item, optional fields empty",
       std::nullopt,
       {{"p_id", QJsonValue()}, {"p_active", true}, {"p_category", ""}, {"p_reorder", 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    rpc.calls.clear();
    auto flow = panel->editItem(c.item);
    QDialog *d = dialog();
    ASSERT_TRUE(d);
    if (!c.item)
      test::type(d, "name", u"سكر"_s);
    else
      test::type(d, "cat", u""_s);
    // An existing item gets its own reorder level typed back, so the value sent proves that the
    // field was filled from the item.
    test::type(d, "re", c.item ? d->findChild<QLineEdit *>("field_re")->text() : u""_s);
    test::press(d, "confirm");
    test::await(std::move(flow));
    const QJsonObject sent = rpc.callsOf("hotel_stock_item_save").value(0);
    for (auto it = c.sent.begin(); it != c.sent.end(); ++it) {
      SCOPED_TRACE(it.key().toStdString());
      EXPECT_EQ(sent.value(it.key()), it.value());
    }
  }
}

TEST_F(Inventory, ReceiptOnCreditAndFromATreasury) {
  rpc.reply("hotel_stock_receive", QJsonValue());
  const QJsonObject meat = reply()["items"].toArray()[0].toObject();
  // The empty string is the data of the credit option. It must reach the RPC as null, while a real
  // treasury goes through as its id.
  for (const QString &treasury : {u""_s, u"t1"_s}) {
    SCOPED_TRACE(treasury.toStdString());
    rpc.calls.clear();
    auto flow = panel->receive(meat);
    QDialog *d = dialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->findChild<QLineEdit *>("field_cost")->text(), u"12.346"_s);
    test::type(d, "qty", "3");
    auto *pay = d->findChild<QComboBox *>("field_pay");
    pay->setCurrentIndex(pay->findData(treasury));
    test::press(d, "confirm");
    test::await(std::move(flow));
    const QJsonObject sent = rpc.callsOf("hotel_stock_receive").value(0);
    EXPECT_EQ(sent.value("p_treasury"), treasury.isEmpty() ? QJsonValue() : QJsonValue(treasury));
    EXPECT_DOUBLE_EQ(sent.value("p_qty").toDouble(), 3);
    // The cost sent is the rounded 12.346 that the form showed, not the average of 12.3456 behind
    // it.
    EXPECT_DOUBLE_EQ(sent.value("p_unit_cost").toDouble(), 12.346);
  }
  EXPECT_EQ(test::snack(panel), u"تم الاستلام"_s);
}

// The unit cost starts at the average cost with three decimals, whatever the
// hotel's own number format.
TEST_F(Inventory, UnitCostStartsAtTheAverageWithThreeDecimals) {
  const struct {
    double avg;
    const char *group, *decimals;
    QString shown;
  } rows[] = {
      {12.5, "none", "2", u"12.500"_s},
      {12.3456, "comma", "0", u"12.346"_s},
      {1500, "comma", "2", u"1500.000"_s},
      {0, "none", "2", u""_s},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.avg);
    // Lives for one pass of the loop and has to exist before the form opens, since the cost is
    // formatted at that moment.
    const test::ProfileNumbers numbers(QString::fromLatin1(r.group), QString::fromLatin1(r.decimals));
    auto flow = panel->receive(item("meat", u"لحم"_s, 0, 0, 0, true, r.avg));
    QDialog *d = dialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->findChild<QLineEdit *>("field_cost")->text(), r.shown);
    test::press(d, "cancel");
    test::await(std::move(flow));
  }
  EXPECT_TRUE(rpc.callsOf("hotel_stock_receive").isEmpty());
}

// Confirming without a reason names the missing field and keeps the dialog open, so the flow ends
// only through cancel and nothing is sent.
TEST_F(Inventory, WasteNeedsAReason) {
  auto flow = panel->adjust(reply()["items"].toArray()[0].toObject(), "waste");
  QDialog *d = dialog();
  ASSERT_TRUE(d);
  test::type(d, "qty", "1");
  test::press(d, "confirm");
  EXPECT_EQ(d->findChild<QLabel *>("problem")->text(), u"أكمل حقل «سبب الهالك»"_s);
  test::press(d, "cancel");
  test::await(std::move(flow));
  EXPECT_TRUE(rpc.callsOf("hotel_stock_adjust").isEmpty());
}

// The call carries the full list of parts, not the changes. Setting meat to 0 removes it, and milk
// is added with 0.5 although the recipe did not have it. The lines without an input field come
// first, in their old order, or saving would lose them.
TEST_F(Inventory, RecipeEditorSendsTheWholeRecipe) {
  rpc.reply("hotel_recipe_set", QJsonValue());
  auto flow = panel->editRecipe(reply()["menu"].toArray()[0].toObject());
  QDialog *d = dialog("recipeEditor");
  ASSERT_TRUE(d);
  // Only active items are offered; stopped and unknown lines go back unchanged.
  EXPECT_FALSE(d->findChild<QLineEdit *>("qty_old"));
  EXPECT_EQ(d->findChild<QLineEdit *>("qty_meat")->text(), u"0.2"_s);
  d->findChild<QLineEdit *>("qty_meat")->setText("0");
  d->findChild<QLineEdit *>("qty_milk")->setText("0.5");
  test::press(d, "confirm");
  test::await(std::move(flow));
  const QJsonArray parts = rpc.callsOf("hotel_recipe_set").value(0).value("p_parts").toArray();
  QStringList sent;
  for (const QJsonValue &p : parts)
    sent << p["stock_item_id"].toString() + "=" + bx::text(p["qty"]);
  EXPECT_EQ(sent, QStringList({"old=1", "x=3", "milk=0.5"}));
  EXPECT_EQ(rpc.callsOf("hotel_recipe_set").value(0).value("p_outlet_item"), QJsonValue("m1"));
}

// Needs a second panel, because the fixture's own has already loaded and this is about a first
// load that fails. The error area must then carry the offline message.
TEST_F(Inventory, FirstLoadFailureOffersRetry) {
  test::ScriptedRpc offline;
  OfflineClient::setOnline([] { return false; });
  auto *fresh = new InventoryPanel("h1", &window);
  ASSERT_TRUE(test::settle([&] { return fresh->findChild<QWidget *>("loadError"); }));
  EXPECT_TRUE(fresh->findChild<QWidget *>("loadError")
                  ->findChild<QLabel *>()
                  ->text()
                  .contains(OfflineClient::kOfflineMessage));
}

} // namespace
