// Grabs the automatic posting section and the three backend panels for a
// person to look at: only when VEL_SHOTS names a folder.
#include "books_extra_fixture.h"
#include "test_support.h"

#include "core/ui/kpi_tile.h"
#include "features/accounting/screens/auto_posting_section.h"
#include "features/accounting/screens/bank_recon_panel.h"
#include "features/accounting/screens/books_sections.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Stock in several states: meat at 3 is under its reorder level of 5, milk and cups are above
// theirs, and tea is both empty and inactive. Each value is quantity times average cost, so meat
// comes to 24.75.
QJsonObject shopReply() {
  auto item = [](const char *id, const QString &name, const QString &unit, double qty,
                 double reorder, double avg, bool active) {
    return QJsonObject{{"id", id},           {"name", name},       {"unit", unit},
                       {"qty", qty},         {"reorder", reorder}, {"avg_cost", avg},
                       {"value", qty * avg}, {"active", active},   {"category", u"مطبخ"_s}};
  };
  QJsonArray moves;
  const char *kinds[] = {"receive", "sale", "count", "waste", "sale_void"};
  // Six moves over five kinds, so the last wraps round to "receive". Even indexes add 12 at 8.25,
  // worth 99, and odd ones take 0.4, worth -3.3. Only the first names a supplier; the rest carry
  // null.
  for (int i = 0; i < 6; ++i)
    moves.append(QJsonObject{{"at", u"2026-12-1%1T09:00:00"_s.arg(i)},
                             {"kind", kinds[i % 5]},
                             {"item", u"لحم بقري"_s},
                             {"qty", i % 2 ? -0.4 : 12},
                             {"unit_cost", 8.25},
                             {"value", (i % 2 ? -0.4 : 12) * 8.25},
                             {"supplier", i == 0 ? QJsonValue(u"مؤسسة الريف"_s) : QJsonValue()}});
  return {
      {"items", QJsonArray{item("meat", u"لحم بقري"_s, u"كغ"_s, 3, 5, 8.25, true),
                           item("milk", u"حليب"_s, u"لتر"_s, 40, 10, 0.9, true),
                           item("cups", u"أكواب ورقية"_s, u"حبة"_s, 900, 200, 0.05, true),
                           item("tea", u"شاي"_s, u"علبة"_s, 0, 2, 3.5, false)}},
      {"menu",
       QJsonArray{
           QJsonObject{{"id", "m1"},
                       {"outlet", u"المطعم"_s},
                       {"name", u"برغر لحم"_s},
                       {"parts", QJsonArray{QJsonObject{{"stock_item_id", "meat"}, {"qty", 0.2}}}}},
           QJsonObject{{"id", "m2"}, {"outlet", u"الكافي"_s}, {"name", u"قهوة بالحليب"_s}}}},
      {"moves", moves},
      {"payable", 1250.5},
      {"treasuries", QJsonArray{QJsonObject{{"id", "t1"}, {"name", u"الصندوق"_s}}}}};
}

QJsonObject assetsReply() {
  // Net book value is derived from the other two figures, 12000 - 4000 = 8000 for the first asset.
  // A disposal date is present on active assets too, so the status alone tells them apart.
  auto asset = [](const char *id, const QString &name, const char *status, double cost, double acc,
                  double monthly) {
    return QJsonObject{{"id", id},
                       {"name", name},
                       {"status", status},
                       {"cost", cost},
                       {"accumulated", acc},
                       {"monthly", monthly},
                       {"nbv", cost - acc},
                       {"salvage", 0},
                       {"life_months", 60},
                       {"acquired_on", u"2025-03-10"_s},
                       {"last_period", u"2026-11-01"_s},
                       {"disposed_on", u"2026-06-30"_s}};
  };
  // With no salvage, each monthly figure is the cost over 60 months: 200, 750 and 50.
  return {{"assets", QJsonArray{asset("a1", u"مكيفات الطابق الأول"_s, "active", 12000, 4000, 200),
                                asset("a2", u"سيارة نقل الضيوف"_s, "active", 45000, 15000, 750),
                                asset("a3", u"ثلاجة المطبخ"_s, "disposed", 3000, 2100, 50)}}};
}

QJsonObject reconReply() {
  QJsonArray book;
  // Three outgoing amounts, -120, -240 and -360, dated on the first three days of the month.
  for (int i = 0; i < 3; ++i)
    book.append(QJsonObject{{"id", "j" + QString::number(i)},
                            {"date", u"2026-12-0%1"_s.arg(i + 1)},
                            {"no", 140 + i},
                            {"description", u"شيك مورد"_s},
                            {"amount", -120.0 * (i + 1)}});
  // The expected statement balance is the very figure the test types into the bank panel. The
  // unmatched lines hold one amount in and one out, the second without a reference.
  return {{"book_balance", 18250.75},
          {"expected_stmt_balance", 18110.25},
          {"unmatched_stmt", QJsonArray{QJsonObject{{"id", "s1"},
                                                    {"date", u"2026-12-05"_s},
                                                    {"description", u"حوالة واردة"_s},
                                                    {"ref", u"TRX-88"_s},
                                                    {"amount", 1500}},
                                        QJsonObject{{"id", "s2"},
                                                    {"date", u"2026-12-07"_s},
                                                    {"description", u"رسوم تحويل"_s},
                                                    {"amount", -2.5}}}},
          {"unmatched_book", book}};
}

// Takes ownership of the widget: setWidget() hands it to the scroll area, and deleting that at the
// end destroys both. Callers must not use the widget afterwards.
void grab(QWidget *w, const QString &name) {
  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setLayoutDirection(Qt::RightToLeft);
  scroll->setStyleSheet(u"QScrollArea{background:#F5F7FC;border:none;}"_s);
  scroll->setWidget(w);
  // The name lets the style rule match the viewport alone, so its background does not cascade into
  // the page being pictured.
  scroll->viewport()->setObjectName(u"shotBack"_s);
  scroll->viewport()->setStyleSheet(u"QWidget#shotBack{background:#F5F7FC;}"_s);
  // A name the widget already has is kept, since style rules or lookups may depend on it.
  w->setObjectName(w->objectName().isEmpty() ? u"shotPage"_s : w->objectName());
  w->setAttribute(Qt::WA_StyledBackground, false);
  // The first size is provisional. The page must be shown and have its events handled before its
  // size hint can be trusted for the real height, and the second wait lets the resized layout
  // settle before the picture is taken.
  scroll->resize(1100, 200);
  scroll->show();
  QTest::qWait(200);
  scroll->resize(1100, w->sizeHint().height() + 20);
  QTest::qWait(100);
  scroll->grab().save(qEnvironmentVariable("VEL_SHOTS") + "/" + name + ".png");
  delete scroll;
}

TEST(BooksExtraShots, SectionAndPanels) {
  if (qEnvironmentVariable("VEL_SHOTS").isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  test::ScriptedRpc rpc;
  // Replies are scripted before any panel is built, because the panels ask for their data on their
  // own.
  rpc.reply("hotel_books_settings",
            QJsonObject{{"auto_close", true},
                        {"auto_close_delay", 3},
                        {"day_start_hour", 6},
                        {"accounting_start", u"2024-01-01"_s},
                        {"years", QJsonArray{QJsonObject{{"year", 2024}, {"net", 38250.5}}}}});
  rpc.reply("hotel_inv_get", shopReply());
  rpc.reply("hotel_fa_list", assetsReply());
  rpc.reply("hotel_bank_accounts",
            QJsonArray{QJsonObject{{"id", "b1"}, {"code", "1021"}, {"name", u"البنك الأهلي"_s}}});
  rpc.reply("hotel_bank_recon", reconReply());

  test::FakeBooksHost host;
  host.owner = true;
  const QDate today = QDate::currentDate();
  // The day before the first of this month, so the books appear locked through the end of the
  // previous month: on 15 March 2025 that is 28 February.
  host.booksHealth = BooksHealth{{}, {}, QDate(today.year(), today.month(), 1).addDays(-1)};
  grab(autoPostingSection(host), "books_section11");
  grab(inventoryPanel("h1"), "books_inventory");
  grab(fixedAssetsPanel("h1"), "books_assets");
  auto *recon = new BankReconPanel("h1");
  // Gives the scripted replies time to arrive and the panel time to build the field that the next
  // line looks up and uses at once.
  QTest::qWait(50);
  recon->findChild<QLineEdit *>("statementBalance")->setText("18110.25");
  grab(recon, "books_bank");
}

} // namespace
