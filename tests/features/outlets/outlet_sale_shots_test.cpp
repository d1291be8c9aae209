// Pictures of the road of a sale for a person to look at (VEL_SHOTS names a
// folder): the cart with its open invoices, checkout and the shift bar, the
// cashier's gate, the shift dialog, the day view, and the printed receipt,
// kitchen ticket and shift statement as pictures of their PDF pages.
#include "features/documents/hotel_documents_pdf_service.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/outlets/hotel_outlet_receipt.h"
#include "features/outlets/screens/outlet_day_view.h"
#include "features/outlets/screens/outlet_pos_view.h"
#include "features/outlets/screens/outlet_shift_dialogs.h"
#include "platform/print/print_layout.h"
#include "platform/print/print_pdf.h"
#include "platform/system/preferences.h"
#include "support/scripted_rpc.h"
#include "test_support.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPainter>
#include <QPdfDocument>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Writes the document as path.pdf and its first page as path.png, so the path is given without an
// extension. A failed ASSERT leaves only this helper; the calling test goes on to its next paper.
void pdfShot(const PrintDoc &doc, const QString &path) {
  const QString pdf = path + u".pdf"_s;
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(PrintPdf::write(PrintLayout::layout(doc)));
  // Closed before the reader opens the same file, so that everything written has reached it.
  f.close();
  QPdfDocument reader;
  ASSERT_EQ(reader.load(pdf), QPdfDocument::Error::None);
  const QSizeF pt = reader.pagePointSize(0);
  // Page sizes are in points, 72 to the inch, so three pixels to a point gives 216 pixels to the
  // inch.
  const QImage img = reader.render(0, (pt * 3).toSize());
  // The rendered page can have a transparent background, so it is drawn over white before saving.
  // The painter is a temporary: it ends with its statement, before the image is saved.
  QImage flat(img.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  QPainter(&flat).drawImage(0, 0, img);
  EXPECT_TRUE(flat.save(path + u".png"_s));
}

TEST(OutletSaleShots, CheckoutShiftDayAndPapers) {
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  test::ScriptedRpc rpc;
  // The key holds the hotel and outlet ids used below. Invoices left by an earlier run would
  // otherwise be loaded into the picture.
  Preferences::remove(u"outlet_drafts_v1_shots_c_owner"_s);
  QJsonArray items;
  const QList<std::tuple<const char *, const char *, const char *, double>> menu = {
      {"مشروبات ساخنة", "قهوة تركية", "☕", 5}, {"مشروبات ساخنة", "كابتشينو", "🥛", 7.5},
      {"مشروبات ساخنة", "شاي بالنعناع", "🍵", 3.5}, {"حلويات", "أم علي", "🍮", 12.5}};
  int n = 0;
  // The ids are "1" to "4" in menu order, and the taps below use them: reordering the menu changes
  // what is sold.
  for (const auto &[cat, name, emoji, price] : menu)
    items.append(QJsonObject{{"id", QString::number(++n)}, {"category", QString::fromUtf8(cat)},
                             {"name", QString::fromUtf8(name)}, {"emoji", QString::fromUtf8(emoji)},
                             {"price", price}});
  rpc.reply(u"hotel_outlet_items"_s, items);
  const QString openedAt = QDateTime::currentDateTimeUtc().addSecs(-3 * 3600).toString(Qt::ISODate);
  rpc.reply(u"hotel_outlet_shift_current"_s, QJsonObject{{"id", "sh1"}, {"opened_at", openedAt}});
  const HOutlet cafe = HOutlet::from(QJsonObject{{"id", "c"}, {"name", "مقهى السطح"}, {"kind", "items"},
                                                 {"level", "sell"}, {"mods", QJsonArray{"بدون سكر"}}});
  {
    // The view lives in its own block because closing it can store its open invoices; it must be
    // gone before they are removed below.
    OutletPosView pos(cafe, u"shots"_s, {}, [] {});
    pos.resize(1180, 900);
    pos.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pos.loading() && pos.shiftLoaded(); }, 30000));
    pos.incKey(u"1"_s);
    pos.incKey(u"1"_s);
    pos.incKey(u"4"_s);
    // The first invoice, two coffees and a dessert for 22.5, stays open beside the new one. The
    // second holds one cappuccino at 7.5, so the 10 received is 2.5 more than is due.
    pos.newDraft();
    pos.incKey(u"2"_s);
    pos.field(u"tableField"_s)->setText(u"طاولة 4"_s);
    pos.field(u"recvField"_s)->setText(u"10"_s);
    pos.setMode(u"cash"_s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pos.grab().save(folder + u"/sale_checkout.png"_s));
    pos.setMode(u"svc"_s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pos.grab().save(folder + u"/sale_checkout_svc.png"_s));
  }
  Preferences::remove(u"outlet_drafts_v1_shots_c_owner"_s);
  // This replaces the open shift's reply. The closed_at time is what makes it a shift that has
  // ended, so the cashier meets the gate instead of the cart.
  rpc.reply(u"hotel_outlet_shift_current"_s,
            QJsonObject{{"id", "sh0"}, {"opened_at", openedAt}, {"closed_at", openedAt}});
  {
    OutletPosView gate(cafe, u"shots"_s, {}, [] {});
    gate.resize(900, 640);
    gate.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gate.loading() && gate.shiftLoaded(); }, 30000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(gate.grab().save(folder + u"/sale_gate.png"_s));
  }

  // Filled by hand in thousandths, with figures that agree: cash 182500, services 40000 and rooms
  // 65000 make the total of 287500, and 9, 2 and 3 sales make 14. The outside amount is not part
  // of that sum. The JSON entries further down are in whole units, so their 40 is the same amount
  // as svc.
  HOShift shift;
  shift.id = u"sh1"_s;
  shift.outlet = cafe.name;
  shift.who = u"سارة الكاشير"_s;
  shift.openedAt = QDateTime::currentDateTime().addSecs(-3 * 3600);
  shift.printedAt = QDateTime::currentDateTime();
  shift.schedStart = u"08:00"_s;
  shift.schedEnd = QDateTime::currentDateTime().addSecs(2 * 3600).toString(u"HH:mm"_s);
  shift.count = 14;
  shift.voided = 1;
  shift.cash = 182500;
  shift.cashCount = 9;
  shift.outside = 22000;
  shift.outsideCount = 2;
  shift.svc = 40000;
  shift.room = 65000;
  shift.roomCount = 3;
  shift.total = 287500;
  shift.bySvc = {QJsonObject{{"svc", "sadad"}, {"count", 2}, {"total", 40}}};
  shift.rooms = {QJsonObject{{"room", "101"}, {"receipt", "CAFE-0012"}, {"total", 25}, {"guest", "سالم علي"}}};
  OutletShiftDialog dialog(shift);
  dialog.setConfirming(true);
  // Shown with show(), which returns at once; exec() would wait here for someone to close the
  // dialog.
  dialog.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog.grab().save(folder + u"/sale_shift_dialog.png"_s));

  QJsonArray day;
  // The receipt number serves as the id too. A room is given only for a room charge and a reason
  // only for a void sale; otherwise they are null. The single line is fixed at 10 and does not
  // follow the total.
  const auto sale = [](const char *no, const char *pay, double total, bool isVoid, bool outside) {
    return QJsonObject{{"id", no}, {"receipt_no", no}, {"outlet_id", "c"}, {"outlet", "مقهى السطح"},
                       {"kind", "items"}, {"pay", pay}, {"status", isVoid ? "void" : "paid"},
                       {"total", total}, {"outside", outside}, {"who", "سارة"},
                       {"room", QString::fromLatin1(pay) == u"room"_s ? QJsonValue("101") : QJsonValue()},
                       {"void_reason", isVoid ? QJsonValue("طلب مكرر") : QJsonValue()},
                       {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                       {"lines", QJsonArray{QJsonObject{{"name", "قهوة تركية"}, {"qty", 2}, {"amount", 10}}}}};
  };
  // One sale for each look a row can have here: plain cash, a room charge, a void one with its
  // reason, and one marked outside.
  day << sale("CAFE-0014", "cash", 10, false, false) << sale("CAFE-0013", "room", 25, false, false)
      << sale("CAFE-0012", "cash", 12.5, true, false) << sale("CAFE-0011", "cash", 17, false, true);
  rpc.reply(u"hotel_outlet_sales_list"_s, day);
  // A copy, so that the cafe itself keeps the sell level.
  HOutlet managed = cafe;
  managed.level = u"manage"_s;
  OutletDayView view(managed, [] {});
  view.resize(900, 520);
  view.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.loading(); }, 30000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(view.grab().save(folder + u"/sale_day.png"_s));

  // The profile is shared by the whole process, hence the reset at the end. A sale above one
  // thousand is used below so that the comma between groups has something to part.
  HotelProfile::notifier().setValue(HotelProfileData::defaults().with(
      {{u"business_name"_s, u"فندق النخيل"_s}, {u"num_group"_s, u"comma"_s}, {u"num_dec"_s, u"3"_s}}));
  const PrintFontPair fonts = test::await(HotelDocumentsPdfService::fonts());
  HOSale s = HOSale::from(sale("CAFE-0015", "cash", 1234.5, false, false));
  s.table = u"4"_s;
  // In thousandths, like the lines: 1300000 received against a total of 1234500 leaves 65500, that
  // is 65.5.
  s.received = 1300000;
  s.hotelAddress = u"طرابلس، شارع عمر المختار"_s;
  s.hotelPhone = u"+218 91 234 5678"_s;
  // These replace the line that came with the sale. The third value is the amount of the whole
  // line, not of one unit: 10000, 7500 and 1217000 make the total of 1234500. Arabic and Latin
  // names are mixed to show both directions of writing.
  s.lines = {HOLine{u"قهوة تركية"_s, 2, 10000, {u"بدون سكر"_s}}, HOLine{u"Cappuccino"_s, 1, 7500, {}},
             HOLine{u"كسكسي بلحم الخروف"_s, 3, 1217000, {}}};
  pdfShot(HotelOutletReceipt::receiptDoc(s, fonts, {}), folder + u"/sale_receipt"_s);
  // Set after the receipt is made, so only the kitchen ticket is built from a sale with a note.
  s.note = u"بدون ثلج"_s;
  pdfShot(HotelOutletReceipt::kitchenDoc(s, fonts), folder + u"/sale_kitchen"_s);
  pdfShot(HotelOutletReceipt::shiftDoc(shift, fonts), folder + u"/sale_shift"_s);
  HotelProfile::resetForTests();
}

} // namespace
