/*
 * Builds the 80 mm roll papers of a hotel outlet, namely the sale receipt, the kitchen ticket and
 * the cashier's shift statement, and sends them to print. The *Doc functions turn a record into a
 * document block by block, with a small drawing kit setting fonts, direction and rules. The print
 * coroutines load the fonts first, build the document, then lay it out and hand it to the PDF
 * service, whose code they return. A receipt and its kitchen ticket can be collected in one list
 * and go out as a single job. Amounts held in the records are thousandths of the currency unit.
 */
#include "features/outlets/hotel_outlet_receipt.h"

#include "features/documents/document_texts.h"
#include "features/documents/hotel_documents_pdf_service.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/money.h"
#include "features/hotel_common/payment_methods.h"
#include "platform/print/print_layout.h"

#include <QJsonObject>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using Block = PrintBlock;
using Blocks = std::vector<PrintBlock>;

constexpr qreal kMm = 72 / 25.4;

// The papers' own drawing kit: every text names its face and size, in black.
struct Kit {
  // Held by reference, so a Kit must not outlive the fonts it was made from; the builders keep
  // theirs as a local.
  const PrintFontPair &f;

  // One character of the Arabic block is enough to make the whole text right-to-left; text of
  // Latin letters or digits alone is left-to-right.
  static bool arabic(const QString &text) {
    for (const QChar c : text)
      if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF) return true;
    return false;
  }

  // The other text helpers all end up here, so the marks are stripped and the direction is chosen
  // in one place.
  Block t(const QString &text, bool bold, qreal size, PrintAlign align = PrintAlign::Start,
          const QColor &color = Qt::black) const {
    const QString clean = HotelOutletReceipt::plainMarks(text);
    PrintTextStyle s;
    s.family = bold ? f.bold.family : f.regular.family;
    s.weight = bold ? f.bold.weight : f.regular.weight;
    s.size = size;
    s.color = color;
    s.align = align;
    s.direction = arabic(clean) ? Qt::RightToLeft : Qt::LeftToRight;
    return Block::textBlock(clean, s);
  }
  Block centred(const QString &text, bool bold, qreal size) const {
    return t(text, bold, size, PrintAlign::Center);
  }

  // Label at the start, the value in the rest of the line at the end.
  Block row(const QString &label, const QString &value, bool bold = false, qreal size = 9) const {
    // `bold` applies to the value alone; the label keeps the regular face.
    return Block::row({t(label, false, size).hugging(), t(value, bold, size, PrintAlign::End)}, 6)
        .withPadding(QMarginsF(0, 1, 0, 1));
  }
  // Label and value of a total line, both bold at the two ends.
  Block ends(const QString &label, const QString &value, qreal size) const {
    return Block::row({t(label, true, size).hugging(), t(value, true, size, PrintAlign::End)}, 6);
  }

  // A rule across the content: thin is dashed (3 on, 3 off) 0.6 thick, thick solid 1.4.
  static Block hr(qreal width, bool thick = false) {
    Block line;
    if (thick) {
      line = Block::row({Block::space(1.4).withBox({.fill = Qt::black})});
    } else {
      Blocks dashes;
      // A step of 6 is a 3 wide dash and the 3 wide gap the row puts after it. A dash is added
      // when it fits completely: a width of 15 gives dashes at 0, 6 and 12. The 0.01 absorbs
      // floating-point error, so a last dash that fits exactly is not lost.
      for (qreal x = 0; x + 3 <= width + 0.01; x += 6)
        dashes.push_back(Block::space(0.6).withWidth(3).withBox({.fill = Qt::black}));
      line = Block::row(std::move(dashes), 3);
    }
    return line.withPadding(QMarginsF(0, 4, 0, 4));
  }
  static Block solid(qreal thick) { return Block::space(thick).withBox({.fill = Qt::black}); }

  // White bold text on a black band.
  Block band(const QString &text, qreal size, qreal pad) const {
    return Block::column({t(text, true, size, PrintAlign::Center, Qt::white)})
        .withPadding(QMarginsF(0, pad, 0, pad))
        .withBox({.fill = Qt::black});
  }
  static Block boxed(Blocks inside, qreal border, qreal pad) {
    return Block::column(std::move(inside))
        .withPadding(pad)
        .withBox({.border = Qt::black, .borderWidth = border});
  }
};

// The amount with the currency symbol, for totals and payment rows; the narrow item column uses
// figure() instead.
QString money(qint64 millis) {
  return Money::fromMillis(millis).screen() + u" "_s + HotelProfile::currencySymbol();
}

// The hotel's amount text without the direction marks the screen puts around it.
QString figure(qint64 millis) {
  // U+200E and U+200F are invisible on paper but would be real characters inside the QR text,
  // which also uses this figure.
  QString s = Money::fromMillis(millis).screen();
  s.remove(QChar(0x200E));
  s.remove(QChar(0x200F));
  return s;
}

// A decimal amount of the currency unit inside a statement list, in thousandths.
qint64 unitsOf(const QJsonValue &v) {
  // Accepts the amount as text or as a number; text that is not a number gives 0. Rounding is
  // needed because 1.005 times 1000 comes out just under 1005 as a double, and a plain cast would
  // give 1004.
  const double d = v.isString() ? v.toString().toDouble() : v.toDouble();
  return qint64(std::round(d * 1000));
}

QString svcLabel(const QString &key) {
  // A service without a label is printed by its key, so the line is not left blank.
  const QString l = kAllPayLabels().value(key);
  return l.isEmpty() ? key : l;
}

QString productLine() {
  return QString::fromUtf8("منظومة زنتافو · ") + QString::fromLatin1(HotelOutletReceipt::kMakerSite);
}

// The roll page: 4 mm margins, 6 mm at the bottom, and 6 mm more inside on the right.
PrintDoc rollPage(const PrintFontPair &fonts) {
  PrintDoc doc = HotelDocumentsPdfService::page(fonts, {});
  doc.page = PrintPageSetup::roll80(QMarginsF(4 * kMm, 4 * kMm, 10 * kMm, 6 * kMm));
  return doc;
}

qreal contentWidth(const PrintDoc &doc) {
  // The dashed rules and the centring of the logo and the QR code are computed from this width, so
  // a change of margins in rollPage carries over to them.
  return doc.page.size.width() - doc.page.margins.left() - doc.page.margins.right();
}

// A missing time prints a dash here, whereas when() would put the current time in its place.
QString hm(const std::optional<QDateTime> &at) {
  return at ? HotelOutletReceipt::when(at) : u"—"_s;
}

QString clock(const QJsonValue &v) {
  const QDateTime at = BusinessClock::hotelTime(v.toString());
  // Text that does not read as a time gives a dash.
  return at.isValid() ? at.toString(u"HH:mm"_s) : u"—"_s;
}

// The documents are laid out together into one page model, so they form one job under one name.
// The model stays in this coroutine's frame until showDoc has finished.
QCoro::Task<QString> printDocs(QList<PrintDoc> docs, QString name) {
  const PageModel model = PrintLayout::layout(docs);
  PagePainter pages = HotelDocumentsPdfService::pagesOf(model);
  const QString code = co_await HotelDocumentsPdfService::showDoc(std::move(pages), name, HotelOut::direct);
  co_return code;
}

} // namespace

// Drops the Arabic vowel signs (U+064B to U+065F) and the superscript alef, so "نقدًا" prints as
// "نقدا". The range includes the combining hamza, so a letter stored as base plus hamza loses it;
// the single-character forms are kept.
QString HotelOutletReceipt::plainMarks(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text)
    if (!((c.unicode() >= 0x064B && c.unicode() <= 0x065F) || c.unicode() == 0x0670)) out += c;
  return out;
}

// With no time given it prints the current one. The date has to stay in the first ten characters,
// because qrPayload cuts it out by length.
QString HotelOutletReceipt::when(const std::optional<QDateTime> &at) {
  return BusinessClock::onHotelClock(at ? *at : BusinessClock::utcNow())
      .toString(u"yyyy-MM-dd  HH:mm"_s);
}

// The minutes are left out when they are zero: 120 gives two hours alone, 125 gives two hours and
// 5 minutes.
QString HotelOutletReceipt::dur(qint64 minutes) {
  if (minutes < 60) return QString::number(minutes) + u" دقيقة"_s;
  QString s = QString::number(minutes / 60) + u" ساعة"_s;
  if (minutes % 60 >= 1) s += u" و"_s + QString::number(minutes % 60) + u" دقيقة"_s;
  return s;
}

// Four fields split by "|": a fixed tag, the receipt number, the date and the total. The total is
// the full sale amount, not what remains after a deposit.
QString HotelOutletReceipt::qrPayload(const HOSale &sale) {
  return u"ZV|"_s + sale.receiptNo + u"|"_s + when(sale.createdAt).left(10) + u"|"_s +
         figure(sale.total);
}

// Adds blocks from top to bottom, so the order of the calls is the order on paper. An empty
// optional field either drops its line or prints a dash, and the builder itself prints nothing.
PrintDoc HotelOutletReceipt::receiptDoc(const HOSale &s, const PrintFontPair &fonts,
                                        const QImage &logo) {
  PrintDoc doc = rollPage(fonts);
  const Kit k{fonts};
  const qreal width = contentWidth(doc);
  const bool appt = s.kind == u"appt"_s;
  if (!logo.isNull()) {
    // Equal padding on both sides centres the 46 point image: with a content width of 200, each
    // side gets 77. The QR code below is centred the same way.
    doc.add(Block::row({Block::imageBlock(logo, QSizeF(46, 46))}).withPadding(
        QMarginsF((width - 46) / 2, 0, (width - 46) / 2, 0)));
    doc.add(Block::space(3));
  }
  doc.add(k.centred(DocumentTexts::displayHotel(s.hotelName.value_or(QString())), true, 14));
  const QString address = s.hotelAddress.value_or(QString()).trimmed();
  if (!address.isEmpty()) doc.add(k.centred(address, false, 8));
  const QString phone = s.hotelPhone.value_or(QString()).trimmed();
  if (!phone.isEmpty())
    doc.add(k.centred(u"هاتف "_s + DocumentTexts::leftToRight(phone), false, 8));
  doc.add(Block::space(5));
  // An appointment keeps its own title even when it is charged to a room; the payment part further
  // down still follows `pay`.
  const QString title = appt                ? u"إيصال موعد — "_s + s.outlet
                        : s.pay == u"room"_s ? u"إيصال — على حساب الغرفة"_s
                                            : u"إيصال بيع — "_s + s.outlet;
  doc.add(k.band(title, 10.5, 3));
  // A void sale keeps its full content and gains this stamp, plus the reason near the end if there
  // is one.
  if (s.isVoid()) {
    doc.add(Block::space(4));
    doc.add(Kit::boxed({k.centred(u"ملغى"_s, true, 13)}, 1.4, 3));
  }
  doc.add(Kit::hr(width));
  doc.add(k.row(u"رقم الإيصال"_s, s.receiptNo, true));
  doc.add(k.row(u"التاريخ"_s, when(s.createdAt)));
  doc.add(k.row(appt ? u"مقدّم الخدمة"_s : u"الكاشير"_s, s.who.value_or(u"—"_s)));
  if (!s.table.value_or(QString()).isEmpty()) doc.add(k.row(u"الطاولة"_s, *s.table, true));
  if (!s.guest.value_or(QString()).isEmpty()) doc.add(k.row(u"الزبون"_s, *s.guest));
  doc.add(Kit::hr(width));

  // The heading and the item lines share this helper, so their columns line up; name, quantity and
  // amount take 6, 2 and 3 parts of the 11.
  const auto cols = [](Block name, Block qty, Block amount) {
    return Block::row({name.withFlex(6), qty.withFlex(2), amount.withFlex(3)});
  };
  doc.add(cols(k.t(u"الصنف"_s, true, 9), k.t(u"الكمية"_s, true, 9, PrintAlign::Center),
               k.t(u"المبلغ"_s, true, 9, PrintAlign::End)));
  doc.add(Block::column({Kit::solid(0.8)}).withPadding(QMarginsF(0, 1.1, 0, 1.1)));
  for (const HOLine &l : s.lines) {
    Blocks line{cols(k.t(l.name, false, 9.5), k.t(QString::number(l.qty), false, 9.5, PrintAlign::Center),
                     k.t(figure(l.amount), false, 9.5, PrintAlign::End))};
    // The chosen options go under the item in one pair of brackets, inside the same column block
    // as the item.
    if (!l.mods.isEmpty()) line.push_back(k.t(u"("_s + l.mods.join(u" - "_s) + u")"_s, false, 8.5));
    doc.add(Block::column(std::move(line)).withPadding(QMarginsF(0, 1.5, 0, 1.5)));
  }
  doc.add(Kit::hr(width, true));
  doc.add(k.ends(u"الإجمالي"_s, money(s.total), 13));
  // The total above stays the full amount. With a total of 100 and a deposit of 30, these two rows
  // show 30 and 70.
  if (s.depositUsed > 0) {
    doc.add(k.row(u"العربون المدفوع مسبقًا"_s, money(s.depositUsed)));
    doc.add(k.row(u"المتبقي"_s, money(s.total - s.depositUsed), true));
  }
  doc.add(Block::space(3));
  const qint64 due = s.total - s.depositUsed;
  // The service box appears while something is still owed. If the deposit covers the whole sale, a
  // service payment falls to the last branch and prints just its method, without service name or
  // reference. A room charge takes the second branch whatever is owed.
  if (s.pay == u"svc"_s && due > 0) {
    Blocks rows{k.row(u"طريقة الدفع"_s, u"خدمات"_s, true)};
    const QString svc = s.svc.value_or(QString());
    rows.push_back(k.row(u"الخدمة"_s, svc.isEmpty() ? u"—"_s : svcLabel(svc), true));
    if (!s.ref.value_or(QString()).isEmpty()) rows.push_back(k.row(u"رقم العملية"_s, *s.ref, true));
    doc.add(Kit::boxed(std::move(rows), 0.8, 4));
  } else if (s.pay == u"room"_s) {
    const QString room = s.room.value_or(QString());
    const QString guest = s.guest.value_or(QString());
    doc.add(Kit::boxed({k.centred(u"يُحمَّل على كشف الغرفة"_s, true, 10),
                        k.row(u"الغرفة"_s, room.isEmpty() ? u"—"_s : room, true),
                        k.row(u"النزيل"_s, guest.isEmpty() ? u"—"_s : guest, true)},
                       0.8, 4));
  } else {
    doc.add(k.row(u"طريقة الدفع"_s,
                  s.pay == u"svc"_s ? u"خدمات"_s
                  : s.outside       ? u"نقدًا (ضيف خارجي)"_s
                                    : u"نقدًا"_s,
                  true));
    // Change is worked out from what is due after the deposit, not from the total: for a total of
    // 100, a deposit of 30 and 100 received, it is 30. The change row is left out when the exact
    // amount or less was received.
    if (s.pay == u"cash"_s && s.received) {
      doc.add(k.row(u"المستلم"_s, money(*s.received)));
      if (*s.received > due) doc.add(k.row(u"الباقي"_s, money(*s.received - due)));
    }
  }
  // A room charge needs the guest's signature: the gap of 22 is the space to sign in, above the
  // solid line.
  if (s.pay == u"room"_s) {
    doc.add(Block::space(4));
    doc.add(k.t(u"توقيع النزيل:"_s, false, 9));
    doc.add(Block::space(22));
    doc.add(Kit::solid(0.8));
    doc.add(k.centred(u"أُقرّ باستلام الخدمة وتحميل المبلغ على حسابي"_s, false, 7.5));
  }
  if (s.isVoid() && !s.voidReason.value_or(QString()).isEmpty()) {
    doc.add(Block::space(3));
    doc.add(k.t(u"سبب الإلغاء: "_s + *s.voidReason, false, 8));
  }
  doc.add(Kit::hr(width));
  const QString footer = s.footer.value_or(QString()).trimmed();
  // A footer that is empty or just spaces gives way to the standard thanks.
  doc.add(k.centred(footer.isEmpty() ? u"شكرًا لزيارتكم ونتمنى لكم إقامة سعيدة"_s : footer, true, 9));
  doc.add(Block::space(5));
  doc.add(Block::row({Block::qr(qrPayload(s), 78)})
              .withPadding(QMarginsF((width - 78) / 2, 0, (width - 78) / 2, 0)));
  doc.add(Block::space(2));
  doc.add(k.centred(u"رمز الإيصال "_s + s.receiptNo, false, 7.5));
  doc.add(Kit::hr(width));
  doc.add(k.centred(productLine(), false, 7.5));
  return doc;
}

// Prints quantities, names, options and the note in large type and no amounts. The closing line
// states that the ticket has no prices, so an amount added here would contradict it.
PrintDoc HotelOutletReceipt::kitchenDoc(const HOSale &s, const PrintFontPair &fonts) {
  PrintDoc doc = rollPage(fonts);
  const Kit k{fonts};
  const qreal width = contentWidth(doc);
  doc.add(k.centred(u"تذكرة "_s + s.outlet, true, 15));
  doc.add(Block::space(4));
  const QString table = s.table.value_or(QString()).trimmed();
  // A sale without a table still gets the band, with a text saying so, and the top of the ticket
  // keeps its shape.
  doc.add(k.band(table.isEmpty() ? u"بدون طاولة"_s : u"طاولة "_s + table, 20, 4));
  doc.add(Block::space(4));
  doc.add(k.row(u"رقم الطلب"_s, s.receiptNo, true, 11));
  doc.add(k.row(u"الوقت"_s, when(s.createdAt), false, 10));
  doc.add(k.row(u"الكاشير"_s, s.who.value_or(u"—"_s), false, 10));
  doc.add(Kit::hr(width, true));
  for (const HOLine &l : s.lines) {
    // The quantity cell keeps the page's direction whatever the name's script: the
    // quantity stands at the right, "×" after it, then the name.
    Block qty = k.t(QString::number(l.qty) + u" ×"_s, true, 13).withWidth(27);
    // Set after the block is made, because Kit::t picks the direction from the text, and a number
    // with "×" has no Arabic letter and would come out left-to-right.
    qty.style.direction = Qt::RightToLeft;
    Blocks line{Block::row({qty, k.t(l.name, true, 13)})};
    for (const QString &m : l.mods)
      line.push_back(k.t(u"- "_s + m, true, 12).withPadding(QMarginsF(0, 1, 0, 0)));
    doc.add(Block::column(std::move(line)).withPadding(QMarginsF(0, 2.5, 0, 2.5)));
  }
  doc.add(Kit::hr(width, true));
  const QString note = s.note.value_or(QString());
  if (!note.isEmpty()) {
    doc.add(k.t(u"ملاحظات:"_s, true, 11));
    doc.add(k.t(note, true, 14));
    doc.add(Kit::hr(width));
  }
  doc.add(k.centred(u"لا تحتوي هذه التذكرة على أسعار"_s, false, 8));
  return doc;
}

// Serves both one shift and a whole day. A shiftCount of 0 gives the single-shift wording, 1 gives
// the daily wording, and 2 or more also lists the separate shifts. The totals are printed as the
// record carries them; nothing is added up here.
PrintDoc HotelOutletReceipt::shiftDoc(const HOShift &s, const PrintFontPair &fonts) {
  PrintDoc doc = rollPage(fonts);
  const Kit k{fonts};
  const qreal width = contentWidth(doc);
  const bool day = s.shiftCount >= 1;
  doc.add(k.centred(DocumentTexts::displayHotel(HotelProfile::current().businessName().trimmed()),
                    true, 14));
  doc.add(Block::space(5));
  doc.add(k.band((day ? u"كشف مبيعات الكاشير اليومي — "_s : u"كشف مبيعات الكاشير — "_s) + s.outlet,
                 10.5, 3));
  doc.add(Kit::hr(width));
  doc.add(k.row(u"الكاشير"_s, s.who, true));
  doc.add(k.row(u"وقت الطباعة"_s, hm(s.printedAt)));
  doc.add(k.row(day ? u"أول فتح اليوم"_s : u"فتح النقطة"_s, hm(s.openedAt), true));
  doc.add(k.row(day ? u"آخر إغلاق"_s : u"إغلاق النقطة"_s,
                s.closedAt ? hm(s.closedAt) : u"لم تُغلق بعد"_s, true));
  if (s.shiftCount > 1) {
    doc.add(k.row(u"عدد ورديات اليوم"_s, QString::number(s.shiftCount), true));
    for (const QJsonObject &p : s.parts) {
      const QJsonValue no = p.value("no"_L1);
      // The shift number may come as a JSON number or as text; toString on a number would give an
      // empty string.
      const QString noText = no.isDouble() ? QString::number(no.toInteger()) : no.toString();
      // A missing or null closing time means the shift is still open, which is different from a
      // time that cannot be read: that one prints a dash through clock().
      const QJsonValue closed = p.value("closed_at"_L1);
      doc.add(k.row(u"   وردية "_s + noText,
                    clock(p.value("opened_at"_L1)) + u" ← "_s +
                        (closed.isNull() || closed.isUndefined() ? u"مفتوحة"_s : clock(closed)),
                    false, 8.5));
    }
  }
  // Lateness and early leaving are measured against the schedule, so these rows need both of its
  // ends.
  if (s.schedStart && s.schedEnd) {
    doc.add(k.row(u"الدوام المحدد"_s, *s.schedStart + u" - "_s + *s.schedEnd));
    doc.add(k.row(u"التأخير عن الحضور"_s, s.lateMin < 1 ? u"لا يوجد"_s : dur(s.lateMin),
                  s.lateMin > 0));
    // While the shift is open there is no departure to judge, hence the dash; after closing, less
    // than a minute counts as none.
    doc.add(k.row(u"الانصراف المبكر"_s,
                  !s.closedAt         ? u"—"_s
                  : s.earlyMin < 1    ? u"لا يوجد"_s
                                      : dur(s.earlyMin),
                  s.closedAt && s.earlyMin > 0));
  }
  doc.add(Kit::hr(width, true));
  doc.add(k.t(u"طرق البيع"_s, true, 10.5));
  doc.add(k.row(u"نقدًا ("_s + QString::number(s.cashCount) + u")"_s, money(s.cash)));
  if (s.outsideCount > 0)
    doc.add(k.row(u"ضيف خارجي ("_s + QString::number(s.outsideCount) + u")"_s, money(s.outside)));
  // The total of electronic payments comes first, then one indented row for each service. Those
  // rows come from JSON in currency units and need unitsOf, while the record's own fields are
  // already in thousandths.
  doc.add(k.row(u"خدمات الدفع الإلكتروني"_s, money(s.svc)));
  for (const QJsonObject &e : s.bySvc)
    doc.add(k.row(u"   "_s + svcLabel(e.value("svc"_L1).toString()) + u" ("_s +
                      QString::number(e.value("count"_L1).toInteger()) + u")"_s,
                  money(unitsOf(e.value("total"_L1))), false, 8.5));
  doc.add(k.row(u"على حساب الغرف ("_s + QString::number(s.roomCount) + u")"_s, money(s.room)));
  doc.add(Kit::hr(width, true));
  doc.add(k.ends(u"إجمالي المبيعات"_s, money(s.total), 13));
  doc.add(k.row(u"عدد الإيصالات"_s, QString::number(s.count)));
  if (s.voided > 0) doc.add(k.row(u"إيصالات ملغاة"_s, QString::number(s.voided)));
  if (!s.rooms.isEmpty()) {
    doc.add(Kit::hr(width, true));
    doc.add(k.t(u"المبيعات على الغرف"_s, true, 10.5));
    // One row for each charged receipt, so a room with two receipts appears twice, each with its
    // guest below when named.
    for (const QJsonObject &r : s.rooms) {
      doc.add(Block::space(2));
      doc.add(k.row(u"غرفة "_s + r.value("room"_L1).toString() + u" — "_s +
                        r.value("receipt"_L1).toString(),
                    money(unitsOf(r.value("total"_L1))), false, 8.5));
      const QString guest = r.value("guest"_L1).toString().trimmed();
      if (!guest.isEmpty()) doc.add(k.t(u"   "_s + guest, false, 8));
    }
  }
  doc.add(Kit::hr(width));
  doc.add(Block::space(18));
  doc.add(k.t(u"توقيع الكاشير: ______________"_s, false, 9));
  doc.add(Kit::hr(width));
  doc.add(k.centred(productLine(), false, 7.5));
  return doc;
}

namespace {

// One roll page of the sale: appended to `into`, or printed alone under the name.
QCoro::Task<QString> printOne(std::function<PrintDoc(const PrintFontPair &)> build,
                              QList<PrintDoc> *into, QString name) {
  // The fonts are awaited before building, since the documents depend on them. `into` is a plain
  // pointer used after this wait, so the caller's list must live until the coroutine ends.
  const PrintFontPair fonts = co_await HotelDocumentsPdfService::fonts();
  PrintDoc doc = build(fonts);
  if (into) {
    into->append(std::move(doc));
    // Tells the caller that the page was collected and not printed; the name is not used in this
    // case.
    co_return u"batched"_s;
  }
  QList<PrintDoc> docs{doc};
  const QString code = co_await printDocs(docs, name);
  co_return code;
}

} // namespace

// The sale is copied into the builder, so its data outlives the waits. The logo is fetched when
// the builder runs, which is after the fonts are ready.
QCoro::Task<QString> HotelOutletReceipt::print(HOSale sale, QList<PrintDoc> *into) {
  const std::function<PrintDoc(const PrintFontPair &)> build = [sale](const PrintFontPair &f) {
    return receiptDoc(sale, f, HotelDocumentsPdfService::hotelLogoImage());
  };
  const QString name = u"receipt_"_s + sale.receiptNo;
  const QString code = co_await printOne(build, into, name);
  co_return code;
}

// Takes the same path as print() with the ticket's builder and its own name prefix, and needs no
// logo.
QCoro::Task<QString> HotelOutletReceipt::printKitchen(HOSale sale, QList<PrintDoc> *into) {
  const std::function<PrintDoc(const PrintFontPair &)> build = [sale](const PrintFontPair &f) {
    return kitchenDoc(sale, f);
  };
  const QString name = u"kitchen_"_s + sale.receiptNo;
  const QString code = co_await printOne(build, into, name);
  co_return code;
}

// Each call is awaited in turn, which puts the receipt before the ticket and keeps `docs` alive
// while they append to it. Their "batched" results are dropped; the code returned is that of the
// one joint job, which carries the receipt's name.
QCoro::Task<QString> HotelOutletReceipt::printWithKitchen(HOSale sale) {
  QList<PrintDoc> docs;
  co_await print(sale, &docs);
  co_await printKitchen(sale, &docs);
  const QString name = u"receipt_"_s + sale.receiptNo;
  const QString code = co_await printDocs(docs, name);
  co_return code;
}

// Does not go through printOne, because a shift statement is not collected with other papers; it
// is printed at once under the shift's id.
QCoro::Task<QString> HotelOutletReceipt::printShift(HOShift shift) {
  const PrintFontPair fonts = co_await HotelDocumentsPdfService::fonts();
  const PrintDoc doc = shiftDoc(shift, fonts);
  QList<PrintDoc> docs{doc};
  const QString name = u"shift_"_s + shift.id;
  const QString code = co_await printDocs(docs, name);
  co_return code;
}
