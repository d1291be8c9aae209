/*
 * Builds custody vouchers from JSON records and checks them at two levels: the fields of the
 * CustodyVoucher itself, and the texts that end up on the laid-out pages. painted() turns a
 * voucher into a flat list of texts, and expectInOrder() checks that chosen ones follow each other
 * there. Print time and fonts are fixed, so the result does not depend on the day of the run.
 */
#include "test_support.h"

#include "features/documents/report/hotel_report_pdf.h"
#include "features/treasury/custody/custody_records.h"
#include "features/treasury/custody/custody_vouchers.h"
#include "platform/print/print_layout.h"
#include "support/qstring_print.h"
#include "support/time_zone.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const PrintFontPair kNoto{{u"Noto Sans Arabic"_s, QFont::Bold}, {u"Noto Sans Arabic"_s}};
const QDate kToday(2026, 12, 14);

// Every text painted on the voucher's pages, in painting order.
QStringList painted(const CustodyVoucher &v) {
  QStringList out;
  const PageModel model =
      HotelReportPdf::pages(CustodyVouchers::report(v), kNoto, {}, QDateTime(kToday, QTime(9, 0)));
  // Lines, boxes and other items are skipped. Each text item stays one entry, so a later search
  // matches whole items and not parts of them.
  for (const PrintPage &page : model.pages)
    for (const PrintItem &item : page.items)
      if (item.kind == PrintItem::Kind::Text) out << item.text;
  return out;
}

// The texts in the order given appear in that order on the page.
void expectInOrder(const QStringList &page, const QStringList &texts) {
  // Starting at -1 makes the first search begin at entry 0. Each later search begins after the
  // last match, so a text listed twice, such as "-" for both barcode and purpose, must be painted
  // twice.
  qsizetype at = -1;
  for (const QString &t : texts) {
    const qsizetype next = page.indexOf(t, at + 1);
    EXPECT_GT(next, at) << t.toStdString();
    // A missing text leaves the position where it was, so the texts after it are still checked and
    // one gap does not fail them all.
    if (next > at) at = next;
  }
}

const QStringList kSignatures{u"أعدّه"_s, u"راجعه (المحاسب)"_s, u"اعتمده (المدير)"_s};

} // namespace

// The record has no barcode and no purpose, and both rows must still be printed with a dash. The
// stored time 2026-12-02T08:00:00 is cut to its day in the period as well as in the row.
TEST(CustodyVouchers, AcknowledgementListsTheItemAndTheDeclaration) {
  const QJsonObject item{{"name", "جوال سامسونج"},
                         {"serial", "SN-991"},
                         {"cond", "used"},
                         {"employee", "سالم"},
                         {"assigned_at", "2026-12-02T08:00:00"}};
  const CustodyVoucher v = CustodyVouchers::acknowledgement(item, u"فندق النخيل"_s);
  EXPECT_EQ(v.title, u"إقرار استلام عهدة عينية"_s);
  EXPECT_EQ(v.period, u"2026-12-02"_s);
  const QStringList page = painted(v);
  expectInOrder(page, {u"إقرار استلام عهدة عينية"_s,
                       u"الفترة: "_s,
                       u"2026-12-02"_s,
                       u"بيانات العهدة"_s,
                       u"البند"_s,
                       u"التفاصيل"_s,
                       u"الصنف"_s,
                       u"جوال سامسونج"_s,
                       u"الرقم التسلسلي"_s,
                       u"SN-991"_s,
                       u"الباركود"_s,
                       u"-"_s,
                       u"الحالة الفنية عند التسليم"_s,
                       u"مستعمل"_s,
                       u"الموظف المستلم"_s,
                       u"سالم"_s,
                       u"تاريخ الاستلام"_s,
                       u"2026-12-02"_s,
                       u"الغرض"_s,
                       u"-"_s,
                       v.note});
  EXPECT_TRUE(v.note.startsWith(u"أُقِرّ بأنني استلمتُ العهدة أعلاه"_s));
  expectInOrder(page, QStringList{v.note} + kSignatures);
}

// A missing value and an unknown one differ: no serial gives a dash, while the condition "broken",
// which has no label, gives an empty detail. The raw word never reaches the paper.
TEST(CustodyVouchers, ReturnShowsBothConditionsAndNoDeclaration) {
  const QJsonObject record{{"asset", "مفتاح المخزن"},     {"employee", "منى"},
                           {"assigned_at", "2026-11-01"}, {"returned_at", "2026-12-10T12:00:00"},
                           {"cond_out", "new"},           {"cond_in", "broken"}};
  const CustodyVoucher v = CustodyVouchers::giveBack(record, u"فندق النخيل"_s);
  EXPECT_EQ(v.title, u"سند إرجاع عهدة عينية"_s);
  EXPECT_TRUE(v.note.isEmpty());
  const QList<std::pair<QString, QString>> rows{
      {u"الصنف"_s, u"مفتاح المخزن"_s},       {u"الرقم التسلسلي"_s, u"-"_s},
      {u"الموظف المُرجِع"_s, u"منى"_s},        {u"تاريخ الاستلام الأصلي"_s, u"2026-11-01"_s},
      {u"تاريخ الإرجاع"_s, u"2026-12-10"_s}, {u"الحالة عند التسليم"_s, u"جديد"_s},
      {u"الحالة بعد الفحص"_s, QString()},    {u"ملاحظات الفحص"_s, u"-"_s}};
  EXPECT_EQ(v.rows, rows);
  const QStringList page = painted(v);
  expectInOrder(page, QStringList{u"سند إرجاع عهدة عينية"_s, u"بيانات الإرجاع"_s, u"الصنف"_s,
                                  u"مفتاح المخزن"_s, u"ملاحظات الفحص"_s} +
                          kSignatures);
  EXPECT_FALSE(page.contains(u"أُقِرّ"_s, Qt::CaseSensitive));
}

// The date of a stored time is the hotel's day (UTC+2) with the device in UTC: a return made at
// 01:30 at the hotel is dated that day; a date alone stays as it is.
TEST(CustodyVouchers, DatesAreTheHotelsDays) {
  const test::TimeZone device("UTC");
  struct Case {
    const char *stored;
    QString day;
  };
  // 23:30Z on the 9th is 01:30 on the 10th at the hotel, and 22:15Z on the 1st is 00:15 on the
  // 2nd. The third value is 22:30Z on the 9th, so reading it as a UTC day would give the wrong
  // date.
  for (const Case &c :
       {Case{"2026-12-09T23:30:00Z", u"2026-12-10"_s},
        Case{"2026-12-01T22:15:00.123456+00", u"2026-12-02"_s},
        Case{"2026-12-10T00:30:00+02:00", u"2026-12-10"_s}, Case{"2026-11-01", u"2026-11-01"_s}}) {
    SCOPED_TRACE(c.stored);
    const CustodyVoucher v = CustodyVouchers::giveBack(
        QJsonObject{{"asset", "مفتاح المخزن"}, {"returned_at", c.stored}}, u"فندق النخيل"_s);
    EXPECT_EQ(v.period, c.day);
  }
}

// An open advance is dated by its issue, a closed one by its settlement. Closing adds the spent
// row even for 0, but a shortage or surplus row needs a positive amount: "12.5" gets one and the
// surplus of -1 does not.
TEST(CustodyVouchers, AdvanceVoucherFollowsTheStatus) {
  const QString cur = u" "_s + custody::cur();
  struct Case {
    const char *name;
    QJsonObject advance;
    QString title, period;
    QStringList items;
  } cases[] = {
      {"open, nothing spent",
       {{"status", "open"}, {"issued_at", "2026-12-01T09:00:00"}, {"amount", 500}, {"held", 500}},
       u"سند تسليم عهدة مالية"_s,
       u"2026-12-01"_s,
       {u"الموظف"_s, u"الغرض"_s, u"الخزينة المصروفة منها"_s, u"تاريخ التسليم"_s, u"المبلغ المسلَّم"_s,
        u"المتبقي مع الموظف"_s, u"الحالة"_s}},
      {"closed with a shortage",
       {{"status", "closed"},
        {"issued_at", "2026-12-01"},
        {"settled_at", "2026-12-05"},
        {"amount", 500},
        {"spent", 0},
        {"shortage", "12.5"},
        {"surplus", -1},
        {"held", 0}},
       u"سند تسوية عهدة مالية"_s,
       u"2026-12-05"_s,
       {u"الموظف"_s, u"الغرض"_s, u"الخزينة المصروفة منها"_s, u"تاريخ التسليم"_s, u"المبلغ المسلَّم"_s,
        u"المصروف الفعلي"_s, u"العجز"_s, u"المتبقي مع الموظف"_s, u"الحالة"_s}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const CustodyVoucher v = CustodyVouchers::advance(c.advance, u"فندق النخيل"_s);
    EXPECT_EQ(v.title, c.title);
    EXPECT_EQ(v.period, c.period);
    QStringList items;
    for (const auto &[item, detail] : v.rows)
      items << item;
    EXPECT_EQ(items, c.items);
    // The first five rows are the same for both states, so index 4 is the handed-over amount in
    // each.
    EXPECT_EQ(v.rows[4].second, u"500.000"_s + cur);
    expectInOrder(painted(v), QStringList{c.title, v.note} + kSignatures);
  }
  // Reuses the closed record. Its shortage sits at index 6, right after the spent row, and the
  // text "12.5" is printed as 12.500.
  const CustodyVoucher closed = CustodyVouchers::advance(cases[1].advance, {});
  EXPECT_EQ(closed.rows[6], std::make_pair(u"العجز"_s, u"12.500"_s + cur));
  EXPECT_EQ(closed.rows.last(), std::make_pair(u"الحالة"_s, u"مقفلة"_s));
}
