#include "test_support.h"

#include "core/vel_app.h"
#include "features/documents/hotel_contract_document.h"
#include "features/documents/hotel_documents_pdf_service.h"
#include "features/documents/hotel_invoice_document.h"
#include "features/hotel_common/hotel_profile.h"
#include "platform/print/print_fonts.h"
#include "platform/print/print_layout.h"
#include "platform/print/print_pdf.h"
#include "support/qstring_print.h"

#include <QDir>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const PrintFontPair kNoto{{u"Noto Sans Arabic"_s, QFont::Bold}, {u"Noto Sans Arabic"_s}};
const QDate kToday(2025, 3, 7);

HotelInvoiceInput invoice(int services = 2) {
  HotelInvoiceInput in;
  in.checkIn = QDate(2025, 3, 1);
  in.checkOut = QDate(2025, 3, 4);
  for (int i = 0; i < services; ++i)
    in.extras.append({50, u"مغسلة"_s});
  in.extras.append({-20, u"خصم · عميل دائم"_s});
  in.guestName = u"أحمد علي محمد"_s;
  in.guestPhone = u"0912345678"_s;
  in.hotelName = u"فندق النخيل"_s;
  in.roomTotal = 300;
  in.contractNo = u"ZV-0012"_s;
  in.payments = {{100, u"نقداً"_s}, {-10, u"استرداد · خطأ"_s}};
  in.roomLabel = u"مزدوجة · 101"_s;
  in.source = u"الاستقبال"_s;
  return in;
}

HotelContractInput contract() {
  HotelContractInput in;
  in.checkIn = QDate(2025, 3, 1);
  in.checkOut = QDate(2025, 3, 4);
  in.contractNo = u"ZV-0012"_s;
  in.docTypeLabel = u"بطاقة شخصية"_s;
  in.nightlyRate = 300;
  in.paid = 1000;
  in.total = 900;
  in.guestName = u"أحمد علي محمد"_s;
  in.hotelName = u"فندق النخيل"_s;
  in.roomLabel = u"مزدوجة · 101"_s;
  return in;
}

class HotelInvoiceDoc : public testing::Test {
protected:
  void TearDown() override { HotelProfile::resetForTests(); }
  static void profile(const HotelProfileData::Values &values) {
    HotelProfile::notifier().setValue(HotelProfileData::defaults().with(values));
  }
  static PageModel laid(const HotelInvoiceInput &in) {
    return PrintLayout::layout(HotelInvoiceDocument::build(kNoto, {}, {}, in, kToday));
  }
  // The page's first text item that equals the text.
  static const PrintItem *exact(const PrintPage &page, const QString &text) {
    for (const PrintItem &item : page.items)
      if (item.kind == PrintItem::Kind::Text && item.text == text) return &item;
    return nullptr;
  }
};

TEST_F(HotelInvoiceDoc, TotalsFollowTheLinesAndTheBalanceRule) {
  struct Case {
    const char *name;
    double nightly;
    QDate out;
    QList<HotelDocLine> payments;
    double due, balance, rate;
    int nights;
    bool open;
  } cases[] = {
      {"rate from the room total", 0, QDate(2025, 3, 4), {{100, u"x"_s}}, 380, 280, 100, 3, true},
      {"same-day stay: the total is the rate", 0, QDate(2025, 3, 1), {}, 380, 380, 300, 0, true},
      {"given rate wins", 120, QDate(2025, 3, 4), {}, 380, 380, 120, 3, true},
      {"paid to the cent", 0, QDate(2025, 3, 4), {{380, u"x"_s}}, 380, 0, 100, 3, false},
      {"under half a cent left",
       0,
       QDate(2025, 3, 4),
       {{379.996, u"x"_s}},
       380,
       0.004,
       100,
       3,
       false},
      {"one cent left", 0, QDate(2025, 3, 4), {{379.99, u"x"_s}}, 380, 0.01, 100, 3, true},
      {"overpaid", 0, QDate(2025, 3, 4), {{430, u"x"_s}}, 380, -50, 100, 3, false},
      {"a refund raises the balance",
       0,
       QDate(2025, 3, 4),
       {{380, u"x"_s}, {-15, u"r"_s}},
       380,
       15,
       100,
       3,
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HotelInvoiceInput in = invoice();
    in.extras.append({0, u"مجاني"_s});
    in.nightlyRate = c.nightly;
    in.checkOut = c.out;
    in.payments = c.payments;
    const auto t = HotelInvoiceDocument::totals(in);
    EXPECT_EQ(t.nights, c.nights);
    EXPECT_DOUBLE_EQ(t.servicesSum, 100);
    EXPECT_DOUBLE_EQ(t.discountsSum, 20);
    EXPECT_NEAR(t.totalDue, c.due, 1e-9);
    EXPECT_NEAR(t.balance, c.balance, 1e-9);
    EXPECT_NEAR(t.rateShown, c.rate, 1e-9);
    EXPECT_EQ(t.open, c.open);
  }
}

TEST_F(HotelInvoiceDoc, QrNamesTheContractTheTotalDueAndTheCurrencyCode) {
  profile({{u"currency"_s, u"EUR"_s}});
  const HotelInvoiceInput in = invoice();
  EXPECT_EQ(HotelInvoiceDocument::qrPayload(in), u"ZV-INV|ZV-0012|380.00|EUR"_s);
  const PageModel model = laid(in);
  int codes = 0;
  for (const PrintPage &page : model.pages)
    for (const PrintItem &item : page.items) {
      if (item.kind != PrintItem::Kind::Qr) continue;
      ++codes;
      EXPECT_EQ(item.qr.modules,
                QrCode::encode(u"ZV-INV|ZV-0012|380.00|EUR"_s, QrCode::Level::Low).modules);
      EXPECT_NEAR(item.rect.width(), 72, 0.5);
    }
  EXPECT_EQ(codes, 1);
}

TEST_F(HotelInvoiceDoc, ManyServicesRunOnWithTheHeaderOnlyOnPageOneAndTheFooterOnEach) {
  const PageModel model = laid(invoice(80));
  ASSERT_GE(model.pageCount(), 3);
  int services = 0;
  for (int p = 0; p < model.pageCount(); ++p) {
    SCOPED_TRACE(p);
    const PrintPage &page = model.pages[p];
    EXPECT_EQ(bool(exact(page, u"مستحق متبقٍّ"_s)), p == 0) << "status strip";
    EXPECT_EQ(bool(page.findText(u"فندق النخيل"_s)), p == 0) << "header band";
    EXPECT_TRUE(page.findText(u"صدر من منظومة زنتافو"_s));
    bool lines = false;
    for (const PrintItem &item : page.items)
      if (item.text == u"مغسلة"_s) {
        ++services;
        lines = true;
      }
    if (lines) {
      EXPECT_TRUE(exact(page, u"البيان"_s)) << "the table head starts every page";
    }
  }
  EXPECT_EQ(services, 80);
  EXPECT_TRUE(model.pages.last().findText(u"شكراً لإقامتكم معنا"_s));
}

TEST_F(HotelInvoiceDoc, TableRunsFromTheStartSideInBothDirections) {
  struct Case {
    const char *language;
    QString description, amount, discounts;
    bool rtl;
  } cases[] = {{"ar", u"البيان"_s, u"المبلغ"_s, u"التخفيضات"_s, true},
               {"en", u"Description"_s, u"Amount"_s, u"Discounts"_s, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.language);
    profile({{u"language"_s, QString::fromLatin1(c.language)}});
    const PageModel model = laid(invoice());
    const PrintPage &page = model.pages.first();
    const PrintItem *description = exact(page, c.description);
    const PrintItem *amount = exact(page, c.amount);
    ASSERT_TRUE(description && amount);
    EXPECT_EQ(description->rect.center().x() > amount->rect.center().x(), c.rtl);
    // Sections in order: accommodation, services, then discounts.
    const QStringList texts = page.texts();
    const qsizetype services = texts.indexOf(c.rtl ? u"الخدمات"_s : u"Services"_s);
    const qsizetype discounts = texts.indexOf(c.discounts);
    EXPECT_GE(services, 0);
    EXPECT_GT(discounts, services);
    // The discount line prints in red, with its minus sign.
    const PrintItem *discount = exact(page, u"خصم · عميل دائم"_s);
    ASSERT_TRUE(discount);
    EXPECT_EQ(discount->color, QColor(0xDC, 0x26, 0x26));
    // Folio labels print as passed, whatever the language.
    EXPECT_TRUE(exact(page, u"مغسلة"_s));
  }
}

TEST_F(HotelInvoiceDoc, BalanceBoxSaysPaidInFullWithZeroWhenSettled) {
  HotelInvoiceInput in = invoice();
  in.payments = {{430, u"نقداً"_s}};
  const PageModel model = laid(in);
  EXPECT_TRUE(exact(model.pages.first(), u"مسددة بالكامل"_s));
  QStringList all;
  for (const PrintPage &page : model.pages)
    all += page.texts();
  EXPECT_TRUE(all.contains(u"الحساب مسدّد"_s));
  EXPECT_FALSE(all.contains(u"المبلغ المتبقي"_s));
  EXPECT_TRUE(all.contains(u"0.00 د.ل"_s)) << "the box prints zero, not the overpayment";
}

class HotelContractDoc : public HotelInvoiceDoc {
protected:
  static PageModel laid(const HotelContractInput &in) {
    return PrintLayout::layout(HotelContractDocument::build(kNoto, {}, {}, in, kToday));
  }
};

TEST_F(HotelContractDoc, OneFramedRightToLeftPageWithTheFooterAtItsFoot) {
  profile({{u"language"_s, u"en"_s}});
  HotelContractInput in = contract();
  in.companions = {u"سالم"_s, u"مريم"_s, u"علي"_s};
  const PageModel model = laid(in);
  ASSERT_EQ(model.pageCount(), 1);
  const PrintPage &page = model.pages.first();
  const PrintItem *footer = page.findText(u"Issued by Zentavo system"_s);
  ASSERT_TRUE(footer);
  EXPECT_GT(footer->rect.bottom(), 841.89 - 28 - 30) << "pushed to the frame's foot";
  EXPECT_LE(footer->rect.bottom(), 841.89 - 28);
  EXPECT_TRUE(exact(page, u"No."_s));
  EXPECT_TRUE(exact(page, u"سالم ، مريم ، علي"_s));
  // Right to left with Arabic labels in every language: the guest box is right of the phone's.
  const PrintItem *guest = exact(page, u"النزيل"_s);
  const PrintItem *phone = exact(page, u"الهاتف"_s);
  ASSERT_TRUE(guest && phone);
  EXPECT_GT(guest->rect.x(), phone->rect.x());
  // Empty document number, nationality and phone show a dash; overpaid leaves nothing.
  int dashes = 0;
  for (const PrintItem &item : page.items)
    if (item.text == u"—"_s) ++dashes;
  EXPECT_EQ(dashes, 3);
  EXPECT_TRUE(page.findText(u"0.00 LYD"_s)) << "remaining never negative";
  for (const PrintItem &item : page.items) {
    if (item.kind == PrintItem::Kind::Qr) {
      EXPECT_EQ(item.qr.modules, QrCode::encode(u"ZV-0012"_s, QrCode::Level::Low).modules);
    }
  }
}

TEST_F(HotelContractDoc, WithoutCompanionsTheirBoxIsLeftOut) {
  const PageModel model = laid(contract());
  const PrintPage &page = model.pages.first();
  EXPECT_FALSE(exact(page, u"النزلاء المرافقون"_s));
  EXPECT_TRUE(exact(page, u"بطاقة شخصية"_s));
  EXPECT_TRUE(exact(page, u"4. النزيل مسؤول عن أي أضرار تلحق بمحتويات الغرفة."_s));
}

// A short stay's invoice is one page: the totals with the QR code, the
// policy note, the signatures and the thanks fit under a few lines; with a
// line more the totals and signatures still stay on the first page.
TEST_F(HotelInvoiceDoc, AShortInvoiceFitsOnePage) {
  for (int services : {0, 1, 2, 3}) {
    SCOPED_TRACE(services);
    const PageModel model = laid(invoice(services));
    const PrintPage &page = model.pages.first();
    EXPECT_TRUE(exact(page, u"المبلغ المتبقي"_s));
    EXPECT_TRUE(exact(page, u"توقيع النزيل"_s));
    if (services < 3) EXPECT_EQ(model.pageCount(), 1);
  }
  // A long one still flows onto the next page, the totals kept together.
  const PageModel longer = laid(invoice(12));
  ASSERT_GE(longer.pageCount(), 2);
  EXPECT_FALSE(exact(longer.pages.first(), u"المبلغ المتبقي"_s));
  EXPECT_TRUE(exact(longer.pages.last(), u"الإجمالي المستحق"_s));
}

// Telephone numbers and references keep their order inside the right-to-left
// page. The groups of a local number read back from the PDF text as written;
// a leading "+" is placed by the text reader after the digits of a
// right-to-left line whatever the page shows, so for it the places of the
// glyphs are compared: the plus stands left of the first digit.
TEST_F(HotelContractDoc, NumbersReadBackFromThePdfInTheirOwnOrder) {
  QTemporaryDir dir;
  int files = 0;
  const auto load = [&](QPdfDocument &pdf, const PageModel &model) {
    QFile file(dir.filePath(u"d%1.pdf"_s.arg(++files)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(PrintPdf::write(model));
    file.close();
    ASSERT_EQ(pdf.load(file.fileName()), QPdfDocument::Error::None);
  };
  HotelInvoiceInput in = invoice();
  in.guestPhone = u"+218910893385"_s;
  QPdfDocument invoicePdf;
  load(invoicePdf, HotelInvoiceDoc::laid(in));
  const QString text = invoicePdf.getAllText(0).text();
  EXPECT_TRUE(text.contains(u"ZV-0012"_s)) << text.toStdString();
  const QString digits = u"218910893385"_s;
  const qsizetype at = text.indexOf(digits);
  ASSERT_GE(at, 0) << text.toStdString();
  const qsizetype plus = at > 0 && text.at(at - 1) == u'+' ? at - 1
                         : text.mid(at + digits.size(), 1) == u"+"_s ? at + digits.size()
                                                                    : -1;
  ASSERT_GE(plus, 0) << text.toStdString();
  const auto box = [&](qsizetype index) {
    return invoicePdf.getSelectionAtIndex(0, int(index), 1).boundingRectangle();
  };
  const QRectF plusBox = box(plus), first = box(at), last = box(at + digits.size() - 1);
  EXPECT_LE(plusBox.right(), first.left() + 0.5);
  EXPECT_LT(first.left(), last.left()); // the digits themselves run left to right

  HotelContractInput c = contract();
  c.phone = u"091-234 5678"_s;
  c.docNumber = u"LY-12 345"_s;
  QPdfDocument contractPdf;
  load(contractPdf, laid(c));
  QString all;
  for (int i = 0; i < contractPdf.pageCount(); ++i)
    all += contractPdf.getAllText(i).text();
  for (const QString &shown : {u"091-234 5678"_s, u"LY-12 345"_s, u"ZV-0012"_s})
    EXPECT_TRUE(all.contains(shown)) << shown.toStdString();
}

// A name of 151 letters stays inside its card on both documents: the label
// keeps its width, the name wraps and is cut with "…" after three lines.
TEST_F(HotelContractDoc, ALongNameWrapsInItsCardAndIsCutAfterThreeLines) {
  QString name;
  while (name.size() < 151)
    name += u"عبد الرحمن "_s;
  name = name.left(151);
  HotelInvoiceInput in = invoice();
  in.guestName = name;
  HotelContractInput c = contract();
  c.guestName = name;
  const PageModel invoiceModel = HotelInvoiceDoc::laid(in);
  const PageModel contractModel = laid(c);
  for (const PageModel *model : {&invoiceModel, &contractModel}) {
    const PrintPage &page = model->pages.first();
    const PrintItem *shown = page.findText(u"عبد الرحمن عبد"_s);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->text.endsWith(QChar(0x2026))) << shown->text.toStdString();
    EXPECT_LT(shown->text.size(), name.size());
    // Three lines of the name's size at most, and well inside half the page.
    EXPECT_LE(shown->rect.height(), 3 * shown->size * 2.5);
    EXPECT_LT(shown->rect.width(), 300);
  }
  const PrintItem *label = exact(invoiceModel.pages.first(), u"الاسم"_s);
  ASSERT_TRUE(label);
  EXPECT_GT(label->rect.width(), 15) << "the label is not squeezed into letters";
}

// The fonts a PDF embeds, by name without the subset tag.
QSet<QString> embeddedFonts(const QByteArray &pdf) {
  static const QRegularExpression name(u"/BaseFont\\s*/(?:[A-Z]{6}\\+)?([A-Za-z0-9-]+)"_s);
  QSet<QString> out;
  for (const auto &m : name.globalMatch(QString::fromLatin1(pdf)))
    out.insert(m.captured(1));
  return out;
}

// The document font is found once and does not change with the window: an
// invoice printed after the main window was narrowed (its text scaled) is set
// in the same faces as one printed before.
TEST_F(HotelInvoiceDoc, TheDocumentFontStaysTheSameWhenTheWindowNarrows) {
  PrintFonts::resetForTests();
  const auto printed = [] {
    const PrintFontPair fonts = test::await(HotelDocumentsPdfService::fonts());
    return embeddedFonts(
        PrintPdf::write(PrintLayout::layout(HotelInvoiceDocument::build(fonts, {}, {}, invoice(), kToday))));
  };
  const QSet<QString> before = printed();
  ASSERT_FALSE(before.isEmpty());
  EXPECT_TRUE(std::ranges::any_of(before, [](const QString &f) { return f.startsWith(u"NotoSansArabic"_s); }))
      << QStringList(before.values()).join(u' ').toStdString();
  {
    QWidget view;
    view.resize(1400, 800);
    new VelApp(&view, new QLabel(u"صفحة"_s));
    view.show();
    view.resize(600, 800); // the narrow layout and its smaller text
    QApplication::processEvents();
    EXPECT_EQ(printed(), before);
  }
  EXPECT_EQ(printed(), before);
}

// VEL_SHOTS names a folder: both documents are written there as PDF files.
TEST_F(HotelInvoiceDoc, ShotsOfBothDocuments) {
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  QDir().mkpath(folder);
  HotelContractInput c = contract();
  c.companions = {u"سالم أحمد علي"_s, u"مريم أحمد علي"_s};
  c.docNumber = u"LY1234567"_s;
  c.docTypeLabel = u"جواز سفر"_s;
  c.nightlyRate = 150;
  c.paid = 200;
  c.total = 530;
  c.nationality = u"ليبي"_s;
  c.phone = u"0912345678"_s;
  const QList<std::pair<QString, PageModel>> docs{
      {u"invoice"_s, laid(invoice(3))},
      {u"invoice_long"_s, laid(invoice(60))},
      {u"contract"_s, PrintLayout::layout(HotelContractDocument::build(kNoto, {}, {}, c, kToday))}};
  profile({{u"language"_s, u"en"_s}});
  HotelInvoiceInput english = invoice(3);
  english.payments = {{430, u"نقداً"_s}};
  const QList<std::pair<QString, PageModel>> all =
      docs + QList<std::pair<QString, PageModel>>{{u"invoice_en"_s, laid(english)}};
  for (const auto &[name, model] : all) {
    QFile file(folder + u'/' + name + u".pdf"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(PrintPdf::write(model));
    file.close();
    // The first page as a picture too, to look at.
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(file.fileName()), QPdfDocument::Error::None);
    pdf.render(0, QSize(1240, 1754)).save(folder + u'/' + name + u".png"_s);
  }
}

} // namespace
