// The outlet management rules: completing an item before it is saved, the
// ready-made menu as it is sent, the exception list's limits, and the checks
// of booking and finishing an appointment.
#include "features/outlets/outlet_manage.h"

#include "support/qstring_print.h"
#include "support/scripted_rpc.h"
#include "test_support.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Every field has a value, and the item is inactive where a new one would start active, so a value
// that is lost or replaced by a default shows up. Money is in thousandths: 120000 is 120.
HOItem stored() {
  HOItem i;
  i.id = u"i1"_s;
  i.category = u"مساج"_s;
  i.name = u"مساج استرخاء"_s;
  i.emoji = u"💆"_s;
  i.description = u"بالزيوت"_s;
  i.price = 120000;
  i.duration = 60;
  i.active = false;
  return i;
}

// What a save sends: an absent value keeps the item's; a present emoji or
// duration of none clears the stored one; the description is never edited.
TEST(OutletManage, ItemSaveCompletion) {
  using Edit = HotelOutletService::ItemEdit;
  struct Case {
    const char *name;
    std::optional<HOItem> item;
    qint64 price;
    outlet::ItemChange change;
    Edit want;
  };
  outlet::ItemChange dialog;
  dialog.category = u"عناية"_s;
  dialog.name = u"حمام مغربي"_s;
  // The change holds an optional within an optional. Assigning an empty inner one makes the outer
  // one present, which means "clear"; leaving the field untouched would mean "keep".
  dialog.emoji = std::optional<QString>();
  dialog.duration = std::optional<qint64>();
  dialog.active = true;
  // Emoji, duration and active are left unset, and with no stored item to keep them from, the
  // defaults apply.
  outlet::ItemChange typedNew;
  typedNew.category = u"قهوة"_s;
  typedNew.name = u"إسبريسو"_s;
  // In the first case the change is empty, so only the price moves, from 120000 to 150000, and the
  // item stays inactive. A cleared emoji is expected as an empty string, a cleared duration as no
  // value.
  const QList<Case> cases = {
      {"quick price keeps every other value", stored(), 150000, {},
       {u"i1"_s, u"مساج"_s, u"مساج استرخاء"_s, u"💆"_s, u"بالزيوت"_s, 150000, 60, false}},
      {"emptied emoji and duration are cleared", stored(), 0, dialog,
       {u"i1"_s, u"عناية"_s, u"حمام مغربي"_s, QString(), u"بالزيوت"_s, 0, std::nullopt, true}},
      {"a new item starts active, without emoji, duration or description", std::nullopt, 5000,
       typedNew,
       {std::nullopt, u"قهوة"_s, u"إسبريسو"_s, QString(), QString(), 5000, std::nullopt, true}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Edit e = outlet::completeItem(c.item, c.price, c.change);
    EXPECT_EQ(e.id, c.want.id);
    EXPECT_EQ(e.category, c.want.category);
    EXPECT_EQ(e.name, c.want.name);
    EXPECT_EQ(e.emoji, c.want.emoji);
    EXPECT_EQ(e.description, c.want.description);
    EXPECT_EQ(e.price, c.want.price);
    EXPECT_EQ(e.duration, c.want.duration);
    EXPECT_EQ(e.active, c.want.active);
  }
  // The fields are name, category and price, and an empty result means no problem. A blank name
  // counts as missing, a fourth decimal is refused, and Arabic digits with the Arabic decimal
  // separator are accepted.
  EXPECT_EQ(outlet::checkItem({u" "_s, u"قهوة"_s, {}}), u"الاسم والتصنيف مطلوبان"_s);
  EXPECT_EQ(outlet::checkItem({u"شاي"_s, u"قهوة"_s, u"1.2345"_s}), u"السعر غير صالح"_s);
  EXPECT_EQ(outlet::checkItem({u"شاي"_s, u"قهوة"_s, u"١٢٫٥"_s}), QString());
  EXPECT_EQ(outlet::typedMinutes(u" 45 "_s), 45);
  // Blank text means no duration, which differs from a duration of 0.
  EXPECT_EQ(outlet::typedMinutes(u""_s), std::nullopt);
}

// The ready-made menu goes out whole, in menu order, with its exact texts.
TEST(OutletManage, MenuTemplatePayload) {
  test::ScriptedRpc rpc;
  // 80 is the sum of the five categories: 26 + 27 + 7 + 12 + 8.
  rpc.reply(u"hotel_outlet_import"_s, 80);
  // The count returned is the scripted reply, so it proves nothing about what was sent; the
  // payload is checked separately below.
  const qint64 added = test::await(HotelOutletService::importMenu(u"o1"_s, outlet::menuTemplate()));
  EXPECT_EQ(added, 80);
  const QJsonObject sent = rpc.last(u"hotel_outlet_import"_s);
  EXPECT_EQ(sent.value("p_outlet"_L1).toString(), u"o1"_s);
  const QJsonArray cats = sent.value("p_cats"_L1).toArray();
  const QList<std::pair<QString, int>> want = {
      {u"سندويتشات"_s, 26}, {u"وجبات ليبية"_s, 27}, {u"حلويات"_s, 7},
      {u"مشروبات"_s, 12},   {u"إضافات"_s, 8}};
  // This has to stop the test on failure, because the loop uses the same index for both lists.
  ASSERT_EQ(cats.size(), want.size());
  for (int i = 0; i < cats.size(); ++i) {
    EXPECT_EQ(cats[i]["category"].toString(), want[i].first);
    EXPECT_EQ(cats[i]["items"].toArray().size(), want[i].second);
  }
  // Both indexes start at zero, so item(0, 25) is the last of the 26 sandwiches. Comparing whole
  // objects also catches a missing or an extra field.
  const auto item = [&](int c, int n) { return cats[c]["items"].toArray()[n].toObject(); };
  EXPECT_EQ(item(0, 0), (QJsonObject{{"name", "ساندويتش كباب"}, {"emoji", "🥙"},
                                     {"description", "كباب لحم مشوي مع بصل وبقدونس وصلصة حارة"}}));
  EXPECT_EQ(item(0, 25), (QJsonObject{{"name", "ساندويتش كلوب"}, {"emoji", "🥪"},
                                      {"description", "طبقات من الدجاج والبيض والجبن"}}));
  EXPECT_EQ(item(1, 24), (QJsonObject{{"name", "بسيسة"}, {"emoji", "🥣"},
                                      {"description", "شعير محمص مع زيت زيتون وتمر (إفطار)"}}));
  EXPECT_EQ(item(2, 6)["name"].toString(), u"عصيدة التمر"_s);
  // An item without a description sends it as empty text and does not leave the field out.
  EXPECT_EQ(item(3, 3), (QJsonObject{{"name", "إسبريسو"}, {"emoji", "☕"}, {"description", ""}}));
  // Written as code points because the second one, the variation selector U+FE0F, is invisible in
  // source text and easily lost in editing.
  EXPECT_EQ(item(4, 1)["emoji"].toString(), QString::fromUcs4(U"\U0001F336\uFE0F"));
  EXPECT_EQ(item(4, 7), (QJsonObject{{"name", "صلصة حارة"},
                                     {"emoji", QString::fromUcs4(U"\U0001F336\uFE0F")},
                                     {"description", ""}}));
  // The sample names the first four of this category's seven items and ends with an ellipsis.
  EXPECT_EQ(outlet::menuSample(outlet::menuTemplate().at(2)),
            u"مثل: مقروض، غريبة، بقلاوة، بسبوسة…"_s);
}

// The exception list: trimmed, at most 40 characters, at most 40 entries,
// no two equal; a repeat only clears the field.
TEST(OutletManage, ExceptionLimits) {
  QStringList full;
  // Holds entries 0 to 39, exactly the limit, so the entry numbered 3 used below is already among
  // them.
  for (int i = 0; i < 40; ++i) full << u"استثناء %1"_s.arg(i);
  using K = outlet::ModAdd;
  struct Case {
    const char *name;
    QStringList mods;
    QString typed;
    K::Kind kind;
    QString message;
  };
  // Length is measured after trimming: 41 letters between two blanks are refused for the 41, not
  // the 43. A repeat is recognised before the limit is applied, so with a full list it is a
  // duplicate and not a refusal.
  const QList<Case> cases = {
      {"blank", {}, u"   "_s, K::Nothing, {}},
      {"added trimmed", {u"حار"_s}, u"  بدون بصل "_s, K::Add, {}},
      {"40 characters", {}, QString(40, u'س'), K::Add, {}},
      {"41 characters after trimming", {}, u" "_s + QString(41, u'س') + u" "_s, K::Refused,
       u"الاستثناء أطول من 40 حرفًا"_s},
      {"already listed", {u"حار"_s}, u" حار"_s, K::Duplicate, {}},
      {"a 41st", full, u"جديد"_s, K::Refused, u"الحد الأقصى 40 استثناءً"_s},
      {"a repeat with the list full", full, u"استثناء 3"_s, K::Duplicate, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const K a = outlet::addMod(c.mods, c.typed);
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_EQ(a.message, c.message);
    // The resulting list is compared only when something was added: the trimmed text goes at the
    // end and the earlier order is kept.
    if (c.kind == K::Add) {
      EXPECT_EQ(a.mods, c.mods + QStringList{c.typed.trimmed()});
    }
  }
}

// Booking and finishing an appointment: what is refused, and what is sent.
TEST(OutletManage, BookingAndFinishChecks) {
  const QStringList times = outlet::apptTimes();
  // Half-hour steps from 08:00 to 23:30 cover 16 hours, two to the hour.
  ASSERT_EQ(times.size(), 32);
  EXPECT_EQ(times.first(), u"08:00"_s);
  EXPECT_EQ(times.at(1), u"08:30"_s);
  EXPECT_EQ(times.last(), u"23:30"_s);

  struct Book {
    const char *name;
    outlet::BookTyped typed;
    QString problem;
    qint64 deposit;
  };
  // The fields are in-house, stay, name and deposit. A guest in house needs a stay but no name; an
  // outside guest needs a name but no stay. A blank deposit is 0, and 30.5 in Arabic digits
  // becomes 30500 thousandths, a unit that has no room for a fourth decimal.
  const QList<Book> books = {
      {"in house without a stay", {true, std::nullopt, u"سارة"_s, {}}, u"اختر النزيل"_s, 0},
      {"in house with a stay", {true, u"s1"_s, {}, {}}, {}, 0},
      {"outside guest of blanks", {false, std::nullopt, u"  "_s, {}}, u"اسم الزبون مطلوب"_s, 0},
      {"four decimals", {false, std::nullopt, u"سارة"_s, u"12.3456"_s},
       u"قيمة العربون غير صالحة"_s, 0},
      {"blank deposit", {false, std::nullopt, u" سارة"_s, u"  "_s}, {}, 0},
      {"Arabic digits", {false, std::nullopt, u"سارة"_s, u"٣٠٫٥"_s}, {}, 30500},
  };
  for (const Book &b : books) {
    SCOPED_TRACE(b.name);
    const outlet::BookCheck c = outlet::checkBooking(b.typed);
    EXPECT_EQ(c.problem, b.problem);
    EXPECT_EQ(c.deposit, b.deposit);
  }

  // Received, service and reference are optional because each pay mode fills only its own; no
  // value means the field does not apply or was left blank.
  struct Finish {
    const char *name;
    outlet::FinishTyped typed;
    QString problem;
    std::optional<qint64> received;
    std::optional<QString> svc;
    std::optional<QString> ref;
  };
  // The last field is what is left to pay. Cash of 89.999 reads as 89999 and is refused against
  // 90000, while 90 is just enough. A service must be chosen when 1 is left, but not at -5000,
  // where the deposit already covers the price. Paying by service ignores the received amount, and
  // charging the room ignores both that and the reference.
  const QList<Finish> finishes = {
      {"cash, blank received", {u"cash"_s, {}, {}, u" "_s, 90000}, {}, std::nullopt, {}, {}},
      {"cash, unreadable", {u"cash"_s, {}, {}, u"تسعون"_s, 90000}, u"المبلغ المستلم غير صالح"_s,
       std::nullopt, {}, {}},
      {"cash, below what is left", {u"cash"_s, {}, {}, u"89.999"_s, 90000},
       u"المبلغ المستلم أقل من الإجمالي"_s, std::nullopt, {}, {}},
      {"cash, exactly what is left", {u"cash"_s, {}, {}, u"90"_s, 90000}, {}, 90000, {}, {}},
      {"service without a service", {u"svc"_s, std::nullopt, {}, {}, 1}, u"اختر الخدمة المستخدمة"_s,
       std::nullopt, std::nullopt, QString()},
      {"service, deposit covers it", {u"svc"_s, std::nullopt, {}, {}, -5000}, {}, std::nullopt,
       std::nullopt, QString()},
      {"service chosen", {u"svc"_s, u"sadad"_s, u"R-77"_s, u"100"_s, 90000}, {}, std::nullopt,
       u"sadad"_s, u"R-77"_s},
      {"room", {u"room"_s, std::nullopt, u"x"_s, u"5"_s, 90000}, {}, std::nullopt, {}, {}},
  };
  for (const Finish &f : finishes) {
    SCOPED_TRACE(f.name);
    const outlet::FinishCheck c = outlet::checkFinish(f.typed);
    EXPECT_EQ(c.problem, f.problem);
    // The pay mode is filled in even when the check reports a problem, so a caller has to look at
    // the problem before using the payment.
    EXPECT_EQ(c.payment.pay, f.typed.pay);
    EXPECT_EQ(c.payment.received, f.received);
    // An empty reference under service payment is present but empty, which this comparison keeps
    // apart from no reference at all.
    EXPECT_EQ(c.payment.svc, f.svc);
    EXPECT_EQ(c.payment.ref, f.ref);
  }
}

} // namespace
