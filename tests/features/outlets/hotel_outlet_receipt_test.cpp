#include "features/outlets/hotel_outlet_receipt.h"

#include "features/documents/hotel_documents_pdf_service.h"
#include "features/hotel_common/hotel_profile.h"
#include "platform/print/print_layout.h"
#include "platform/print/print_pdf.h"
#include "platform/print/printers.h"
#include "support/qstring_print.h"
#include "support/time_zone.h"
#include "test_support.h"

#include <QPdfDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const PrintFontPair kNoto{{u"Noto Sans Arabic"_s, QFont::Bold}, {u"Noto Sans Arabic"_s}};
constexpr qreal kRollWidth = 80 / 25.4 * 72;

HOSale sale(int lines) {
  HOSale s;
  s.id = u"s1"_s;
  s.receiptNo = u"CAF-0007"_s;
  s.outlet = u"المقهى"_s;
  s.kind = u"items"_s;
  s.pay = u"cash"_s;
  s.status = u"paid"_s;
  s.who = u"سارة"_s;
  s.hotelName = u"فندق النخيل"_s;
  s.table = u"5"_s;
  s.createdAt = QDateTime(QDate(2026, 3, 4), QTime(21, 5));
  for (int i = 1; i <= lines; ++i)
    s.lines << HOLine{u"Espresso %1"_s.arg(i), 2, 7000, i == 1 ? QStringList{u"بدون سكر"_s} : QStringList{}};
  s.total = 1234500;
  s.received = 1300000;
  return s;
}

class OutletReceiptTest : public testing::Test {
protected:
  void SetUp() override {
    HotelProfile::notifier().setValue(
        HotelProfileData::defaults().with({{u"num_group"_s, u"comma"_s}, {u"num_dec"_s, u"3"_s}}));
  }
  void TearDown() override {
    HotelProfile::resetForTests();
    HotelDocumentsPdfService::setHooksForTests({});
    Printers::setSource({});
  }

  // The document written as PDF and opened again.
  static std::unique_ptr<QPdfDocument> readBack(const PrintDoc &doc, QTemporaryDir &dir) {
    const QString path = dir.filePath(u"r.pdf"_s);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(PrintPdf::write(PrintLayout::layout(doc)));
    f.close();
    auto pdf = std::make_unique<QPdfDocument>();
    EXPECT_EQ(pdf->load(path), QPdfDocument::Error::None);
    return pdf;
  }
};

// The receipt is one page 80 mm wide that grows with its lines; its words come in reading
// order and its QR code carries the number, the date and the total as the hotel writes it.
TEST_F(OutletReceiptTest, ReceiptPageWidthGrowthOrderAndCode) {
  QTemporaryDir dir;
  auto shortOne = readBack(HotelOutletReceipt::receiptDoc(sale(3), kNoto, {}), dir);
  ASSERT_EQ(shortOne->pageCount(), 1);
  const QSizeF small = shortOne->pagePointSize(0);
  EXPECT_NEAR(small.width(), kRollWidth, 0.5);
  const QString text = shortOne->getAllText(0).text();
  // Latin texts read back in order: number, lines, then the amounts. (The reader puts a
  // left-to-right value inside an Arabic line in its own order, so the number is found by
  // its digits.)
  const qsizetype no = text.indexOf(u"0007"_s);
  const qsizetype first = text.indexOf(u"Espresso 1"_s);
  const qsizetype third = text.indexOf(u"Espresso 3"_s);
  ASSERT_GE(no, 0) << text.toStdString();
  EXPECT_LT(no, first);
  EXPECT_LT(first, third);

  auto longOne = readBack(HotelOutletReceipt::receiptDoc(sale(30), kNoto, {}), dir);
  ASSERT_EQ(longOne->pageCount(), 1);
  EXPECT_NEAR(longOne->pagePointSize(0).width(), kRollWidth, 0.5);
  EXPECT_GT(longOne->pagePointSize(0).height(), small.height() + 27 * 12);

  const PageModel model = PrintLayout::layout(HotelOutletReceipt::receiptDoc(sale(3), kNoto, {}));
  const QStringList texts = model.pages.first().texts();
  EXPECT_TRUE(texts.contains(u"1,234.500 د.ل"_s));
  const QStringList order{u"فندق النخيل"_s,  u"إيصال بيع — المقهى"_s, u"رقم الإيصال"_s,
                          u"الطاولة"_s,      u"الصنف"_s,               u"(بدون سكر)"_s,
                          u"الإجمالي"_s,     u"المستلم"_s,             u"الباقي"_s,
                          u"شكرا لزيارتكم ونتمنى لكم إقامة سعيدة"_s, u"رمز الإيصال CAF-0007"_s};
  qsizetype at = -1;
  for (const QString &w : order) {
    const qsizetype i = texts.indexOf(w);
    EXPECT_GT(i, at) << w.toStdString();
    at = std::max(at, i);
  }
  const PrintItem *qr = nullptr;
  for (const PrintItem &i : model.pages.first().items)
    if (i.kind == PrintItem::Kind::Qr) qr = &i;
  ASSERT_NE(qr, nullptr);
  EXPECT_EQ(HotelOutletReceipt::qrPayload(sale(3)), u"ZV|CAF-0007|2026-03-04|1,234.500"_s);
  EXPECT_EQ(qr->qr.size, QrCode::encode(u"ZV|CAF-0007|2026-03-04|1,234.500"_s, QrCode::Level::Low).size);
  EXPECT_NEAR(qr->rect.width(), 78, 0.5);
  // Marks are dropped; a Latin name runs left to right.
  EXPECT_EQ(texts.count(u"شكرًا لزيارتكم ونتمنى لكم إقامة سعيدة"_s), 0);
  EXPECT_EQ(model.pages.first().findText(u"Espresso 1"_s)->direction, Qt::LeftToRight);
}

// What each kind of sale prints in its payment block and title.
TEST_F(OutletReceiptTest, PaymentBlocksByMode) {
  struct Case {
    const char *what;
    std::function<void(HOSale &)> set;
    QStringList has;
    QStringList hasNot;
  };
  const QList<Case> cases{
      {"received equals due", [](HOSale &s) { s.received = s.total; }, {u"المستلم"_s}, {u"الباقي"_s}},
      {"no received", [](HOSale &s) { s.received.reset(); }, {u"نقدا"_s}, {u"المستلم"_s, u"الباقي"_s}},
      {"outside", [](HOSale &s) { s.outside = true; }, {u"نقدا (ضيف خارجي)"_s}, {}},
      {"svc paid by deposit",
       [](HOSale &s) {
         s.pay = u"svc"_s;
         s.depositUsed = s.total;
       },
       {u"خدمات"_s, u"العربون المدفوع مسبقا"_s},
       {u"الخدمة"_s, u"المستلم"_s}},
      {"room",
       [](HOSale &s) {
         s.pay = u"room"_s;
         s.room = u"101"_s;
       },
       {u"إيصال — على حساب الغرفة"_s, u"يحمل على كشف الغرفة"_s, u"توقيع النزيل:"_s,
        u"أقر باستلام الخدمة وتحميل المبلغ على حسابي"_s},
       {u"طريقة الدفع"_s}},
      {"void with reason",
       [](HOSale &s) {
         s.status = u"void"_s;
         s.voidReason = u"خطأ"_s;
       },
       {u"ملغى"_s, u"سبب الإلغاء: خطأ"_s},
       {}},
      {"void without reason", [](HOSale &s) { s.status = u"void"_s; }, {u"ملغى"_s}, {u"سبب الإلغاء: "_s}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    HOSale s = sale(1);
    c.set(s);
    const QStringList texts =
        PrintLayout::layout(HotelOutletReceipt::receiptDoc(s, kNoto, {})).pages.first().texts();
    for (const QString &w : c.has)
      EXPECT_TRUE(texts.contains(w)) << w.toStdString();
    for (const QString &w : c.hasNot)
      EXPECT_FALSE(texts.contains(w)) << w.toStdString();
  }
}

// The receipt and the kitchen ticket go to the printer as one job, the receipt first;
// with a document to add to, nothing is printed.
TEST_F(OutletReceiptTest, ReceiptAndKitchenInOneJob) {
  QList<PrintDoc> into;
  EXPECT_EQ(test::await(HotelOutletReceipt::print(sale(2), &into)), u"batched"_s);
  EXPECT_EQ(test::await(HotelOutletReceipt::printKitchen(sale(2), &into)), u"batched"_s);
  ASSERT_EQ(into.size(), 2);
  const PageModel both = PrintLayout::layout(into);
  ASSERT_EQ(both.pageCount(), 2);
  EXPECT_NE(both.pages[0].findText(u"رمز الإيصال CAF-0007"_s), nullptr);
  EXPECT_NE(both.pages[1].findText(u"لا تحتوي هذه التذكرة على أسعار"_s), nullptr);
  EXPECT_NE(both.pages[1].findText(u"طاولة 5"_s), nullptr);

  Printers::setSource([] { return QList<PrinterEntry>{{u"ipp://k"_s, u"Kitchen"_s, {}, {}, {}, true}}; });
  QStringList jobs;
  HotelDocumentsPdfService::Hooks h;
  h.printDirect = [&](const QString &, const QString &job) {
    jobs << job;
    return true;
  };
  HotelDocumentsPdfService::setHooksForTests(h);
  EXPECT_EQ(test::await(HotelOutletReceipt::printWithKitchen(sale(2))), u"direct:Kitchen"_s);
  EXPECT_EQ(jobs, QStringList{u"receipt_CAF-0007"_s});
}

// On the kitchen ticket the quantity comes first in the reading (at the right), then
// "×", then the name, whether the name is Arabic or Latin; the PDF's glyphs say so.
TEST_F(OutletReceiptTest, KitchenQuantityReadsTheSameOnArabicAndLatinLines) {
  HOSale s = sale(0);
  s.lines = {HOLine{u"قهوة تركية"_s, 8, 0, {}}, HOLine{u"Espresso"_s, 9, 0, {}}};
  QTemporaryDir dir;
  auto pdf = readBack(HotelOutletReceipt::kitchenDoc(s, kNoto), dir);
  const QString text = pdf->getAllText(0).text();
  const auto box = [&](qsizetype index) {
    return pdf->getSelectionAtIndex(0, int(index), 1).boundingRectangle();
  };
  // The "×" standing on the same line as the glyph at that index.
  const auto timesBeside = [&](const QRectF &glyph) {
    for (qsizetype i = text.indexOf(u'×'); i >= 0; i = text.indexOf(u'×', i + 1))
      if (std::abs(box(i).center().y() - glyph.center().y()) < 4) return box(i);
    return QRectF();
  };
  for (const QString &qty : {u"8"_s, u"9"_s}) {
    SCOPED_TRACE(qty.toStdString());
    const qsizetype at = text.indexOf(qty);
    ASSERT_GE(at, 0) << text.toStdString();
    const QRectF digit = box(at), times = timesBeside(digit);
    ASSERT_FALSE(times.isEmpty()) << text.toStdString();
    EXPECT_GE(digit.left(), times.right() - 0.5);
  }
  const qsizetype latin = text.indexOf(u"Espresso"_s);
  ASSERT_GE(latin, 0);
  const QRectF name = box(latin + 7);
  EXPECT_LE(name.right(), timesBeside(name).left() + 0.5);
}

// A statement of a closed shift with its schedule, and the duration texts.
TEST_F(OutletReceiptTest, ShiftStatementRows) {
  EXPECT_EQ(HotelOutletReceipt::dur(59), u"59 دقيقة"_s);
  EXPECT_EQ(HotelOutletReceipt::dur(60), u"1 ساعة"_s);
  EXPECT_EQ(HotelOutletReceipt::dur(61), u"1 ساعة و1 دقيقة"_s);
  HOShift s;
  s.id = u"sh1"_s;
  s.outlet = u"المقهى"_s;
  s.who = u"سارة"_s;
  s.openedAt = QDateTime(QDate(2026, 3, 4), QTime(8, 0));
  s.printedAt = s.openedAt;
  s.schedStart = u"08:00"_s;
  s.schedEnd = u"16:00"_s;
  s.earlyMin = 45;
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed);
    s.closedAt = closed ? std::optional(QDateTime(QDate(2026, 3, 4), QTime(15, 15))) : std::nullopt;
    const PrintPage page =
        PrintLayout::layout(HotelOutletReceipt::shiftDoc(s, kNoto)).pages.first();
    EXPECT_NEAR(page.size.width(), kRollWidth, 0.5);
    EXPECT_NE(page.findText(u"كشف مبيعات الكاشير — المقهى"_s), nullptr);
    EXPECT_EQ(page.texts().contains(u"45 دقيقة"_s), closed);
    EXPECT_EQ(page.texts().contains(u"لم تغلق بعد"_s), !closed);
  }
}

// Stored in UTC, a statement's times print on the hotel's clock (UTC+2) with the device in UTC:
// the point opened at 08:00 at the hotel, its parts' hours and the printing time.
TEST_F(OutletReceiptTest, AStatementPrintsTheHotelsTimes) {
  const test::TimeZone device("UTC");
  HOShift s;
  s.outlet = u"المقهى"_s;
  s.who = u"سارة"_s;
  s.openedAt = QDateTime(QDate(2026, 3, 4), QTime(6, 0), Qt::UTC);
  s.printedAt = QDateTime(QDate(2026, 3, 4), QTime(22, 10), Qt::UTC);
  s.closedAt = QDateTime(QDate(2026, 3, 4), QTime(13, 15), Qt::UTC);
  s.shiftCount = 2;
  s.parts = {QJsonObject{{"no", 1},
                         {"who", "سارة"},
                         {"opened_at", "2026-03-04T06:00:00Z"},
                         {"closed_at", "2026-03-04T09:30:00.000Z"}},
             QJsonObject{{"no", 2},
                         {"who", "منى"},
                         {"opened_at", "2026-03-04T09:45:00+00:00"},
                         {"closed_at", QJsonValue()}}};
  const QStringList texts =
      PrintLayout::layout(HotelOutletReceipt::shiftDoc(s, kNoto)).pages.first().texts();
  const QString all = texts.join(u" | "_s);
  for (const char *shown : {"2026-03-05  00:10", "2026-03-04  08:00", "2026-03-04  15:15",
                            "08:00 ← 11:30", "11:45 ← مفتوحة"}) {
    SCOPED_TRACE(shown);
    EXPECT_TRUE(all.contains(QString::fromUtf8(shown))) << all.toStdString();
  }
}

} // namespace
