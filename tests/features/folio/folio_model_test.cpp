/*
 * Checks the arithmetic, validation and wording behind a guest's folio by calling static functions
 * on plain rows, with no screen, database or backend. Tests fill a FolioData, derive FolioFigures
 * from it, and hand those figures to the adjustment check or the same data to the invoice and
 * contract builders, so screen totals and printed papers are held to one set of sums. The other
 * tests are tables of inputs and expected texts for balances, contract numbers, scan paths,
 * history entries and output reports. The only shared state is constant, so the tests can run in
 * any order.
 */
#include "features/folio/folio_model.h"
#include "features/hotel_common/hotel_profile.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Two well-formed ids from which the scan path test builds one valid path and many near misses.
const QString kA = u"7d0f4a52-3c1e-4d8e-9a51-2f6b1c9e0a11"_s;
const QString kB = u"0b8e2f19-6a4d-4c3b-8e7f-5d1a9c2b3e44"_s;

// The default reason matters beyond being non-empty: it reappears in the printed discount label
// that the document tests compare.
Row money(const char *kind, double amount, const QString &reason = u"سبب"_s) {
  return {{"kind", QString::fromLatin1(kind)}, {"amount", amount}, {"reason", reason}};
}

// Total 500, paid 100, charges 50 and 25, a discount of 30, payments of 200, a refund of 20.
FolioData sample() {
  // Built afresh on each call, so a test can alter its copy without affecting another. Changing an
  // amount here shifts the expected sums in the figures test and in both document tests.
  FolioData d;
  d.stay = {{"total", 500.0}, {"paid", 100.0}, {"status", "in_house"}, {"source", "internal"}};
  // "spa" is deliberately a category without a label of its own; the invoice test relies on it to
  // reach the generic service label.
  d.charges = {{{"category", "laundry"}, {"amount", 50.0}},
               {{"category", "spa"}, {"amount", 25.0}, {"note", "x"}}};
  d.payments = {{{"method", "cash"}, {"amount", 200.0}}};
  d.adjustments = {money("discount", 30), money("refund", 20)};
  return d;
}

TEST(FolioFigures, DueIsStayPlusExtrasLessDiscountsAndPaymentsPlusRefunds) {
  const FolioFigures f = Folio::figures(sample());
  EXPECT_DOUBLE_EQ(f.roomTotal, 500);
  EXPECT_DOUBLE_EQ(f.extras, 75);
  // Prepaid 100 plus payments of 200. The refund is not taken off here but added back in the due:
  // 500 + 75 - 30 - 300 + 20 = 265.
  EXPECT_DOUBLE_EQ(f.paid(), 300);
  EXPECT_DOUBLE_EQ(f.due(), 265);
  // What can still be discounted is the stay plus extras less earlier discounts, 500 + 75 - 30;
  // payments do not lower it. The refund bound is the money still held, 300 - 20.
  EXPECT_DOUBLE_EQ(f.discountBound(), 545);
  EXPECT_DOUBLE_EQ(f.refundBound(), 280);
  FolioData none;
  EXPECT_DOUBLE_EQ(Folio::figures(none).due(), 0) << "missing amounts count as 0";
}

TEST(FolioAdjustments, BoundsAreInclusiveAndCheckedInOrder) {
  // Prepaid 100, payments 50, an earlier refund of 30: at most 120 can be refunded.
  FolioData d;
  d.stay = {{"total", 300.0}, {"paid", 100.0}};
  // 0.1 and 0.2 have no exact binary form, so the computed bound may differ from a typed 200.3 in
  // its last bits. The inclusive case below must pass all the same, while one cent more is
  // refused.
  d.charges = {{{"amount", 0.1}}, {{"amount", 0.2}}};
  d.payments = {{{"amount", 50.0}}};
  d.adjustments = {money("refund", 30), money("discount", 100)};
  const FolioFigures f = Folio::figures(d); // discount bound 300 + 0.1 + 0.2 - 100 = 200.3
  const QString bad = u"أدخل مبلغاً صحيحاً"_s;
  // The amount is judged before the reason: "abc" with an empty reason reports the amount. The
  // reason is measured after trimming, where three letters pass and two do not. Arabic and Persian
  // digits with their decimal sign are read as numbers, but exponent notation is refused.
  struct Case {
    const char *kind;
    QString amount;
    QString reason;
    std::optional<QString> error;
  } cases[] = {
      {"discount", u"200.3"_s, u"خطأ"_s, std::nullopt},
      {"discount", u"200.31"_s, u"خطأ"_s, u"الخصم أكبر من إجمالي الحساب"_s},
      {"refund", u"120"_s, u"خطأ"_s, std::nullopt},
      {"refund", u"121"_s, u"خطأ"_s, u"المبلغ المسترد أكبر من المدفوع"_s},
      {"refund", u" 12.5 "_s, u"  خطأ  "_s, std::nullopt},
      {"discount", u"12.5"_s, u" خط "_s, u"السبب إلزامي"_s},
      {"discount", u"0"_s, u"خطأ"_s, bad},
      {"discount", u"-5"_s, u"خطأ"_s, bad},
      {"discount", u"abc"_s, u""_s, bad},
      {"discount", u""_s, u""_s, bad},
      {"discount", u"١٢٫٥"_s, u"خطأ"_s, std::nullopt},
      {"discount", u"۲۰۰٫۳۱"_s, u"خطأ"_s, u"الخصم أكبر من إجمالي الحساب"_s},
      {"discount", u"1,5"_s, u"خطأ"_s, std::nullopt}, // a grouping comma: 15
      {"discount", u"1e3"_s, u"خطأ"_s, bad},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(QString(QString::fromLatin1(c.kind) + u' ' + c.amount).toStdString());
    EXPECT_EQ(Folio::adjustmentError(QString::fromLatin1(c.kind), c.amount, c.reason, f), c.error);
  }
}

// Settled and owed are not opposites: -50, an overpaid stay, is neither. The switch lies at half a
// cent, since 0.0049 rounds to 0.00 and 0.005 to 0.01. The last row leaves a tiny binary remainder
// that must not count as debt.
TEST(FolioBalance, SettledWhenTwoDecimalsRoundToZero) {
  struct Case {
    double amount;
    bool settled, owed;
  } cases[] = {{0, true, false},      {0.004, true, false},          {0.0049, true, false},
               {0.005, false, true},  {0.01, false, true},           {0.009, false, true},
               {-0.004, true, false}, {-50, false, false},           {1e-12, true, false},
               {265, false, true},    {0.1 + 0.2 - 0.3, true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.amount);
    EXPECT_EQ(HotelBalance::settled(c.amount), c.settled);
    EXPECT_EQ(HotelBalance::owed(c.amount), c.owed);
  }
}

// Four digits is a minimum width, so 12345 keeps all five. A number arriving as text is accepted,
// and 0 counts as no number yet.
TEST(FolioContract, NumberIsPaddedOrPendingUntilTheBackendGivesOne) {
  struct Case {
    QJsonValue no;
    std::optional<QString> number;
  } cases[] = {
      {7, u"ZV-0007"_s},       {42, u"ZV-0042"_s},           {12345, u"ZV-12345"_s},
      {u"12"_s, u"ZV-0012"_s}, {QJsonValue(), std::nullopt}, {QJsonValue::Null, std::nullopt},
      {0, std::nullopt}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.no.toVariant().toString().toStdString());
    Row stay;
    if (!c.no.isUndefined()) stay.insert("contract_no", c.no);
    EXPECT_EQ(Folio::contractNumber(stay), c.number);
    EXPECT_EQ(Folio::contractText(stay), c.number.value_or(Folio::kPendingNumber));
  }
}

TEST(FolioScanPath, OnlyUuidSlashUuidJpgIsAccepted) {
  EXPECT_TRUE(Folio::isDocImagePath(kA + u'/' + kB + u".jpg"_s));
  // Many entries keep both ids and the extension intact and add something before, between or after
  // them, so a check that merely searched for the ids would let them through. The whole string has
  // to match, including the lower-case extension, with a single forward slash as separator.
  const QString hostile[] = {
      u""_s,
      u"../../vel.db"_s,
      u"/etc/passwd"_s,
      kA + u"/../"_s + kB + u".jpg"_s,
      kA + u"/"_s + kB + u".jpg/.."_s,
      u"../"_s + kB + u".jpg"_s,
      kA + u"\\"_s + kB + u".jpg"_s,
      u"C:/Windows/"_s + kB + u".jpg"_s,
      u"hotel-guest-docs/"_s + kA + u'/' + kB + u".jpg"_s,
      kA + u"/sub/"_s + kB + u".jpg"_s,
      kA + u'/' + kB + u".png"_s,
      kA + u'/' + kB + u".JPG"_s,
      kA + u'/' + kB + u".jpg "_s,
      u"{"_s + kA + u"}/"_s + kB + u".jpg"_s,
      kA + u"/..%2f"_s + kB + u".jpg"_s,
      kA + u'/' + kB + QChar(0) + u".jpg"_s,
      u"/"_s + kA + u'/' + kB + u".jpg"_s,
      kA + u"//"_s + kB + u".jpg"_s,
  };
  for (const QString &path : hostile) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_FALSE(Folio::isDocImagePath(path));
  }
}

TEST(FolioHistory, WhenOnTheHotelsClockAndDelta) {
  // The hotel's clock is two hours ahead of UTC, so 23:48 on the 16th becomes 01:48 on the 17th. A
  // time that carries its own offset is converted from that offset, not shifted again.
  EXPECT_EQ(Folio::changeWhen(u"2025-03-01T09:30:00Z"_s), u"2025-03-01 11:30"_s);
  EXPECT_EQ(Folio::changeWhen(u"2026-12-16T23:48:18.412Z"_s), u"2026-12-17 01:48"_s);
  EXPECT_EQ(Folio::changeWhen(u"2026-12-17T01:48:00+02:00"_s), u"2026-12-17 01:48"_s);
  // A date without a time yields an empty text rather than an invented midnight.
  EXPECT_EQ(Folio::changeWhen(u"2025-03-01"_s), QString());
  // Negative deltas are shown with the typographic minus sign U+2212, not the ASCII hyphen;
  // amounts lose their decimals, as 150.4 gives +150.
  const QString minus(QChar(0x2212));
  struct Case {
    QJsonValue delta;
    QString shown;
  } cases[] = {{150.4, u"+150"_s}, {-80, minus + u"80"_s}, {0, u"—"_s}, {QJsonValue(), u"—"_s}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.shown.toStdString());
    EXPECT_EQ(Folio::changeDelta(c.delta), c.shown);
  }
}

TEST(FolioDocuments, InvoiceListsAndContractMoneyComeFromTheFolio) {
  FolioData d = sample();
  d.stay.insert("source", "platform");
  d.stay.insert("contract_no", 12);
  d.payments.append({{"method", "bitcoin"}, {"amount", 10.0}});
  const HotelInvoiceInput in =
      Folio::invoiceInput(d, {u"  "_s, u" 091 "_s, {}, {}, u"id_card"_s}, u"فندق"_s, 125, u"x"_s);
  // Two charges plus the discount, which is listed among the extras as a negative line. Refunds go
  // negative among the payments instead: prepaid, two payments and one refund make four.
  ASSERT_EQ(in.extras.size(), 3);
  EXPECT_EQ(in.extras[1].label, u"خدمة"_s) << "an unknown category";
  EXPECT_EQ(in.extras[2].amount, -30);
  EXPECT_EQ(in.extras[2].label, u"خصم · سبب"_s);
  ASSERT_EQ(in.payments.size(), 4);
  EXPECT_EQ(in.payments[0].label, u"مدفوع مسبقاً (زنتافو / مقدّم)"_s);
  EXPECT_EQ(in.payments[1].label, u"نقداً"_s);
  EXPECT_EQ(in.payments[2].label, u"دفعة"_s) << "an unknown method";
  EXPECT_EQ(in.payments[3].amount, -20);
  EXPECT_EQ(in.guestName, u"—"_s);
  EXPECT_EQ(in.guestPhone, u"091"_s);
  EXPECT_EQ(in.contractNo, u"ZV-0012"_s);
  EXPECT_EQ(in.source, u"زنتافو"_s);

  const HotelContractInput c =
      Folio::contractInput(d, {u"أ ب ج"_s, {}, {}, {}, u"visa"_s}, u"فندق"_s, 125, u"x"_s);
  // Unlike the figures' paid(), the contract's paid amount is net of refunds: 100 + 210 - 20 =
  // 290, the same sum as the invoice's four payment lines.
  EXPECT_DOUBLE_EQ(c.paid, 100 + 210 - 20);
  EXPECT_DOUBLE_EQ(c.total, 500 + 75 - 30);
  EXPECT_EQ(c.docTypeLabel, u"الوثيقة"_s);
}

// A payment or refund the backend refused was not made: the printed invoice and contract leave
// it out as the figures do.
TEST(FolioDocuments, WhatTheBackendRefusedIsNotPrinted) {
  FolioData d = sample();
  // The unsent lists refer to rows by id, so the sample's rows need ids before they can be marked.
  d.payments[0].insert("id", "p1");
  d.adjustments[1].insert("id", "a2");
  d.unsentPayments = {u"p1"_s};
  d.unsentAdjustments = {u"a2"_s};
  EXPECT_DOUBLE_EQ(Folio::figures(d).paid(), 100);
  // Dropping the refund matters as much as dropping the payment: counting it would raise the due
  // from 445 to 465.
  EXPECT_DOUBLE_EQ(Folio::figures(d).due(), 500 + 75 - 30 - 100);
  const HotelInvoiceInput in =
      Folio::invoiceInput(d, {u"أ"_s, {}, {}, {}, u"id_card"_s}, u"فندق"_s, 125, u"x"_s);
  ASSERT_EQ(in.payments.size(), 1);
  EXPECT_EQ(in.payments[0].label, u"مدفوع مسبقاً (زنتافو / مقدّم)"_s);
  EXPECT_EQ(in.extras.constLast().label, u"خصم · سبب"_s) << "the discount was taken";
  const HotelContractInput c =
      Folio::contractInput(d, {u"أ ب ج"_s, {}, {}, {}, u"visa"_s}, u"فندق"_s, 125, u"x"_s);
  EXPECT_DOUBLE_EQ(c.paid, 100);
}

// A code is split into a kind and the detail after its colon, which is carried into the message.
// Cancelling, or handing over to a dialog, gives no message at all, which callers must tell apart
// from an error.
TEST(FolioReport, OutputCodesBecomeMessages) {
  EXPECT_EQ(Folio::reportText(u"direct:HP"_s), u"أُرسلت إلى الطابعة: HP"_s);
  EXPECT_EQ(Folio::reportText(u"saved:/tmp/a.pdf"_s), u"حُفظ الملف: /tmp/a.pdf"_s);
  EXPECT_EQ(Folio::reportText(u"error"_s), u"تعذّر حفظ الملف، اختر مجلداً آخر"_s);
  EXPECT_EQ(Folio::reportText(u"cancel"_s), std::nullopt);
  EXPECT_EQ(Folio::reportText(u"dialog"_s), std::nullopt);
}

} // namespace
