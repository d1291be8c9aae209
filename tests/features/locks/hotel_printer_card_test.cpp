// The printer card: the test page's content, one page however often it is pressed,
// and a clear message where the system has no settings program.
#include "features/locks/screens/hotel_printer_card.h"

#include "core/ui/hs_snack_bar.h"
#include "features/documents/hotel_documents_pdf_service.h"
#include "support/machine_fonts.h"
#include "support/qstring_print.h"
#include "support/time_zone.h"
#include "test_support.h"

#include <QPrinter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(HotelPrinterCardTest, TheTestPageShowsPaperTableAndNote) {
  // Printed at 23:05 UTC with the device in UTC: 01:05 of the next day at the hotel (UTC+2).
  const test::TimeZone device("UTC");
  const ReportDoc doc = HotelPrinterCard::testPage(
      u"فندق النخيل"_s, QDateTime(QDate(2025, 3, 6), QTime(23, 5), Qt::UTC));
  EXPECT_EQ(doc.title, u"صفحة اختبار الطابعة"_s);
  EXPECT_EQ(doc.period, u"2025-03-07 01:05"_s);
  EXPECT_EQ(doc.hotel, u"فندق النخيل"_s);
  EXPECT_FALSE(doc.sign);
  // Ends the test if a block is missing, since the lines below index the list. The order of the
  // blocks matters too: std::get throws when a block is of another kind.
  ASSERT_EQ(doc.blocks.size(), 3);
  const auto &kpis = std::get<RKpis>(doc.blocks[0]);
  ASSERT_EQ(kpis.items.size(), 4);
  EXPECT_EQ(kpis.items[2].value, u"العربية"_s);
  const auto &table = std::get<RTable>(doc.blocks[1]);
  // Both lists hold one entry for each of the table's two columns.
  EXPECT_EQ(table.flex, (QList<int>{6, 3}));
  EXPECT_EQ(table.right, (QList<bool>{false, true}));
  // The date in the table must be the hotel's day as well, the 7th and not the 6th.
  EXPECT_EQ(table.rows[1], (QStringList{u"تاريخ"_s, u"2025-03-07"_s}));
  EXPECT_TRUE(std::holds_alternative<RNote>(doc.blocks[2]));
}

TEST(HotelPrinterCardTest, PressesWhilePrintingAreIgnored) {
  test::machineFontsOnly();
  HotelPrinterCard card(u"فندق"_s);
  card.show();
  auto *button = card.findChild<QPushButton *>(u"testPage"_s);
  const QString label = button->text();
  // Counts the pages whichever way they are printed, as both hooks call the same function.
  int printed = 0;
  // Presses that come while the page is being printed.
  const auto printing = [&] {
    ++printed;
    EXPECT_EQ(button->text(), u"جارٍ التحضير…"_s);
    EXPECT_FALSE(button->isEnabled());
    // Tries both ways in while a page is under way: the button, which is disabled, and the method
    // itself, which needs a guard of its own.
    button->click();
    card.printTestPage();
  };
  HotelDocumentsPdfService::Hooks hooks;
  // Runs the check and then returns true, the answer for a page that was printed.
  hooks.printDirect = [&](const QString &, const QString &) { return printing(), true; };
  hooks.printDialog = [&](QPrinter &) { printing(); };
  HotelDocumentsPdfService::setHooksForTests(hooks);
  button->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !card.busy(); }, 30000));
  EXPECT_EQ(printed, 1);
  EXPECT_EQ(button->text(), label);
  EXPECT_TRUE(button->isEnabled());
  // The hooks are held by the service and refer to locals of this test, so they must be removed
  // before those locals are gone.
  HotelDocumentsPdfService::setHooksForTests({});
}

TEST(HotelPrinterCardTest, NoSettingsProgramGivesAClearMessage) {
  const test::TempFolder empty;
  const QByteArray path = qgetenv("PATH");
  // With an empty folder as the whole search path no settings program can be found, whatever is
  // installed on the machine.
  qputenv("PATH", empty.path().toUtf8());
  HotelPrinterCard card(u"فندق"_s);
  card.show();
  card.findChild<QPushButton *>(u"openPrinters"_s)->click();
  // Put back before the first check, because a failed ASSERT would leave the test with the path
  // still changed.
  qputenv("PATH", path);
  HsSnackBar *bar = hs::currentSnackBar(&card);
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->text().startsWith(u"تعذّر فتح إعدادات الطابعات"_s)) << bar->text().toStdString();
}
